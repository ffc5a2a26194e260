"""Helpers the CPU benchmarks share: one timed run of a program and a
document's page count."""
import os
import subprocess


def cpu_of(cmd, cwd):
    """CPU seconds (user + system) of one run of the command, and whether it
    succeeded. The run reads nothing and prints nowhere."""
    proc = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    return usage.ru_utime + usage.ru_stime, os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0


def pages_of(pdf):
    """The page count pdfinfo reads, 0 when it cannot open the file."""
    out = subprocess.run(["pdfinfo", pdf], capture_output=True, text=True, errors="replace").stdout
    for line in out.splitlines():
        if line.startswith("Pages:"):
            return int(line.split()[1])
    return 0
