#!/usr/bin/env python3
"""The least a conversion can take here: read its input, write as many bytes as
its output holds, sync them and give them the output's name, as poiconv does.

    bench/io_limit.py INPUT OUTPUT_BYTES SCRATCH_FOLDER [RUNS]

Prints the shortest and the median wall time of RUNS (default 5)."""
import os
import statistics
import sys
import time

BLOCK = 1 << 20


def once(source, size, folder):
    start = time.perf_counter()
    with open(source, "rb", buffering=0) as f:
        while f.read(BLOCK):
            pass
    block = b"x" * BLOCK
    temporary = os.path.join(folder, ".io_limit.tmp")
    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644)
    left = size
    while left > 0:
        left -= os.write(fd, block[:min(left, BLOCK)])
    os.fsync(fd)
    os.close(fd)
    os.replace(temporary, os.path.join(folder, "io_limit.out"))
    return time.perf_counter() - start


def main():
    source, size, folder = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    times = [once(source, size, folder) for _ in range(runs)]
    os.remove(os.path.join(folder, "io_limit.out"))
    print(f"{os.path.basename(source)} -> {size / 1e6:.0f} MB: shortest {min(times):.3f} s, "
          f"median {statistics.median(times):.3f} s")


if __name__ == "__main__":
    main()
