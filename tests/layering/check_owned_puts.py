#!/usr/bin/env python3
"""Fails when library code hands a raw `new` to a call that stores an object.

Containers and the document table own what they are given, so the value
passes in an owning type (MakeObj, ObjPtr, PutNew, PushBackNew, InsertNew):
a raw `new X(...)` argument leaks when the call, or an argument evaluated
after it, throws. The calls checked are those that store a value: Put...,
PushBack..., PushFront..., Insert..., Replace, AdoptBack and AddObj, on
one line or spread over several. Tests, benchmarks and fuzz targets are
not checked.
"""
import os
import re
import sys

import report

NOT_LIBRARY = {"tests", "fuzz", "bench", "tools", "scripts", "cmake"}

STORING_CALL = re.compile(r"^(Put\w*|PushBack\w*|PushFront\w*|Insert\w*|Replace|AdoptBack|AddObj)$")
NEW = re.compile(r"\bnew\s+(?:\(\s*std::nothrow\s*\)\s*)?([A-Za-z_][\w:]*)")


def blank(match):
    return re.sub(r"[^\n]", " ", match.group(0))


def strip_comments_and_literals(text):
    """The text with comments, string and character literals blanked, lines kept."""
    token = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
    return token.sub(blank, text)


def enclosing_call(text, pos):
    """The name of the call whose argument list holds `pos`, or None."""
    depth = 0
    i = pos - 1
    while i >= 0:
        c = text[i]
        if c in ")]":
            depth += 1
        elif c in "([":
            if depth == 0:
                break
            depth -= 1
        elif c in ";{}" and depth == 0:
            return None
        i -= 1
    if i < 0 or text[i] != "(":
        return None
    j = i
    while j > 0 and text[j - 1] in " \t\n":
        j -= 1
    k = j
    while k > 0 and (text[k - 1].isalnum() or text[k - 1] == "_"):
        k -= 1
    return text[k:j] or None


def library_files(root):
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if not os.path.isdir(path) or name.startswith((".", "build")) or name in NOT_LIBRARY:
            continue
        for dirpath, dirnames, files in os.walk(path):
            dirnames.sort()
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    yield os.path.join(dirpath, f)


def check_text(text):
    """(line, call, type) for each raw `new` handed to a storing call."""
    found = []
    code = strip_comments_and_literals(text)
    for m in NEW.finditer(code):
        call = enclosing_call(code, m.start())
        if call and STORING_CALL.match(call):
            found.append((code.count("\n", 0, m.start()) + 1, call, m.group(1)))
    return found


def check(root):
    problems = []
    for path in library_files(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, call, kind in check_text(text):
            rel = os.path.relpath(path, root)
            problems.append(f"{rel}:{line}: a raw `new {kind}` handed to {call}(); "
                            f"pass an owning value (MakeObj, ObjPtr, PutNew, PushBackNew, InsertNew)")
    return problems


def main():
    return report.run(check, "{count} raw owning new(s) handed to storing calls", "stored objects arrive in owning types")


if __name__ == "__main__":
    sys.exit(main())
