#!/usr/bin/env python3
"""Measures the complete scan against dd of the same free-cluster runs, and against fls.

For each volume (a 4 GiB FAT32, a 2 GiB FAT16 and a 4 GiB exFAT card by default) the image is
made once: random bytes over the whole card (a used card's old data), mkfs.fat or mkfs.exfat
over it (a quick format), then a small tree written and partly deleted (with mtools on FAT;
on exFAT through the FUSE driver on a loop device when run as root), so that nearly all of the
card is free space full of old data. Then, cold (the image's pages dropped from the page cache
with posix_fadvise) and warm:

  - varnel list --complete: wall time and peak memory (GNU time);
  - dd of exactly the free-cluster runs, in 4 MiB requests: wall time;
  - fls -r -d -p (The Sleuth Kit, whose orphan search reads the volume): wall time and peak
    memory.

Each figure is the median of --repeat rounds. The ratio is dd time / varnel time: 1.0 means the
whole command runs at the source's sequential read speed; the search ratio takes the standard
scan's time (varnel list without --complete, same cache state) off first, leaving the search.
Images are kept in --dir (default /tmp/varnel-bench-complete), never committed.

  bench/complete_scan.py --varnel build/release/src/varnel
"""

import argparse
import os
import random
import re
import shutil
import statistics
import struct
import subprocess
import sys
import time

from exfat_mount import exfat_mounted

READ_BYTES = 4 * 1024 * 1024


def run(argv, **kw):
    return subprocess.run(argv, check=True, **kw)


def write_old_data(path, rng, size_mib):
    with open(path, "wb") as f:
        block = rng.randbytes(READ_BYTES)
        for i in range(size_mib // 4):
            # Vary the block so that no two MiB of the old data are alike.
            f.write(block[i % 4096:] + block[: i % 4096])


def make_exfat_image(path, size_mib):
    rng = random.Random(64)
    write_old_data(path, rng, size_mib)
    run(["mkfs.exfat", "-L", "CARD", path], stdout=subprocess.DEVNULL)
    if os.geteuid() != 0 or not os.path.exists("/dev/fuse"):
        return
    with exfat_mounted(path) as mnt:
        for d in range(4):
            os.makedirs(f"{mnt}/Folder {d}")
            for k in range(25):
                with open(f"{mnt}/Folder {d}/file number {k}.jpg", "wb") as f:
                    f.write(rng.randbytes(rng.randint(1000, 400000)))
        for d in (1, 3):
            shutil.rmtree(f"{mnt}/Folder {d}")


def make_image(path, fat_bits, size_mib):
    if os.path.exists(path):
        return
    if fat_bits == 64:
        make_exfat_image(path, size_mib)
        return
    rng = random.Random(fat_bits)
    write_old_data(path, rng, size_mib)
    args = ["mkfs.fat", "-F", str(fat_bits)]
    if fat_bits == 16:
        args += ["-s", "64"]  # 32 KiB clusters: a 2 GiB FAT16 volume needs them
    run(args + [path], stdout=subprocess.DEVNULL)
    env = dict(os.environ, MTOOLS_SKIP_CHECK="1")
    tmp = path + ".file"
    for d in range(4):
        run(["mmd", "-i", path, f"::/Folder {d}"], env=env)
        for k in range(25):
            with open(tmp, "wb") as f:
                f.write(rng.randbytes(rng.randint(1000, 400000)))
            run(["mcopy", "-i", path, tmp, f"::/Folder {d}/file number {k}.jpg"], env=env)
    os.remove(tmp)
    run(["mdeltree", "-i", path, "::/Folder 1", "::/Folder 3"], env=env)


def to_byte_runs(runs, first_data_byte, cluster_bytes):
    return [(first_data_byte + (a - 2) * cluster_bytes, (b - a) * cluster_bytes) for a, b in runs]


def exfat_free_runs(path):
    """The runs of free clusters as (byte offset, byte count), from the allocation bitmap."""
    with open(path, "rb") as f:
        boot = f.read(512)
        bps = 1 << boot[0x6C]
        cluster_bytes = bps << boot[0x6D]
        heap = struct.unpack_from("<I", boot, 0x58)[0] * bps
        clusters = struct.unpack_from("<I", boot, 0x5C)[0]
        root = struct.unpack_from("<I", boot, 0x60)[0]
        f.seek(heap + (root - 2) * cluster_bytes)
        entries = f.read(cluster_bytes)
        bitmap_entry = next(entries[i:i + 32] for i in range(0, len(entries), 32)
                            if entries[i] == 0x81)
        first, length = struct.unpack_from("<IQ", bitmap_entry, 20)
        f.seek(heap + (first - 2) * cluster_bytes)
        bits = f.read(length)
    runs = []
    start = None
    for c in range(2, clusters + 2):
        used = bits[(c - 2) // 8] >> ((c - 2) % 8) & 1
        if not used and start is None:
            start = c
        elif used and start is not None:
            runs.append((start, c))
            start = None
    if start is not None:
        runs.append((start, clusters + 2))
    return to_byte_runs(runs, heap, cluster_bytes)


def free_runs(path):
    """The runs of free clusters as (byte offset, byte count), read from the first FAT."""
    with open(path, "rb") as f:
        if f.read(11)[3:11] == b"EXFAT   ":
            return exfat_free_runs(path)
        f.seek(0)
        boot = f.read(512)
        bps = struct.unpack_from("<H", boot, 0x0B)[0]
        spc = boot[0x0D]
        reserved = struct.unpack_from("<H", boot, 0x0E)[0]
        fats = boot[0x10]
        root_entries = struct.unpack_from("<H", boot, 0x11)[0]
        total = struct.unpack_from("<H", boot, 0x13)[0] or struct.unpack_from("<I", boot, 0x20)[0]
        spf = struct.unpack_from("<H", boot, 0x16)[0] or struct.unpack_from("<I", boot, 0x24)[0]
        fat32 = struct.unpack_from("<H", boot, 0x16)[0] == 0
        root_sectors = (root_entries * 32 + bps - 1) // bps
        first_data = reserved + fats * spf + root_sectors
        clusters = (total - first_data) // spc
        f.seek(reserved * bps)
        fat = f.read(spf * bps)
    width = 4 if fat32 else 2
    runs = []
    start = None
    for c in range(2, clusters + 2):
        value = int.from_bytes(fat[c * width:(c + 1) * width], "little")
        if fat32:
            value &= 0x0FFFFFFF
        if value == 0 and start is None:
            start = c
        elif value != 0 and start is not None:
            runs.append((start, c))
            start = None
    if start is not None:
        runs.append((start, clusters + 2))
    return to_byte_runs(runs, first_data * bps, bps * spc)


def drop_cache(path):
    fd = os.open(path, os.O_RDONLY)
    os.fsync(fd)
    os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    os.close(fd)


def timed(argv):
    """Wall seconds and peak resident KiB of one run (GNU time -v)."""
    start = time.monotonic()
    done = subprocess.run(["/usr/bin/time", "-v"] + argv, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    seconds = time.monotonic() - start
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", done.stderr)
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed: {done.stderr[-500:]}")
    return seconds, int(peak.group(1)) if peak else 0


def dd_runs(path, runs):
    start = time.monotonic()
    for offset, count in runs:
        run(["dd", f"if={path}", "of=/dev/null", f"bs={READ_BYTES}", f"skip={offset}",
             f"count={count}", "iflag=skip_bytes,count_bytes"], stderr=subprocess.DEVNULL)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--varnel", default="build/release/src/varnel")
    parser.add_argument("--dir", default="/tmp/varnel-bench-complete")
    parser.add_argument("--fat32-mib", type=int, default=4096)
    parser.add_argument("--fat16-mib", type=int, default=2044)
    parser.add_argument("--exfat-mib", type=int, default=4096)
    parser.add_argument("--only", choices=["FAT32", "FAT16", "exFAT"], help="one volume only")
    parser.add_argument("--repeat", type=int, default=3, help="rounds; medians are shown")
    args = parser.parse_args()
    os.makedirs(args.dir, exist_ok=True)
    volumes = [("FAT32", 32, args.fat32_mib), ("FAT16", 16, args.fat16_mib),
               ("exFAT", 64, args.exfat_mib)]
    volumes = [v for v in volumes if args.only in (None, v[0])]
    print("volume  cache  free MiB  varnel s  search s  dd s   ratio  search ratio  varnel MiB  "
          "fls s   fls MiB")
    for name, bits, mib in volumes:
        path = os.path.join(args.dir, f"card-{name.lower()}-{mib}.img")
        make_image(path, bits, mib)
        runs = free_runs(path)
        free_mib = sum(c for _, c in runs) / 2**20
        for cache in ("cold", "warm"):
            rows = [measure(args.varnel, path, runs, cache) for _ in range(args.repeat)]
            varnel, standard, dd, varnel_kib, fls, fls_kib = (
                statistics.median(col) for col in zip(*rows))
            search = max(varnel - standard, 1e-3)
            print(f"{name:6}  {cache:5}  {free_mib:8.0f}  {varnel:8.2f}  {search:8.2f}  {dd:5.2f}  "
                  f"{dd / varnel:5.2f}  {dd / search:12.2f}  {varnel_kib / 1024:10.1f}  "
                  f"{fls:5.2f}  {fls_kib / 1024:7.1f}")


def measure(varnel_path, path, runs, cache):
    """One round: dd of the runs, varnel, fls; each from a cold cache or a warm one."""
    if cache == "cold":
        drop_cache(path)
    dd = dd_runs(path, runs)
    if cache == "cold":
        drop_cache(path)
    else:
        timed([varnel_path, "list", "--complete", path])  # everything in the cache
    varnel, varnel_kib = timed([varnel_path, "list", "--complete", path])
    if cache == "cold":
        drop_cache(path)
    standard, _ = timed([varnel_path, "list", path])
    if cache == "cold":
        drop_cache(path)
    fls, fls_kib = timed(["fls", "-r", "-d", "-p", path])
    return varnel, standard, dd, varnel_kib, fls, fls_kib


if __name__ == "__main__":
    main()
