#!/usr/bin/env python3
"""CPU of converting one document into an empty output folder against
converting it again into the folder its previous run filled, in paired runs
(empty, full, empty, full, ...), with medians and their ratio; optionally
the same for a second build of the program in the same run, alternating.

Usage: bench/rerun_output.py [--runs N] [--program P ...] [document]
Defaults: build-release/tool/dravik, 7 pairs, the 285-page manual of the
corpus, options --flatten off --nothumbs. With --strace the file-system
calls of one run into a full folder are counted as well.
"""
import argparse
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_DOC = "/work/shared/corpus/documents/pymupdf__mupdf_explored.pdf"
OPTIONS = ["--flatten", "off", "--nothumbs"]


def cpu_of(command):
    """User and system CPU seconds of one child process."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                   check=False)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime, after.ru_stime - before.ru_stime)


def syscall_counts(program, document, folder):
    out = os.path.join(folder, "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-o", out, program, *OPTIONS, "-o", folder, document],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, check=False)
    wanted = ("getcwd", "stat", "newfstatat", "lstat", "statx", "openat", "open", "rename", "renameat",
              "unlink", "unlinkat", "readlink")
    counts = {}
    with open(out) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 5 and parts[-1] in wanted:
                counts[parts[-1]] = int(parts[3])
    os.remove(out)
    return counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("document", nargs="?", default=DEFAULT_DOC)
    ap.add_argument("--program", action="append", default=[])
    ap.add_argument("--runs", type=int, default=7)
    ap.add_argument("--strace", action="store_true")
    args = ap.parse_args()
    programs = args.program or [os.path.join(HERE, "..", "build-release", "tool", "dravik")]
    work = tempfile.mkdtemp(prefix="rerun-output-")
    try:
        folders = {p: os.path.join(work, str(i)) for i, p in enumerate(programs)}
        times = {(p, kind): [] for p in programs for kind in ("empty", "full")}
        for _ in range(args.runs):
            for p in programs:
                folder = folders[p]
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(folder)
                times[(p, "empty")].append(cpu_of([p, *OPTIONS, "-o", folder, args.document]))
                times[(p, "full")].append(cpu_of([p, *OPTIONS, "-o", folder, args.document]))
        files = len(os.listdir(folders[programs[0]]))
        print(f"{os.path.basename(args.document)}: {files} files per run, {args.runs} pairs")
        first_empty = None
        for p in programs:
            def median(kind, part):
                return statistics.median(sum(t) if part is None else t[part] for t in times[(p, kind)])
            empty, full = median("empty", None), median("full", None)
            first_empty = first_empty or empty
            print(f"{p}\n  CPU median: empty folder {empty:.3f} s, full folder {full:.3f} s, "
                  f"full/empty {full / empty:.3f}, empty against the first program {empty / first_empty:.3f}")
            print(f"  of which system: empty {median('empty', 1):.3f} s, full {median('full', 1):.3f} s")
            if args.strace and shutil.which("strace"):
                print("  file-system calls into a full folder:", syscall_counts(p, args.document, folders[p]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
