"""The command-line side the source checks share: run a check over the
repository root (first argument, else the checkout this file is in), print
each problem and a summary, and answer the exit status."""
import os
import sys


def run(check, failure_summary, success_line):
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..")
    problems = check(os.path.abspath(root))
    for p in problems:
        print(p)
    if problems:
        print(failure_summary.format(count=len(problems)))
        return 1
    print(success_line)
    return 0
