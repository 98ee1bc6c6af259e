#!/usr/bin/env python3
"""exFAT recovery figures: Varnel beside The Sleuth Kit on volumes that a real driver deleted.

Each image is made by mkfs.exfat on a loop device (512- and 4096-byte logical sectors), its
files written and deleted through the FUSE exFAT driver (exfat-fuse), which clears the FAT
chain of a fragmented file when it deletes it. Scenarios:
  contiguous   files of many sizes written one after another, then deleted
  fragmented   files written in turns, 8 KiB at a time, so that their clusters interleave
  tree         a directory tree three levels deep, deleted with rm -r
  names        long names in many scripts, up to 255 UTF-16 units
  moves        files moved into another directory under longer names, then deleted: the
               driver leaves the old set and the new one, one file under two names

Per image, side by side: deleted files written; files `fls -r -d` lists; of the files
written, how many `icat` gives back byte-identical; files `varnel list` lists; files `varnel recover --all`
writes byte-identical (compared with the bytes written); fragmented files whose chain the
delete cleared (told by istat before the delete) that Varnel rates "good", which must be 0;
and files Varnel rates "good" whose bytes are not the ones written, which must be 0 too.

Needs root, /dev/fuse, losetup, exfatprogs, exfat-fuse and The Sleuth Kit.

  bench/exfat_figures.py --varnel build/debug/src/varnel [--keep DIR]
"""

import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

IMAGE_BYTES = 48 << 20


def run(argv, **kw):
    return subprocess.run(argv, check=True, capture_output=True, **kw)


class Volume:
    """An image on a loop device, formatted once, mounted through exfat-fuse on demand."""

    def __init__(self, image, sector, mount):
        self.image, self.mount = image, mount
        with open(image, "wb") as f:
            f.truncate(IMAGE_BYTES)
        self.loop = run(["losetup", "-f", "--show", "-b", str(sector), image]).stdout.decode().strip()
        run(["mkfs.exfat", "-L", "FIGURES", self.loop])
        os.makedirs(mount, exist_ok=True)

    def __enter__(self):
        run(["mount.exfat-fuse", self.loop, self.mount])
        return self

    def __exit__(self, *exc):
        run(["umount", self.mount])

    def close(self):
        run(["losetup", "-d", self.loop])


def data(seed, size):
    return random.Random(seed).randbytes(size)


def write(volume, written, path, content):
    full = os.path.join(volume.mount, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(content)
    written[path] = content


def contiguous(volume, written):
    for k in range(24):
        write(volume, written, f"file {k:02}.bin", data(k, 500 + k * k * 997))
    return [], {}


def fragmented(volume, written):
    names = []
    for pair in range(4):
        a, b = f"turns {pair} a.bin", f"turns {pair} b.bin"
        contents = {a: data(100 + 2 * pair, 16 * 8192), b: data(101 + 2 * pair, 12 * 8192 + 77)}
        files = {n: open(os.path.join(volume.mount, n), "wb") for n in contents}
        for offset in range(0, 16 * 8192, 8192):
            for n, f in files.items():
                f.write(contents[n][offset:offset + 8192])
                f.flush()
        for n, f in files.items():
            f.close()
            written[n] = contents[n]
        names += [a, b]
    write(volume, written, "between.bin", data(200, 30000))
    return names, {}


def tree(volume, written):
    for d, day in enumerate(["Day 1", "Day 2", "Day 3"]):
        for k in range(6):
            write(volume, written, f"Trip/{day}/photo {k}.jpg", data(300 + 10 * d + k, 20000 + 3001 * k))
        write(volume, written, f"Trip/{day}/raw/scan.tif", data(400 + d, 70000))
    write(volume, written, "Trip/notes.txt", data(500, 1234))
    return [], {}


def names(volume, written):
    stems = ["Grüße aus Köln – äöü ÄÖÜ ß", "東京の夜景と富士山の写真", "Москва зимой, Красная площадь",
             "Ελλάδα καλοκαίρι στη θάλασσα", "שלום עולם", "नमस्ते दुनिया", "🎉 party 🎂 birthday 🎈"]
    for k, stem in enumerate(stems):
        write(volume, written, f"{stem} {k}.bin", data(600 + k, 9000 + 500 * k))
    longest = ("Ein sehr langer Dateiname " * 10)[:251] + ".bin"
    write(volume, written, longest, data(700, 5000))
    return [], {}


def moves(volume, written):
    aliases = {}
    os.makedirs(os.path.join(volume.mount, "Kept"))
    for k in range(10):
        write(volume, written, f"draft {k}.bin", data(800 + k, 7000 + 900 * k))
    for k in range(10):
        old, new = f"draft {k}.bin", f"Kept/final version of the document, number {k}.bin"
        os.rename(os.path.join(volume.mount, old), os.path.join(volume.mount, new))
        written[new] = written.pop(old)
        aliases[old] = new
    return [], aliases


def fragments(image, inode):
    """Whether the live file `inode` lies in more than one run of clusters (istat's sectors)."""
    out = run(["istat", image, str(inode)]).stdout.decode()
    sectors = [int(s) for s in re.findall(r"\b\d+\b", out.split("Sectors:")[-1])]
    return any(b != a + 1 for a, b in zip(sectors, sectors[1:]))


def live_inodes(image):
    found = {}
    for line in run(["fls", "-r", "-p", image]).stdout.decode().splitlines():
        m = re.match(r"^r/r (\d+):\t(.*)$", line)
        if m:
            found[m.group(2)] = int(m.group(1))
    return found


def tsk_figures(image, written, aliases):
    listed, identical = 0, set()
    for line in run(["fls", "-r", "-d", "-p", image]).stdout.decode().splitlines():
        m = re.match(r"^r/r \* (\d+)(?:\(realloc\))?:\t(.*)$", line)
        if not m:
            continue
        listed += 1
        path = aliases.get(m.group(2), m.group(2))
        if path in written and run(["icat", image, m.group(1)]).stdout == written[path]:
            identical.add(path)
    return listed, len(identical)


def varnel_figures(varnel, image, written, aliases, lost_chains, scratch):
    listing = json.loads(run([varnel, "list", "--format", "json", image]).stdout)
    files = [r for r in listing if r["kind"] == "file"]
    to, report = os.path.join(scratch, "out"), os.path.join(scratch, "report.json")
    shutil.rmtree(to, ignore_errors=True)
    subprocess.run([varnel, "recover", "--all", "--to", to, "--report", report, image],
                   capture_output=True)
    with open(report) as f:
        done = json.load(f)["files"]
    identical, good_lost, good_wrong = set(), 0, 0
    for r in done:
        path = r["source"].lstrip("/")
        path = aliases.get(path, path)
        same = False
        if r.get("written") and os.path.exists(r["written"]):
            with open(r["written"], "rb") as f:
                same = path in written and f.read() == written[path]
        if same:
            identical.add(path)
        if r["rating"] == "good":
            good_lost += path in lost_chains
            good_wrong += not same
    return len(files), len(identical), good_lost, good_wrong


def figures(varnel, scenario, sector, scratch):
    image = os.path.join(scratch, f"{scenario.__name__}-{sector}.img")
    volume = Volume(image, sector, os.path.join(scratch, "mnt"))
    written = {}
    try:
        with volume:
            interleaved, aliases = scenario(volume, written)
        inodes = live_inodes(image)
        lost_chains = {n for n in interleaved if fragments(image, inodes[n])}
        with volume:
            for path in list(written):
                if "/" not in path:
                    os.remove(os.path.join(volume.mount, path))
            for top in {p.split("/")[0] for p in written if "/" in p}:
                shutil.rmtree(os.path.join(volume.mount, top))
    finally:
        volume.close()
    tsk_listed, tsk_identical = tsk_figures(image, written, aliases)
    v_listed, v_identical, good_lost, good_wrong = varnel_figures(
        varnel, image, written, aliases, lost_chains, scratch)
    return [f"{scenario.__name__}, {sector} B", len(written), tsk_listed, tsk_identical, v_listed,
            v_identical, f"{good_lost} of {len(lost_chains)}", good_wrong]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--varnel", default="build/release/src/varnel")
    parser.add_argument("--keep", help="make the images here and keep them")
    args = parser.parse_args()
    varnel = os.path.abspath(args.varnel)
    scratch = args.keep or tempfile.mkdtemp(prefix="exfat-figures-")
    os.makedirs(scratch, exist_ok=True)
    header = ["image", "deleted", "fls -r -d lists", "icat identical", "varnel lists",
              "varnel identical", "lost chains good", "good but wrong"]
    rows = [figures(varnel, s, sector, scratch)
            for sector in (512, 4096) for s in (contiguous, fragmented, tree, names, moves)]
    print("| " + " | ".join(header) + " |")
    print("|" + "---|" * len(header))
    for row in rows:
        print("| " + " | ".join(str(c) for c in row) + " |")
    if not args.keep:
        shutil.rmtree(scratch, ignore_errors=True)
    return 0 if all(r[6].startswith("0 ") and r[7] == 0 for r in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
