#!/usr/bin/env python3
"""Writes the image sweep: every seed picture of the image fuzzer with each
of its first 96 bytes, 16-bit and 32-bit fields set to the values that send
readers astray (0, 1, the largest, the sign bit), and cut at forty points.

FreeImage is not built with coverage, so libFuzzer cannot see which of its
branches a mutation reaches; this sweep goes through the header fields of
every format directly, the same inputs on every run.

    fuzz/image-sweep.py SEED_FOLDER OUT_FOLDER
"""
import hashlib
import os
import sys

HEADER_BYTES = 96
LARGEST_SEED = 16384
CUTS = 40
BYTES = [b"\x00", b"\xff", b"\x7f", b"\x80", b"\x01"]
SHORTS = [b"\xff\xff", b"\x00\x00", b"\xff\x7f", b"\x7f\xff"]
LONGS = [b"\xff\xff\xff\xff", b"\x00\x00\x00\x80", b"\x80\x00\x00\x00", b"\x7f\xff\xff\xff"]


def mutants(seed):
    # A seed that names its file's extension ("ext:NAME\n") keeps the name.
    name = b""
    if seed.startswith(b"ext:") and b"\n" in seed[:14]:
        name, seed = seed[: seed.index(b"\n") + 1], seed[seed.index(b"\n") + 1 :]
    for at in range(min(len(seed), HEADER_BYTES)):
        for value in BYTES + SHORTS + LONGS:
            if at + len(value) <= len(seed):
                yield name + seed[:at] + value + seed[at + len(value) :]
    for cut in range(1, len(seed), max(1, len(seed) // CUTS)):
        yield name + seed[:cut]


def main():
    seeds, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    written = set()
    for name in sorted(os.listdir(seeds)):
        with open(os.path.join(seeds, name), "rb") as f:
            seed = f.read()
        if len(seed) > LARGEST_SEED:
            continue
        for mutant in mutants(seed):
            digest = hashlib.sha1(mutant).hexdigest()
            if digest not in written:
                written.add(digest)
                with open(os.path.join(out, digest), "wb") as f:
                    f.write(mutant)
    print(f"image sweep: {len(written)} inputs")


if __name__ == "__main__":
    main()
