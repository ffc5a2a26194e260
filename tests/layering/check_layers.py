#!/usr/bin/env python3
"""Fails when a source file includes a header of a folder above its own.

Every folder of the library has a rank; a file may include headers of its
own folder and of folders of lower rank. The main layers run Common,
Filters, SDF, PDF, converter, tool; the side folders stand beside them at
the rank of what they build on and what builds on them. Only quoted
includes whose first path part is a source folder count (system and
third-party headers, and headers beside the file, are not checked).

A private header belongs to its folder: library files of other folders
may not include it (tests, benchmarks and fuzz targets may).
"""
import os
import re
import sys

import report

RANKS = {
    "Common": 0,
    "Crypto": 1,
    "icu": 1,
    "Filters": 2,
    "global": 2.5,
    "Expat": 3,
    "XMLParserGen": 3,
    "CMS": 3,
    "FontSupport": 3,
    "TType": 3,
    "SDF": 4,
    "PDF": 5,
    "qzd": 5.5,
    "strelo2": 5.6,
    "tovakserver": 5.7,
    "Image": 6,
    # The metafile converter sits on the image layer; the flow output
    # converts the pictures of flow documents through it.
    "EMF2PDF": 6.2,
    # Forms data sits on the PDF and image layers; the flow output merges
    # the comments it writes through it.
    "FDF": 6.25,
    "JS": 6.7,
    "LeptonUtil": 6,
    "Layout": 6.3,
    "converter": 7,
    "tool": 8,
}

# Private headers and the one folder whose files may include them.
PRIVATE = {
    "SDF/SDFDocImpl.h": "SDF",
}

# Folders that hold no library code.
NOT_LIBRARY = {"tests", "fuzz", "bench", "tools", "scripts", "cmake", "build"}

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def source_folders(root):
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if not os.path.isdir(path) or name.startswith(".") or name.startswith("build"):
            continue
        if name in NOT_LIBRARY:
            continue
        if any(f.endswith((".cpp", ".h")) for _, _, files in os.walk(path) for f in files):
            yield name


def check(root):
    problems = []
    folders = list(source_folders(root))
    for folder in folders:
        if folder not in RANKS:
            problems.append(f"{folder}/: a source folder without a rank; add it to RANKS in {__file__}")
    for folder in folders:
        rank = RANKS.get(folder)
        if rank is None:
            continue
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        owner = PRIVATE.get(m.group(1))
                        if owner is not None and owner != folder:
                            rel = os.path.relpath(path, root)
                            problems.append(f"{rel}:{number}: includes \"{m.group(1)}\", private to {owner}/; "
                                            f"use the operations of its public class")
                            continue
                        target = m.group(1).split("/")[0]
                        if target == folder or "/" not in m.group(1) or target not in RANKS:
                            continue
                        if RANKS[target] >= rank:
                            rel = os.path.relpath(path, root)
                            problems.append(f"{rel}:{number}: {folder} (rank {rank}) includes "
                                            f"\"{m.group(1)}\" of {target} (rank {RANKS[target]})")
    return problems


def main():
    return report.run(check, "{count} include(s) against the layer order or of private headers", "layer order kept")


if __name__ == "__main__":
    sys.exit(main())
