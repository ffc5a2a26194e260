#!/usr/bin/env python3
"""Mutation fuzzing over a replay binary (fuzz/<name>_replay of the ASan test
build), for machines without a libFuzzer build: inputs grow from the seed
folder by byte flips, splices and content-stream tokens, run in batches
through the replay binary, and an input joins the pool when its outcome is
new (exit status, a new line on standard error, or a new time bucket).
A crash is bisected to the single input and saved under the output folder.
With --dict the tokens are the lines of that file (an XML target's tags and
attributes, say) in place of the built-in content-stream pieces.

Usage: fuzz/mutation_replay.py REPLAY SEEDS OUT [--dict FILE] [--seconds N]
       [--batch N] [--seed N] [--timeout S]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

# Content-stream pieces that reach the page check, the text analysis and the
# rewrite: state, clips, text, images, forms, patterns, shadings, marks.
TOKENS = [
    b"q ", b"Q ", b"1 0 0 1 5 5 cm ", b"0 0 50 50 re ", b"f ", b"S ", b"B ", b"W n ", b"W* n ", b"n ",
    b"/G0 gs ", b"/Sh0 sh ", b"/Im0 Do ", b"/Im1 Do ", b"/Fm0 Do ", b"/Pattern cs /P0 scn ",
    b"/Pattern cs /P1 scn ", b"/CS1 cs 0.5 0.5 0.5 /P0 scn ", b"BT ", b"ET ", b"/F1 12 Tf ", b"/F2 9 Tf ",
    b"/T3 10 Tf ", b"(AA) Tj ", b"<0001> Tj ", b"[(A) -200 (B)] TJ ", b"7 Tr ", b"3 Tr ", b"1 Tr ",
    b"2 Tr ", b"10 10 Td ", b"0 -1 1 0 0 0 cm ", b"1e30 0 0 1e30 0 0 cm ", b"0 0 0 0 0 0 cm ",
    b"/OC /OC0 BDC ", b"EMC ", b"BI /W 2 /H 2 /BPC 8 /CS /G ID abcd EI ", b"0 0 m 100 100 l ",
    b"10 0 0 10 0 0 cm ", b"0.5 g ", b"1 0 0 RG ", b"5 w ", b"0 w ", b"[3] 0 d ", b"d0 ", b"1000 0 d0 ",
    b"-1 -1 201 101 re f ", b"1 J 1 j ", b"% comment\n", b"( ", b") ", b"[ ", b"] ", b"<< ", b">> ",
]

MAGIC = [b"0", b"1", b"-1", b"255", b"65535", b"2147483648", b"1e308", b"-0", b"nan", b"3.4e38"]


def load_tokens(path):
    tokens = []
    with open(path, "rb") as f:
        for line in f:
            line = line.rstrip(b"\n")
            if line:
                tokens.append(line)
    return tokens


def mutate(data, pool, rng, tokens=TOKENS):
    data = bytearray(data)
    for _ in range(rng.randint(1, 6)):
        op = rng.randrange(8)
        at = rng.randint(0, len(data))
        if op == 0 and data:  # flip a bit
            i = rng.randrange(len(data))
            data[i] ^= 1 << rng.randrange(8)
        elif op == 1:  # insert a token
            data[at:at] = rng.choice(tokens)
        elif op == 2 and len(data) > 2:  # delete a range
            n = rng.randint(1, min(32, len(data) - 1))
            del data[at:at + n]
        elif op == 3 and len(data) > 2:  # duplicate a range
            n = rng.randint(1, min(64, len(data)))
            start = rng.randrange(len(data))
            data[at:at] = data[start:start + n]
        elif op == 4:  # splice with another pool input
            other = rng.choice(pool)
            cut = rng.randint(0, len(other))
            data[at:] = other[cut:]
        elif op == 5:  # replace a number
            nums = [m.span() for m in re.finditer(rb"-?\d+(\.\d+)?", bytes(data))]
            if nums:
                a, b = rng.choice(nums)
                data[a:b] = rng.choice(MAGIC)
        elif op == 6 and data:  # the flags byte
            data[0] = rng.randrange(256)
        else:  # repeat a token many times
            data[at:at] = rng.choice(tokens) * rng.choice((8, 64, 512))
    return bytes(data[: 1 << 16])


def run(replay, folder, timeout):
    start = time.monotonic()
    try:
        proc = subprocess.run([replay, folder], capture_output=True, timeout=timeout)
        return proc.returncode, proc.stderr, time.monotonic() - start
    except subprocess.TimeoutExpired as e:
        return "timeout", e.stderr or b"", timeout


def signature_lines(stderr):
    lines = set()
    for line in stderr.decode("utf-8", "replace").splitlines():
        lines.add(re.sub(r"0x[0-9a-f]+|\d+", "#", line)[:200])
    return lines


def failed(code, stderr):
    return code == "timeout" or code != 0 or b"ERROR: AddressSanitizer" in stderr or b"runtime error" in stderr


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("replay")
    ap.add_argument("seeds")
    ap.add_argument("out")
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--batch", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--timeout", type=float, default=120)
    ap.add_argument("--dict", help="tokens to insert, one per line")
    args = ap.parse_args()
    tokens = load_tokens(args.dict) if args.dict else TOKENS
    if not tokens:
        tokens = TOKENS
    rng = random.Random(args.seed)
    os.makedirs(args.out, exist_ok=True)
    pool = []
    for name in sorted(os.listdir(args.seeds)):
        with open(os.path.join(args.seeds, name), "rb") as f:
            pool.append(f.read())
    seen_lines = set()
    seen_buckets = set()
    work = tempfile.mkdtemp(prefix="mutation-replay-")
    runs = crashes = 0
    end = time.monotonic() + args.seconds
    try:
        while time.monotonic() < end:
            batch = [mutate(rng.choice(pool), pool, rng, tokens) for _ in range(args.batch)]
            folder = os.path.join(work, "batch")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            for i, data in enumerate(batch):
                with open(os.path.join(folder, "%05d" % i), "wb") as f:
                    f.write(data)
            code, stderr, took = run(args.replay, folder, args.timeout)
            runs += len(batch)
            if not failed(code, stderr):
                new = signature_lines(stderr) - seen_lines
                bucket = int(took * 4 / len(batch) * 1000).bit_length()
                if new or bucket not in seen_buckets:
                    seen_lines |= new
                    seen_buckets.add(bucket)
                    pool.extend(rng.sample(batch, min(8, len(batch))))
                continue
            # Bisect the batch: every input alone.
            for i, data in enumerate(batch):
                one = os.path.join(work, "one")
                with open(one, "wb") as f:
                    f.write(data)
                c, err, _ = run(args.replay, one, args.timeout)
                if failed(c, err):
                    crashes += 1
                    path = os.path.join(args.out, "crash-%d-%d" % (args.seed, crashes))
                    with open(path, "wb") as f:
                        f.write(data)
                    with open(path + ".txt", "wb") as f:
                        f.write(str(c).encode() + b"\n" + err[-4000:])
                    print("crash:", path, c, flush=True)
                    break
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d inputs in %.0f s, pool %d, crashes %d" % (runs, args.seconds, len(pool), crashes))
    return 1 if crashes else 0


if __name__ == "__main__":
    sys.exit(main())
