#!/usr/bin/env python3
"""Mutation fuzzing without coverage feedback, for machines without a clang
build: mutates the seeds of a target, runs batches through its replay
program (the sanitizer build's <target>_replay) and keeps any input that
makes it fail in OUT_DIR.

usage: scripts/fuzz-random.py REPLAY_BINARY SEED_DIR MINUTES OUT_DIR
"""
import os
import random
import subprocess
import sys
import tempfile
import time


def mutate(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 8)):
        op = rng.randint(0, 5)
        if op == 0 and data:
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        elif op == 1:
            data[rng.randrange(len(data) + 1):0] = bytes(rng.randrange(256) for _ in range(rng.randint(1, 16)))
        elif op == 2 and len(data) > 2:
            a = rng.randrange(len(data))
            del data[a:a + rng.randint(1, 16)]
        elif op == 3 and data:
            a = rng.randrange(len(data))
            b = rng.randrange(len(data))
            data[b:b] = data[a:a + rng.randint(1, 64)]
        elif op == 4:
            for tok in (b" q ", b" Q ", b" /Fm0 Do ", b" BT ", b" ET ", b" 1e38 ", b" -0 ", b" ( ", b" [ "):
                if rng.random() < 0.2:
                    data[rng.randrange(len(data) + 1):0] = tok
        else:
            # A fresh generator program.
            data = bytearray([1]) + bytes(rng.randrange(256) for _ in range(rng.randint(1, 600)))
    return bytes(data[:1 << 16])


def main():
    binary, seed_dir, minutes, out_dir = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
    os.makedirs(out_dir, exist_ok=True)
    seeds = []
    for name in sorted(os.listdir(seed_dir)):
        with open(os.path.join(seed_dir, name), "rb") as f:
            seeds.append(f.read() or b"\x00")
    rng = random.Random(int(time.time()))
    end = time.time() + minutes * 60
    runs = failures = 0
    while time.time() < end:
        with tempfile.TemporaryDirectory() as tmp:
            batch = []
            for i in range(200):
                data = mutate(rng.choice(seeds), rng)
                path = os.path.join(tmp, "%04d" % i)
                with open(path, "wb") as f:
                    f.write(data)
                batch.append(path)
            p = subprocess.run([binary, tmp], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            runs += len(batch)
            if p.returncode != 0:
                for path in batch:
                    q = subprocess.run([binary, path], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                    if q.returncode != 0:
                        failures += 1
                        keep = os.path.join(out_dir, "crash-%d-%s" % (failures, os.path.basename(path)))
                        with open(path, "rb") as src, open(keep, "wb") as dst:
                            dst.write(src.read())
                        with open(keep + ".log", "wb") as log:
                            log.write(q.stderr)
    print("inputs %d failures %d" % (runs, failures))


if __name__ == "__main__":
    main()
