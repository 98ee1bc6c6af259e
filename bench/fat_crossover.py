#!/usr/bin/env python3
"""When reading a FAT32 card's FAT as far as the questions go beats one pass over all of it, and
when not: cold, through a slow card reader (/work/shared/tools/slow-card), as a function of the
share of the FAT that a job asks about.

Varnel answers a listing's and a recovery's questions about clusters from the FAT's 64 KiB
pieces, each read on the first question that falls in it and kept (4 bytes a cluster); the
complete scan and the free-cluster count (varnel info) build the free-cluster bitmap in one
pass of 4 MiB reads (1 bit a cluster). This bench replays both request patterns on the
throttled device of a sparse FAT32 card: the lazy one for questions falling in a share of the
FAT's pieces, spread evenly over it and asked in disk order (as a listing and a recovery ask,
directory by directory and file by file) or in no order; the whole pass as the bitmap reads.
Each line gives time, device requests and MB read, and what stays in memory. Two runs of the
program itself tie the replay to it: `varnel info` (the whole pass, plus the boot sector and
root) and `varnel list -f json` (lazy; the card's few files ask about a few pieces).

  bench/fat_crossover.py [--varnel build/release/src/varnel] [--dir DIR] [--size-gib 256]
                         [--readahead 128,2560] [--shares 0.002,0.01,...]
"""

import argparse
import os
import random
import re
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SLOW_CARD = "/work/shared/tools/slow-card"
PIECE_BYTES = 64 * 1024
PASS_BYTES = 4 * 1024 * 1024
SLOW_LINE = re.compile(r"slow-card: ([\d.]+) s, (\d+) read requests, ([\d.]+) MB read, exit (\d+)")
SHARES = "0.002,0.01,0.03,0.1,0.25,0.5,0.75,1"


def fat_of(path):
    """(offset, bytes, clusters) of the first FAT copy of the FAT32 image at `path`."""
    with open(path, "rb") as f:
        boot = f.read(512)
    bps = struct.unpack_from("<H", boot, 0x0B)[0]
    spc = boot[0x0D]
    reserved = struct.unpack_from("<H", boot, 0x0E)[0]
    fats = boot[0x10]
    total = struct.unpack_from("<I", boot, 0x20)[0]
    spf = struct.unpack_from("<I", boot, 0x24)[0]
    data = (reserved + fats * spf) * bps
    clusters = (total * bps - data) // (spc * bps)
    return reserved * bps, spf * bps, clusters


def replay(device, mode, offset, size, share, order, seed=1):
    """The reads of one job on the device, as Varnel makes them."""
    fd = os.open(device, os.O_RDONLY)
    try:
        if mode == "pass":
            for at in range(0, size, PASS_BYTES):
                os.pread(fd, min(PASS_BYTES, size - at), offset + at)
            return
        pieces = (size + PIECE_BYTES - 1) // PIECE_BYTES
        asked = max(1, round(pieces * share))
        chosen = [k * pieces // asked for k in range(asked)]
        if order == "none":
            random.Random(seed).shuffle(chosen)
        for k in chosen:
            at = k * PIECE_BYTES
            os.pread(fd, min(PIECE_BYTES, size - at), offset + at)
    finally:
        os.close(fd)


def cold(args, image, readahead, argv):
    """(seconds, requests, MB) of argv run cold on the image's slow device."""
    run = subprocess.run([SLOW_CARD, "--mbps", str(args.mbps), "--iops", str(args.iops),
                          "--readahead-kb", str(readahead), image, "--"] + argv,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = SLOW_LINE.search(run.stderr)
    if not found:
        sys.exit(f"slow-card said: {run.stderr}")
    return float(found[1]), int(found[2]), float(found[3])


def make_card(args):
    path = os.path.join(args.dir, f"fat{args.size_gib}g.img")
    if not os.path.exists(path):
        os.makedirs(args.dir, exist_ok=True)
        subprocess.run([sys.executable, os.path.join(HERE, "make_image.py"), "files",
                        path + ".part", "--size-mib", str(args.size_gib * 1024),
                        "--cluster-sectors", "64", "--files", "100"], check=True)
        os.rename(path + ".part", path)
    return path


def mib(n):
    return n / (1 << 20)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--varnel", default=os.path.join(HERE, "..", "build", "release", "src",
                                                         "varnel"))
    parser.add_argument("--dir", default="/tmp/varnel-bench-fat-crossover")
    parser.add_argument("--size-gib", type=int, default=256)
    parser.add_argument("--readahead", default="128,2560", help="read-ahead sizes in KiB")
    parser.add_argument("--shares", default=SHARES,
                        help="shares of the FAT's pieces asked about, comma-separated")
    parser.add_argument("--mbps", type=int, default=40)
    parser.add_argument("--iops", type=int, default=1000)
    parser.add_argument("--replay", nargs=6, metavar=("DEVICE", "MODE", "OFFSET", "BYTES",
                                                      "SHARE", "ORDER"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.replay:
        device, mode, offset, size, share, order = args.replay
        replay(device, mode, int(offset), int(size), float(share), order)
        return
    image = make_card(args)
    offset, size, clusters = fat_of(image)
    pieces = (size + PIECE_BYTES - 1) // PIECE_BYTES
    bitmap = clusters / 8
    me = [sys.executable, os.path.abspath(__file__), "--replay", "@DEV"]
    print(f"FAT32 {args.size_gib} GiB card, {clusters:,} clusters: a FAT of {mib(size):.0f} MiB "
          f"in {pieces:,} pieces of 64 KiB; the bitmap takes {mib(bitmap):.1f} MiB "
          f"({args.mbps} MB/s, {args.iops} req/s)")
    for readahead in (int(r) for r in args.readahead.split(",")):
        print(f"== read-ahead {readahead} KiB")
        whole = cold(args, image, readahead, me + ["pass", str(offset), str(size), "1", "-"])
        print(f"  whole-FAT pass           {whole[0]:7.3f} s {whole[1]:6d} req {whole[2]:7.1f} MB"
              f"   keeps {mib(bitmap):6.1f} MiB")
        for label, argv in (("varnel info", [args.varnel, "info", "@DEV"]),
                            ("varnel list -f json", [args.varnel, "list", "-f", "json", "@DEV"])):
            t = cold(args, image, readahead, argv)
            print(f"  {label:24} {t[0]:7.3f} s {t[1]:6d} req {t[2]:7.1f} MB")
        print("  share of pieces asked    lazy, disk order                  lazy, no order"
              "                    lazy keeps   faster")
        for share in (float(s) for s in args.shares.split(",")):
            kept = min(size, round(pieces * share) * PIECE_BYTES)
            runs = [cold(args, image, readahead,
                         me + ["lazy", str(offset), str(size), str(share), order])
                    for order in ("disk", "none")]
            cells = "   ".join(f"{t[0]:7.3f} s {t[1]:6d} req {t[2]:7.1f} MB" for t in runs)
            best = "lazy" if runs[0][0] < whole[0] else "pass"
            print(f"  {share:6.3f} ({max(1, round(pieces * share)):5d} pieces)  {cells}"
                  f"   {mib(kept):7.1f} MiB   {best} (disk order), "
                  f"{'lazy' if runs[1][0] < whole[0] else 'pass'} (no order)")


if __name__ == "__main__":
    main()
