#!/usr/bin/env python3
"""Varnel side by side with The Sleuth Kit, TestDisk and dd, on the same images, in one run.

Images (made once by bench/make_image.py into --dir, never committed; --clean removes them):
  files1k, files10k   FAT32 1 GiB cards with 1,000 and 10,000 files
  card100k            FAT32 8 GiB card with 100,000 files, 42 % deleted
  card100k-random     the same card with random bytes under .pdf/.doc/.mp3/.zip/.xlsx names
                      (clusters reused and freed again)
  card100k-typed      the same names, each file holding its type's start and end
  files1m             FAT32 2 GiB with 1,000,000 small files, 42 % deleted
  photos              FAT32 2 GiB card, 20,000 .jpg files, 42 % deleted as Windows deletes (the
                      start cluster's high word cleared), none of them holding JPEG bytes
  big1g               FAT32 2 GiB holding one deleted 1 GiB contiguous file
  fat16scan           FAT16 4 GiB whose data area is deleted files in lost directories

Measured warm (each image read once before), the median of --runs runs, wall time (clocked
around the run) and peak memory (GNU time's %M):
  - the warm read of the metadata a listing needs (boot sector, one FAT copy, every directory
    cluster, read in place with pread);
  - varnel list --format json, fls -r -d, TestDisk's listing
    (testdisk /log /cmd IMG partition_none,advanced,list,recursive);
  - varnel recover --all against tsk_recover (deleted files only, its default);
  - the 1 GiB file recovered against dd of the same bytes into a file in the same directory;
  - varnel list --complete against a read of the same free-cluster runs in 4 MiB requests (what
    dd of those runs reads) and dd of the whole data area.
The summary prints each figure of the goals as a ratio.

  bench/peers.py --varnel build/release/src/varnel [--runs 3] [--dir DIR] [--parts file,recover]
                 [--images card100k,card100k-random] [--clean]
"""

import argparse
import mmap
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
READ_BYTES = 4 * 1024 * 1024

IMAGES = {
    "files1k": ["files", "--size-mib", "1024", "--files", "1000"],
    "files10k": ["files", "--size-mib", "1024", "--files", "10000", "--max-size", "20000"],
    "card100k": ["files", "--size-mib", "8192", "--files", "100000"],
    "card100k-random": ["files", "--size-mib", "8192", "--files", "100000",
                        "--ext", "pdf,doc,mp3,zip,xlsx", "--content", "random"],
    "card100k-typed": ["files", "--size-mib", "8192", "--files", "100000",
                       "--ext", "pdf,doc,mp3,zip,xlsx", "--content", "typed"],
    "files1m": ["files", "--size-mib", "2048", "--cluster-sectors", "2", "--files", "1000000",
                "--min-size", "50", "--max-size", "1000"],
    "photos": ["files", "--size-mib", "2048", "--files", "20000", "--ext", "jpg",
               "--clear-high-words", "--min-size", "50000", "--max-size", "150000"],
    "big1g": ["contiguous", "--size-mib", "2048", "--file-mib", "1024"],
    "fat16scan": ["fat16-scan", "--size-mib", "4095", "--files", "20000"],
}


class Images(dict):
    """The images in `directory` by name, each made the first time a part asks for it."""

    def __init__(self, directory):
        super().__init__()
        self.directory = directory

    def __missing__(self, name):
        args = IMAGES[name]
        path = os.path.join(self.directory, name + ".img")
        if not os.path.exists(path):
            print(f"making {name} ...", file=sys.stderr, flush=True)
            subprocess.run([sys.executable, os.path.join(HERE, "make_image.py"), args[0], path]
                           + args[1:], check=True)
        self[name] = path
        return path


def warm(path):
    with open(path, "rb") as f:
        while f.read(READ_BYTES):
            pass


def timed(argv, cwd=None, prepare=None, timeout=None):
    """Runs argv under GNU time; (seconds, peak KiB, stdout bytes), or None after the timeout."""
    if prepare:
        prepare()
    with tempfile.NamedTemporaryFile("r") as report, tempfile.TemporaryFile() as out:
        start = time.perf_counter()
        try:
            subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + argv, cwd=cwd,
                           stdout=out, stderr=subprocess.DEVNULL, timeout=timeout)
        except subprocess.TimeoutExpired:
            return None
        seconds = time.perf_counter() - start  # GNU time's %e counts in 10 ms steps
        kib = report.read().split()[-1]
        return seconds, int(kib), out.seek(0, os.SEEK_END)


def summary(results):
    if any(r is None for r in results):
        return None
    return (statistics.median(r[0] for r in results), max(r[1] for r in results), results[0][2])


def median_run(argv, runs, **kw):
    return summary([timed(argv, **kw) for _ in range(runs)])


def paired_runs(argvs, runs, **kw):
    """Runs the commands in turn, `runs` rounds after one untimed round, so that each meets
    the machine in the same state (a page cache that grows, memory the kernel touches for the
    first time): the median of each, in the order given."""
    for argv in argvs:
        timed(argv, **kw)
    rounds = [[timed(argv, **kw) for argv in argvs] for _ in range(runs)]
    return [summary([r[i] for r in rounds]) for i in range(len(argvs))]


class Fat:
    """The layout of a FAT volume and its free-cluster and directory extents."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDONLY)
        boot = os.pread(self.fd, 512, 0)
        self.bps = struct.unpack_from("<H", boot, 0x0B)[0]
        self.spc = boot[0x0D]
        reserved = struct.unpack_from("<H", boot, 0x0E)[0]
        fats = boot[0x10]
        root_entries = struct.unpack_from("<H", boot, 0x11)[0]
        total = struct.unpack_from("<H", boot, 0x13)[0] or struct.unpack_from("<I", boot, 0x20)[0]
        spf = struct.unpack_from("<H", boot, 0x16)[0]
        self.fat32 = spf == 0
        if self.fat32:
            spf = struct.unpack_from("<I", boot, 0x24)[0]
        self.cluster_bytes = self.bps * self.spc
        self.fat_offset = reserved * self.bps
        self.fat_bytes = spf * self.bps
        self.root_offset = (reserved + fats * spf) * self.bps
        self.root_bytes = root_entries * 32
        root_sectors = (self.root_bytes + self.bps - 1) // self.bps
        self.data_offset = self.root_offset + root_sectors * self.bps
        self.clusters = (total * self.bps - self.data_offset) // self.cluster_bytes
        self.root_cluster = struct.unpack_from("<I", boot, 0x2C)[0] if self.fat32 else 0
        raw = os.pread(self.fd, self.fat_bytes, self.fat_offset)
        width = 4 if self.fat32 else 2
        count = min(self.clusters + 2, len(raw) // width)
        import array
        self.fat = array.array("I" if self.fat32 else "H")
        self.fat.frombytes(raw[:count * width])
        if self.fat32:
            self.fat = array.array("I", (e & 0x0FFFFFFF for e in self.fat))

    def offset(self, cluster):
        return self.data_offset + (cluster - 2) * self.cluster_bytes

    def chain(self, cluster):
        end = 0x0FFFFFF8 if self.fat32 else 0xFFF8
        seen = []
        while 2 <= cluster < len(self.fat) and len(seen) <= len(self.fat):
            seen.append(cluster)
            cluster = self.fat[cluster]
            if cluster >= end or cluster == 0:
                break
        return seen

    def metadata_extents(self):
        """Boot sector, one FAT copy, the root and every live directory's clusters."""
        extents = [(0, self.bps), (self.fat_offset, self.fat_bytes)]
        pending = self.chain(self.root_cluster) if self.fat32 else []
        if not self.fat32:
            extents.append((self.root_offset, self.root_bytes))
            root = os.pread(self.fd, self.root_bytes, self.root_offset)
            pending += self.subdirectories(root)
        seen = set()
        while pending:
            first = pending.pop()
            if first in seen:
                continue
            seen.add(first)
            clusters = self.chain(first) if self.fat32 or first else []
            data = b""
            for c in clusters:
                extents.append((self.offset(c), self.cluster_bytes))
                data += os.pread(self.fd, self.cluster_bytes, self.offset(c))
            pending += self.subdirectories(data)
        return extents

    def subdirectories(self, data):
        found = []
        for at in range(0, len(data) - 31, 32):
            entry = data[at:at + 32]
            if entry[0] == 0:
                break
            if entry[0] == 0xE5 or entry[11] == 0x0F or not entry[11] & 0x10 or entry[0] == 0x2E:
                continue
            cluster = struct.unpack_from("<H", entry, 26)[0]
            if self.fat32:
                cluster |= struct.unpack_from("<H", entry, 20)[0] << 16
            if cluster >= 2:
                found.append(cluster)
        return found

    def free_runs(self):
        runs = []
        c = 2
        limit = min(self.clusters + 2, len(self.fat))
        while c < limit:
            if self.fat[c] == 0:
                start = c
                while c < limit and self.fat[c] == 0:
                    c += 1
                runs.append((self.offset(start), (c - start) * self.cluster_bytes))
            else:
                c += 1
        return runs


def read_extents_time(path, extents, runs):
    """Median seconds to pread the extents (split into 4 MiB requests) into one buffer."""
    # Page-aligned, as dd's buffer is: the kernel copies into memory a few bytes past a page
    # (where bytearray's may lie) at two thirds of the speed.
    buffer = mmap.mmap(-1, READ_BYTES)
    view = memoryview(buffer)
    fd = os.open(path, os.O_RDONLY)
    times = []
    for _ in range(runs):
        start = time.perf_counter()
        for offset, length in extents:
            done = 0
            while done < length:
                n = min(READ_BYTES, length - done)
                os.preadv(fd, [view[:n]], offset + done)
                done += n
        times.append(time.perf_counter() - start)
    os.close(fd)
    return statistics.median(times), sum(length for _, length in extents)


def fmt(result):
    if result is None:
        return "did not finish"
    return f"{result[0]:7.3f} s {result[1] / 1024:8.1f} MiB"


class Run:
    """What every part of the benchmark shares: the tools, the images, the goals reached."""

    def __init__(self, args):
        self.args = args
        self.varnel = os.path.abspath(args.varnel)
        os.makedirs(args.dir, exist_ok=True)
        self.images = Images(args.dir)
        self.out = os.path.join(args.dir, "out")
        self.goals = []

    def clear_out(self):
        shutil.rmtree(self.out, ignore_errors=True)

    def settled(self):
        """Each recovery starts with nothing of the last one's left to write back."""
        self.clear_out()
        os.makedirs(self.out)
        os.sync()


def bench_listing(run):
    args, varnel = run.args, run.varnel
    print("== Listing (JSON), fls -r -d, TestDisk listing")
    listed = {}
    for name in ("files1k", "files10k", "card100k", "card100k-random", "card100k-typed",
                 "files1m", "photos"):
        if run.args.images and name not in run.args.images.split(","):
            continue
        path = run.images[name]
        warm(path)
        extents = Fat(path).metadata_extents()
        meta_s, meta_bytes = read_extents_time(path, extents, max(args.runs, 5))
        v = median_run([varnel, "list", "--format", "json", path], args.runs)
        peer_runs = 1 if name == "files1m" else args.runs
        with tempfile.TemporaryDirectory() as logs:
            td = median_run(["testdisk", "/log", "/cmd", path,
                             "partition_none,advanced,list,recursive"], peer_runs, cwd=logs,
                            timeout=args.fls_timeout)
        fls = median_run(["fls", "-r", "-d", path], peer_runs, timeout=args.fls_timeout)
        with tempfile.TemporaryFile() as listing:
            subprocess.run([varnel, "list", "--format", "json", path], stdout=listing,
                           stderr=subprocess.DEVNULL)
            listing.seek(0)
            records = sum(line.count(b'"index":') for line in listing)
        print(f"{name:9} metadata {meta_bytes / 1e6:6.1f} MB in {meta_s:.4f} s | varnel {fmt(v)}"
              f" | fls {fmt(fls)} | testdisk {fmt(td)} | {records} records")
        if name == "card100k":
            run.goals.append(("list / metadata read (<= 3)", v[0] / meta_s))
            if fls:
                run.goals.append(("list / fls time (<= 1/30 = 0.033)", v[0] / fls[0]))
                run.goals.append(("list / fls peak memory (<= 2)", v[1] / fls[1]))
            if td:
                run.goals.append(("list / testdisk time", v[0] / td[0]))
        listed[name] = v
        if name == "card100k-random" and fls:
            run.goals.append(("list / fls time, random contents (<= 1/30 = 0.033)", v[0] / fls[0]))
        if name == "card100k-typed" and "card100k-random" in listed:
            run.goals.append(("list random / list typed contents (<= 1.5)",
                              listed["card100k-random"][0] / v[0]))
        if name == "files1m":
            run.goals.append(("list peak bytes per record, 1M files (<= 300)",
                              v[1] * 1024 / max(records, 1)))


def bench_one_file(run):
    print("== One 1 GiB contiguous deleted file")
    path = run.images["big1g"]
    warm(path)
    first = Fat(path).offset(3)
    part = ["iflag=skip_bytes,count_bytes", f"skip={first}", f"count={1 << 30}", "status=none"]
    v, dd = paired_runs(
        [[run.varnel, "recover", "--all", "--to", os.path.join(run.out, "varnel"), path],
         ["dd", f"if={path}", f"of={os.path.join(run.out, 'dd.bin')}", "bs=1M"] + part],
        max(run.args.runs, 5), prepare=run.settled)
    null = median_run(["dd", f"if={path}", "of=/dev/null", "bs=1M"] + part, run.args.runs)
    print(f"varnel {fmt(v)} | dd into a file {fmt(dd)} | dd to /dev/null {fmt(null)}")
    run.goals.append(("1 GiB file: speed as a share of dd into a file (>= 0.9)", dd[0] / v[0]))


def bench_recover_all(run):
    print("== recover --all of card100k")
    path = run.images["card100k"]
    warm(path)
    v, tsk = paired_runs(
        [[run.varnel, "recover", "--all", "--to", os.path.join(run.out, "varnel"), path],
         ["tsk_recover", path, os.path.join(run.out, "tsk")]], run.args.runs,
        prepare=run.settled)
    print(f"varnel {fmt(v)} | tsk_recover {fmt(tsk)}")
    run.goals.append(("recover --all / tsk_recover time (<= 0.5)", v[0] / tsk[0]))
    run.clear_out()


def bench_complete_scan(run):
    print("== Complete scan of fat16scan")
    path = run.images["fat16scan"]
    runs = run.args.runs
    warm(path)
    fat = Fat(path)
    free_s, free_bytes = read_extents_time(path, fat.free_runs(), runs)
    area = fat.clusters * fat.cluster_bytes
    dd = median_run(["dd", f"if={path}", "of=/dev/null", "bs=4M",
                     "iflag=skip_bytes,count_bytes", f"skip={fat.data_offset}",
                     f"count={area}", "status=none"], runs)
    v = median_run([run.varnel, "list", "--complete", "--format", "json", path], runs)
    fls = median_run(["fls", "-r", "-d", path], runs)
    print(f"free runs {free_bytes / 1e6:.0f} MB read in {free_s:.3f} s | dd of the data area "
          f"{fmt(dd)} | varnel --complete {fmt(v)} | fls {fmt(fls)}")
    run.goals.append(("complete scan / read of the same free runs (<= 1.2)", v[0] / free_s))


PARTS = {"listing": bench_listing, "file": bench_one_file, "recover": bench_recover_all,
         "complete": bench_complete_scan}


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--varnel", default=os.path.join(HERE, "..", "build", "release", "src",
                                                         "varnel"))
    parser.add_argument("--dir", default="/tmp/varnel-bench-peers")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--fls-timeout", type=int, default=120)
    parser.add_argument("--parts", default=",".join(PARTS),
                        help="which parts to run, comma-separated: " + ", ".join(PARTS))
    parser.add_argument("--images", default="",
                        help="the listing's images to run, comma-separated (default: all)")
    parser.add_argument("--clean", action="store_true", help="remove the images at the end")
    args = parser.parse_args()
    run = Run(args)
    for part in args.parts.split(","):
        PARTS[part](run)
    print("== Goals")
    for text, value in run.goals:
        print(f"{text:60} {value:8.3f}")
    if args.clean:
        shutil.rmtree(args.dir, ignore_errors=True)


if __name__ == "__main__":
    main()
