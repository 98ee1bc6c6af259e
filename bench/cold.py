#!/usr/bin/env python3
"""Varnel cold, as a user meets a memory card: every run reads a card image served as a slow
card reader (/work/shared/tools/slow-card: a fresh read-only loop device with direct I/O, so
nothing is cached, throttled to --mbps and --iops with the read-ahead given), beside TestDisk's
listing and The Sleuth Kit on the same device.

Images (made once into --dir, never committed):
  card100k    FAT32 8 GiB card, 100,000 text files, 42 % deleted (as mtools deletes)
  files10k    FAT32 1 GiB card, 10,000 text files
  photos      FAT32 2 GiB card, 20,000 .jpg files deleted as Windows deletes (high words
              cleared), none of them holding JPEG bytes
  photosjpeg  the same, the files holding a JPEG's head and end mark
  dcim        exFAT 32 GiB card, a DCIM folder of 20,000 photos written and 42 % deleted
              through exfat-fuse (needs /dev/fuse and exfat-fuse)
  fat2t       FAT32 2 TiB sparse volume holding 100 files (a 256 MiB FAT)

Per image and read-ahead: wall time, device read requests and MB read (what the block device
counted), and peak memory, of `varnel list -f json`, TestDisk's listing
(testdisk /log /cmd DEV partition_none,advanced,list,recursive) and `fls -r -d`; then
`varnel recover --all` against tsk_recover on card100k, and `varnel list --complete` on
card100k. Each time is given as a ratio to the limit and to TestDisk's.

The limit is what the card cannot go below: the bytes the job must read over the bandwidth,
or its separate runs over the request rate, whichever is longer. For a listing: the boot
sector, one FAT copy and every directory cluster (the FAT's runs counted as 4 MiB requests),
on exFAT the boot region, the allocation bitmap, the up-case table, every directory's clusters
and the FAT sectors of the chains that are not contiguous;
for recover --all, that and every recovered file's clusters, adjacent ones as one run; for the
complete scan, that and the free clusters. A listing that checks contents reads a head per
deleted file with a checkable type beyond that: its allowance is also printed per such file.

  bench/cold.py --varnel build/release/src/varnel [--dir DIR] [--images card100k,files10k]
                [--readahead 128,2560] [--parts list,recover,complete]
"""

import argparse
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peers  # noqa: E402  (the FAT layout reader and the image list)
from exfat_mount import exfat_mounted  # noqa: E402

SLOW_CARD = "/work/shared/tools/slow-card"
REQUEST_BYTES = 4 * 1024 * 1024
CHECKABLE = (".jpg", ".jpeg", ".png", ".pdf", ".zip", ".docx", ".mp4", ".mov", ".gif")

FAT_IMAGES = {
    "card100k": peers.IMAGES["card100k"],
    "files10k": peers.IMAGES["files10k"],
    "photos": peers.IMAGES["photos"],
    "photosjpeg": peers.IMAGES["photos"] + ["--content", "typed"],
    "fat2t": ["files", "--size-mib", str(2 << 20), "--cluster-sectors", "64", "--files", "100"],
}
ALL_IMAGES = ["card100k", "files10k", "photos", "photosjpeg", "dcim", "fat2t"]


def make_dcim(path, photos=20000, deleted=0.42):
    """exFAT card written and deleted through the FUSE driver, as a camera and a PC leave it."""
    import random
    rng = random.Random(24)
    with open(path, "wb") as f:
        f.truncate(32 << 30)
    subprocess.run(["mkfs.exfat", "-L", "CAMERA", path], check=True, capture_output=True)
    with exfat_mounted(path) as mount:
        folder = os.path.join(mount, "DCIM", "100CAMRA")
        os.makedirs(folder)
        names = []
        for n in range(photos):
            name = os.path.join(folder, "IMG_%05d.JPG" % n)
            size = rng.randint(50000, 150000)
            with open(name, "wb") as f:
                f.write(peers_jpeg(n, size))
            names.append(name)
        for name in names:
            if rng.random() < deleted:
                os.unlink(name)


def peers_jpeg(number, size):
    head = bytes([0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10]) + b"JFIF\0" + bytes(
        [0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00])
    fill = ("varnel photo %08d\n" % number).encode()
    body = (fill * (size // len(fill) + 1))[:size - len(head) - 2]
    return head + body + b"\xff\xd9"


def make_images(directory, names):
    paths = {}
    for name in names:
        path = os.path.join(directory, name + ".img")
        if not os.path.exists(path):
            print(f"making {name} ...", file=sys.stderr, flush=True)
            if name == "dcim":
                make_dcim(path + ".part")
            else:
                args = FAT_IMAGES[name]
                subprocess.run([sys.executable, os.path.join(HERE, "make_image.py"), args[0],
                                path + ".part"] + args[1:], check=True)
            os.rename(path + ".part", path)
        paths[name] = path
    return paths


SLOW_LINE = re.compile(r"slow-card: ([\d.]+) s, (\d+) read requests, ([\d.]+) MB read, exit (\d+)")


def cold(image, argv, readahead, args, cwd=None, timeout=None):
    """(seconds, requests, MB, peak MiB, stdout) of argv run cold on the image's slow device;
    None when it ran past `timeout` seconds."""
    if timeout:
        argv = ["timeout", str(timeout)] + argv
    with tempfile.NamedTemporaryFile("r") as report, tempfile.TemporaryFile() as out:
        run = subprocess.run(
            [SLOW_CARD, "--mbps", str(args.mbps), "--iops", str(args.iops), "--readahead-kb",
             str(readahead), image, "--", "/usr/bin/time", "-f", "%M", "-o", report.name] + argv,
            cwd=cwd, stdout=out, stderr=subprocess.PIPE, text=True)
        found = SLOW_LINE.search(run.stderr)
        if not found:
            sys.exit(f"slow-card said: {run.stderr}")
        if timeout and int(found[4]) == 124:
            return None
        kib = report.read().split()
        out.seek(0)
        return (float(found[1]), int(found[2]), float(found[3]),
                int(kib[-1]) / 1024 if kib else 0.0, out.read())


def limit(args, byte_count, runs):
    return max(byte_count / (args.mbps * 1e6), runs / args.iops)


def merged_runs(extents):
    """Extents (offset, length) joined where they touch: the separate runs a reader asks for."""
    runs = []
    for offset, length in sorted(extents):
        if runs and offset <= runs[-1][0] + runs[-1][1]:
            end = max(runs[-1][0] + runs[-1][1], offset + length)
            runs[-1] = (runs[-1][0], end - runs[-1][0])
        else:
            runs.append((offset, length))
    return runs


def requests_of(runs):
    return sum(-(-length // REQUEST_BYTES) for _, length in runs)


class Exfat:
    """The metadata an exFAT listing must read: the boot region, the allocation bitmap, the
    up-case table, every directory's clusters (deleted ones too) and the FAT sectors of the
    chains that are not contiguous."""

    def __init__(self, path):
        self.f = open(path, "rb")
        boot = self.f.read(512)
        self.sector = 1 << boot[0x6C]
        self.cluster_bytes = self.sector << boot[0x6D]
        self.fat_at = struct.unpack_from("<I", boot, 0x50)[0] * self.sector
        self.heap_at = struct.unpack_from("<I", boot, 0x58)[0] * self.sector
        self.clusters = struct.unpack_from("<I", boot, 0x5C)[0]
        self.root = struct.unpack_from("<I", boot, 0x60)[0]

    def offset(self, cluster):
        return self.heap_at + (cluster - 2) * self.cluster_bytes

    def fat_entry(self, cluster):
        self.f.seek(self.fat_at + 4 * cluster)
        return struct.unpack("<I", self.f.read(4))[0]

    def chain(self, first, length, contiguous, extents):
        count = max(1, -(-length // self.cluster_bytes))
        if contiguous:
            return [first + k for k in range(count)]
        run, c = [], first
        while 2 <= c < self.clusters + 2 and len(run) < count:
            run.append(c)
            extents.append((self.fat_at + 4 * c // self.sector * self.sector, self.sector))
            c = self.fat_entry(c)
        return run

    def metadata_extents(self):
        extents = [(0, 12 * self.sector)]
        todo, seen = [(self.root, 0, False)], set()
        while todo:
            first, length, contiguous = todo.pop()
            if first in seen or not 2 <= first < self.clusters + 2:
                continue
            seen.add(first)
            clusters = self.chain(first, length, contiguous, extents)
            data = b""
            for c in clusters:
                extents.append((self.offset(c), self.cluster_bytes))
                self.f.seek(self.offset(c))
                data += self.f.read(self.cluster_bytes)
            attributes = None
            for at in range(0, len(data), 32):
                kind = data[at]
                if kind == 0:
                    break
                if kind in (0x81, 0x82):
                    start, size = struct.unpack_from("<IQ", data, at + 20)
                    extents.append((self.offset(start), size))
                elif kind & 0x7F == 0x05:
                    attributes = struct.unpack_from("<H", data, at + 4)[0]
                elif kind & 0x7F == 0x40 and attributes is not None:
                    if attributes & 0x10:
                        start, size = struct.unpack_from("<IQ", data, at + 20)
                        todo.append((start, size, bool(data[at + 1] & 2)))
                    attributes = None
        return extents


class Card:
    """What the limits of one image are made of."""

    def __init__(self, path):
        self.path = path
        self._fat = None
        with open(path, "rb") as f:
            self.exfat = f.read(11)[3:11] == b"EXFAT   "

    @property
    def fat(self):
        if self._fat is None:
            self._fat = peers.Fat(self.path)
        return self._fat

    def metadata(self):
        if self.exfat:
            return merged_runs(Exfat(self.path).metadata_extents())
        return merged_runs(self.fat.metadata_extents())

    def file_runs(self, listing):
        """The clusters of every deleted file the listing says recovery will write."""
        if self.exfat:
            return None
        extents = []
        for record in listing:
            if record.get("kind") == "file" and record.get("size"):
                offset = self.fat.offset(record["startCluster"])
                extents.append((offset, record["clusters"] * self.fat.cluster_bytes))
        return merged_runs(extents)


def fmt_ratio(value, base):
    return f"{value / base:6.2f}x" if base else "     -"


def line(label, result, lim, testdisk):
    if result is None:
        return f"  {label:22} did not finish"
    seconds, requests, mb, peak, _ = result
    return (f"  {label:22} {seconds:8.3f} s {requests:7d} req {mb:8.1f} MB {peak:7.1f} MiB"
            f" | limit {fmt_ratio(seconds, lim)} | testdisk {fmt_ratio(seconds, testdisk)}")


def bench_list(args, cards, readahead):
    print(f"== Listing cold, read-ahead {readahead} KiB ({args.mbps} MB/s, {args.iops} req/s)")
    for name, card in cards.items():
        v = cold(card.path, [args.varnel, "list", "-f", "json", "@DEV"], readahead, args)
        listing = json.loads(v[4] or b"[]")
        checkable = sum(1 for r in listing if r.get("kind") == "file"
                        and r["name"].lower().endswith(CHECKABLE))
        meta = card.metadata() if name != "fat2t" else None
        lim = limit(args, sum(n for _, n in meta), requests_of(meta)) if meta else 0.0
        with tempfile.TemporaryDirectory() as logs:
            td = cold(card.path, ["testdisk", "/log", "/cmd", "@DEV",
                                  "partition_none,advanced,list,recursive"], readahead, args,
                      cwd=logs, timeout=args.peer_timeout)
        fls = cold(card.path, ["fls", "-r", "-d", "@DEV"], readahead, args,
                   timeout=args.peer_timeout)
        print(f"{name}: {len(listing)} records, {checkable} deleted files of a checkable type,"
              f" limit {lim:.3f} s" + (f" ({sum(n for _, n in meta) / 1e6:.1f} MB in "
                                       f"{requests_of(meta)} runs)" if meta else ""))
        td_s = td[0] if td else 0.0
        print(line("varnel list -f json", v, lim, td_s))
        if checkable:
            print(f"  {'':22} {v[0] / checkable * 1000:8.3f} ms per checkable deleted file")
        print(line("testdisk listing", td, lim, td_s))
        print(line("fls -r -d", fls, lim, td_s))


def bench_recover(args, cards, readahead):
    if "card100k" not in cards:
        return
    card = cards["card100k"]
    print(f"== recover --all of card100k cold, read-ahead {readahead} KiB")
    out = tempfile.mkdtemp(prefix="varnel-cold-out-", dir=args.dir)
    try:
        listing = json.loads(subprocess.run([args.varnel, "list", "-f", "json", card.path],
                                            capture_output=True, check=True).stdout)
        meta, files = card.metadata(), card.file_runs(listing)
        need = sum(n for _, n in meta) + sum(n for _, n in files)
        lim = limit(args, need, requests_of(meta) + requests_of(files))
        v = cold(card.path, [args.varnel, "recover", "--all", "--to",
                             os.path.join(out, "varnel"), "@DEV"], readahead, args)
        tsk = cold(card.path, ["tsk_recover", "@DEV", os.path.join(out, "tsk")], readahead, args,
                   timeout=args.peer_timeout)
        print(f"needs {need / 1e6:.1f} MB in {requests_of(meta) + requests_of(files)} runs, "
              f"limit {lim:.3f} s")
        for label, r in (("varnel recover --all", v), ("tsk_recover", tsk)):
            print(line(label, r, lim, 0) +
                  (f" | bytes read / needed {r[2] * 1e6 / need:5.2f}" if r else ""))
    finally:
        shutil.rmtree(out, ignore_errors=True)


def bench_complete(args, cards, readahead):
    if "card100k" not in cards:
        return
    card = cards["card100k"]
    print(f"== list --complete of card100k cold, read-ahead {readahead} KiB")
    meta, free = card.metadata(), merged_runs(card.fat.free_runs())
    need = sum(n for _, n in meta) + sum(n for _, n in free)
    lim = limit(args, need, requests_of(meta) + requests_of(free))
    v = cold(card.path, [args.varnel, "list", "--complete", "-f", "json", "@DEV"], readahead, args)
    print(f"needs {need / 1e6:.1f} MB, limit {lim:.3f} s")
    print(line("varnel list --complete", v, lim, 0))


PARTS = {"list": bench_list, "recover": bench_recover, "complete": bench_complete}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--varnel", default=os.path.join(HERE, "..", "build", "release", "src",
                                                         "varnel"))
    parser.add_argument("--dir", default="/tmp/varnel-bench-cold")
    parser.add_argument("--images", default=",".join(ALL_IMAGES))
    parser.add_argument("--readahead", default="128,2560", help="read-ahead sizes in KiB")
    parser.add_argument("--mbps", type=int, default=40)
    parser.add_argument("--iops", type=int, default=1000)
    parser.add_argument("--parts", default=",".join(PARTS))
    parser.add_argument("--peer-timeout", type=int, default=120,
                        help="seconds after which a peer tool's run is given up")
    args = parser.parse_args()
    args.varnel = os.path.abspath(args.varnel)
    os.makedirs(args.dir, exist_ok=True)
    paths = make_images(args.dir, args.images.split(","))
    cards = {name: Card(path) for name, path in paths.items()}
    for readahead in (int(r) for r in args.readahead.split(",")):
        for part in args.parts.split(","):
            PARTS[part](args, cards, readahead)


if __name__ == "__main__":
    main()
