"""Finds the predefined CMap programs a build bundles: the names listed in
the CMap list file, each looked up by file name under the CMap folder."""

import os


def find_cmap_programs(cmap_list, cmap_dir):
    """The listed names, and a map of every file name under cmap_dir to its
    first path."""
    with open(cmap_list) as f:
        names = [line.strip() for line in f if line.strip() and not line.startswith("#")]
    found = {}
    for root, _, files in os.walk(cmap_dir):
        for name in files:
            found.setdefault(name, os.path.join(root, name))
    return names, found
