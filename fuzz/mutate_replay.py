#!/usr/bin/python3
"""Mutation fuzzing over a replay binary (a fuzz target built without
libFuzzer, with the sanitizers of the test build).

Inputs are made from the seed folder by byte flips, inserted and removed
runs, splices of two seeds and tokens of a dictionary (one per line), and
written in batches to a scratch folder; the replay binary runs each batch.
A batch that fails (exit status, a sanitizer report or a time-out) is
replayed file by file, and the inputs that fail alone are kept in the
findings folder. The run stops after the given number of seconds.

Usage: fuzz/mutate_replay.py REPLAY SEEDS [--dict FILE] [--seconds N]
       [--batch N] [--findings DIR] [--seed N]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time


def load_seeds(folder):
    seeds = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            with open(path, "rb") as f:
                seeds.append(f.read())
    return seeds


def mutate(rng, seeds, tokens):
    data = bytearray(rng.choice(seeds))
    for _ in range(rng.randint(1, 8)):
        op = rng.randrange(7)
        pos = rng.randrange(len(data) + 1)
        if op == 0 and data:  # flip a bit
            i = rng.randrange(len(data))
            data[i] ^= 1 << rng.randrange(8)
        elif op == 1 and data:  # replace a byte with an interesting one
            data[rng.randrange(len(data))] = rng.choice(b"<>/=\"'&;#,.-0123456789 \x00\xff")
        elif op == 2 and data:  # remove a run
            n = rng.randint(1, min(64, len(data)))
            del data[pos:pos + n]
        elif op == 3 and tokens:  # insert a token
            data[pos:pos] = rng.choice(tokens)
        elif op == 4 and data:  # duplicate a run (nesting, repeats)
            start = rng.randrange(len(data))
            run = data[start:start + rng.randint(1, 256)]
            data[pos:pos] = run * rng.randint(1, 4)
        elif op == 5:  # splice with another seed
            other = rng.choice(seeds)
            cut = rng.randrange(len(other) + 1)
            data = data[:pos] + other[cut:]
        elif op == 6 and data:  # a number put in place of a number-like run
            data[pos:pos] = rng.choice([b"-1", b"0", b"1e300", b"NaN", b"4294967296", b"0.5", b"-0", b"1.5e-300"])
    return bytes(data[:300000])


def run_batch(replay, folder, timeout):
    try:
        r = subprocess.run([replay, folder], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
    except subprocess.TimeoutExpired:
        return False, "time-out"
    err = r.stderr.decode("utf-8", "replace")
    bad = r.returncode != 0 or "ERROR: AddressSanitizer" in err or "runtime error:" in err
    return not bad, err[-2000:]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("replay")
    ap.add_argument("seeds")
    ap.add_argument("--dict")
    ap.add_argument("--seconds", type=float, default=600)
    ap.add_argument("--batch", type=int, default=200)
    ap.add_argument("--findings", default="fuzz-findings")
    ap.add_argument("--seed", type=int, default=int(time.time()))
    args = ap.parse_args()

    rng = random.Random(args.seed)
    seeds = load_seeds(args.seeds)
    if not seeds:
        sys.exit("no seeds in " + args.seeds)
    tokens = []
    if args.dict:
        with open(args.dict, "rb") as f:
            tokens = [line.rstrip(b"\n") for line in f if line.strip()]
    os.makedirs(args.findings, exist_ok=True)
    env_note = "UBSAN_OPTIONS=halt_on_error=1" if "halt_on_error" in os.environ.get("UBSAN_OPTIONS", "") else ""
    start = time.time()
    total = batches = found = 0
    scratch = tempfile.mkdtemp(prefix="mutate_replay.")
    try:
        while time.time() - start < args.seconds:
            shutil.rmtree(scratch)
            os.makedirs(scratch)
            for i in range(args.batch):
                with open(os.path.join(scratch, "%06d" % i), "wb") as f:
                    f.write(mutate(rng, seeds, tokens))
            ok, err = run_batch(args.replay, scratch, 600)
            batches += 1
            total += args.batch
            if ok:
                continue
            for name in sorted(os.listdir(scratch)):
                path = os.path.join(scratch, name)
                alone_ok, alone_err = run_batch(args.replay, path, 120)
                if not alone_ok:
                    found += 1
                    kept = os.path.join(args.findings, "finding-%d-%s" % (args.seed, name))
                    shutil.copy(path, kept)
                    with open(kept + ".log", "w") as f:
                        f.write(alone_err)
                    print("finding:", kept, alone_err.splitlines()[-1:] if alone_err else "", flush=True)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    elapsed = time.time() - start
    print("%d inputs in %d batches over %.0f s (%.1f inputs/s), seed %d, %d findings %s" %
          (total, batches, elapsed, total / max(elapsed, 1e-9), args.seed, found, env_note))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
