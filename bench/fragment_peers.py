#!/usr/bin/env python3
"""Fragmented deleted files side by side with PhotoRec and The Sleuth Kit, scored by SHA-256.

Cards on which files were written into the gaps that deleted files left, so that the later
file lies in pieces around others, then everything deleted:

  - fat32-gaps:     FAT32 (4 KiB clusters) written by mtools, its next-free hint set back to the
                    start before each new file (as a driver without the hint fills gaps): photos
                    around deleted photos, a movie in 4 pieces around 3 deleted photos, bytes in
                    3 pieces around a live file and a deleted one, a photo in 2 pieces around
                    bytes whose entry is wiped (as if a later file had taken its slot);
  - exfat-camera:   exFAT through exfat-fuse (chains cleared on delete): a movie in 4 pieces
                    around 3 deleted photos and photos in 2 pieces around other deleted photos;
  - exfat-pairs:    exFAT through exfat-fuse, pairs of photos written at the same time, 32 KiB
                    at a time in turn (each file in many pieces, interleaved);
  - fat32-camera:   1 GiB FAT32 (mtools, hint set back as above): 40 rounds of a photo written
                    around another deleted one, all deleted;
  - fat32-movies:   FAT32 (4 KiB clusters, mtools, hint set back as above): ffmpeg's H.264 clips
                    with sound, MP4 and QuickTime, the index ("moov") before the media data and
                    after it, each in 2 or 3 pieces around a deleted photo, around a photo whose
                    entry is then wiped, or around bytes whose entry is wiped;
  - exfat-movies:   the same clips through exfat-fuse, each around a deleted photo or a live file.

"scan/dd": `varnel list --complete` against dd of exactly the free clusters (4 MiB requests),
warm (min of 3, after one read of the card) and cold (the image's pages dropped).

"fragmented": deleted files whose bytes do not lie in one run on the card. For each tool, how
many of them it writes byte for byte; "photorec only": those PhotoRec writes whole and Varnel
does not (must be 0); for Varnel also how many files it rates good whose bytes are not the
file's ("wrong good", must be 0). Varnel runs `recover --all --complete`; PhotoRec
`/cmd IMG partition_none,options,paranoid,fileopt,everything,enable,freespace,search`;
`tsk_recover IMG DIR` (deleted files from their start). The movies are ISO media laid out box
by box (ftyp, mdat, moov last) on the first cards, ffmpeg's clips on the movie cards, the
photos ImageMagick JPEGs.

  bench/fragment_peers.py --varnel build/release/src/varnel
"""

import argparse
import hashlib
import json
import mmap
import os
import random
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from complete_scan import dd_runs, drop_cache, free_runs  # noqa: E402
from exfat_mount import exfat_mounted  # noqa: E402

ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def run(argv, **kw):
    return subprocess.run(argv, check=True, env=ENV, **kw)


def sha(data):
    return hashlib.sha256(data).hexdigest()


def photo(path, seed, w, h):
    run(["convert", "-seed", str(seed), "-size", f"{w}x{h}", "plasma:fractal", "-quality", "90",
         path])
    with open(path, "rb") as f:
        return f.read()


def clip(path, seed, index_first, mov):
    """An H.264 clip with AAC sound (10 s, 320x240, about 150 KB)."""
    argv = ["ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            f"testsrc=size=320x240:rate=15:decimals={seed % 3}", "-f", "lavfi", "-i",
            f"sine=frequency={300 + 40 * seed}:sample_rate=16000", "-t", "10", "-c:v", "libx264",
            "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p", "-c:a", "aac", "-b:a", "24k"]
    if index_first:
        argv += ["-movflags", "+faststart"]
    if mov:
        argv += ["-f", "mov"]
    run(argv + [path])
    with open(path, "rb") as f:
        return f.read()


def box(kind, body):
    return struct.pack(">I", 8 + len(body)) + kind + body


def movie(seed, size):
    rng = random.Random(seed)
    ftyp = box(b"ftyp", b"isom\0\0\2\0isommp41")
    mdat = box(b"mdat", rng.randbytes(size))
    moov = box(b"moov", box(b"mvhd", bytes(100)))
    return ftyp + mdat + moov


class Samples:
    """The files of one card, by name; made on first use, kept in `d`."""

    def __init__(self, d):
        self.d = d
        os.makedirs(d, exist_ok=True)
        self.n = 0

    def photo(self, w, h):
        self.n += 1
        path = f"{self.d}/p{self.n}.jpg"
        return path, photo(path, self.n, w, h)

    def clip(self, index_first, mov):
        self.n += 1
        path = f"{self.d}/c{self.n}.{'mov' if mov else 'mp4'}"
        return path, clip(path, self.n, index_first, mov)

    def data(self, name, data):
        path = f"{self.d}/{name}"
        with open(path, "wb") as f:
            f.write(data)
        return path, data


# A card is written by a script of steps: ("write", name, (path, bytes)), ("delete", name),
# ("gapfill",) before a file that must fill the gaps. Returns the files deleted at the end.
def camera_script(s):
    steps, kept = [], []
    gaps = [s.photo(160 + 40 * i, 120 + 30 * i) for i in range(3)]
    around = [s.photo(240 + 20 * i, 180 + 15 * i) for i in range(3)]
    for i in range(3):
        steps += [("write", f"GAP{i}.JPG", gaps[i]), ("write", f"PHOTO{i}.JPG", around[i])]
    steps += [("delete", f"GAP{i}.JPG") for i in range(3)]
    clip = s.data("clip.mp4", movie(1, sum(len(g[1]) for g in gaps) + 200000))
    steps += [("gapfill",), ("write", "CLIP.MP4", clip)]
    for i in range(4):
        gap, mid = s.photo(120 + 10 * i, 90 + 8 * i), s.photo(300 + 30 * i, 200 + 20 * i)
        big = s.photo(500 + 40 * i, 380 + 30 * i)
        steps += [("write", f"G{i}.JPG", gap), ("write", f"MID{i}.JPG", mid),
                  ("delete", f"G{i}.JPG"), ("gapfill",), ("write", f"BIG{i}.JPG", big)]
        kept += [f"MID{i}.JPG", f"BIG{i}.JPG"]
    kept += ["CLIP.MP4"] + [f"PHOTO{i}.JPG" for i in range(3)]
    return steps, kept


def fat_extra_script(s):
    """Bytes in 3 pieces around a live file and a deleted one; a photo in 2 pieces around bytes
    whose entry is then wiped (as if a later file took its slot)."""
    steps = [("write", "GAPA.BIN", s.data("gapa.bin", random.Random(1).randbytes(20000))),
             ("write", "LIVE.TXT", s.data("live.txt", random.Random(2).randbytes(9000))),
             ("write", "GAPB.BIN", s.data("gapb.bin", random.Random(3).randbytes(20000))),
             ("write", "X.BIN", s.data("x.bin", random.Random(4).randbytes(30000))),
             ("delete", "GAPA.BIN"), ("delete", "GAPB.BIN"), ("gapfill",),
             ("write", "T.BIN", s.data("t.bin", random.Random(5).randbytes(90000))),
             ("write", "GAPC.BIN", s.data("gapc.bin", random.Random(6).randbytes(40000))),
             ("write", "NOENTRY.BIN", s.data("noentry.bin", random.Random(7).randbytes(50000))),
             ("delete", "GAPC.BIN"), ("gapfill",),
             ("write", "AROUND.JPG", s.photo(700, 500))]
    return steps, ["X.BIN", "T.BIN", "NOENTRY.BIN", "AROUND.JPG"]


def wipe_entry(image, short_name_tail):
    """Zeroes the deleted 8.3 entry whose name (after its first byte) is `short_name_tail`."""
    with open(image, "r+b") as f, mmap.mmap(f.fileno(), 0) as m:
        at = m.find(short_name_tail)
        m[at - 1:at + 31] = bytes(32)


def fsinfo_hint_to_start(image):
    with open(image, "r+b") as f:
        f.seek(512 + 492)
        f.write(struct.pack("<I", 2))


def card_fat32(image, s):
    run(["truncate", "-s", "0", image])
    run(["truncate", "-s", "512M", image])
    run(["mkfs.fat", "-F", "32", "-s", "8", image], stdout=subprocess.DEVNULL)
    steps, kept = camera_script(s)
    extra, more = fat_extra_script(s)
    files = {}
    for step in steps + extra:
        if step[0] == "write":
            run(["mcopy", "-i", image, step[2][0], "::" + step[1]])
            files[step[1]] = step[2][1]
        elif step[0] == "delete":
            run(["mdel", "-i", image, "::" + step[1]])
        else:
            fsinfo_hint_to_start(image)
    for name in kept + more:
        run(["mdel", "-i", image, "::" + name])
    wipe_entry(image, b"OENTRY BIN")
    return [files[n] for n in kept + more]


def card_fat32_camera(image, s, rounds=40):
    """A 1 GiB camera card: round after round a photo written around another deleted one."""
    run(["truncate", "-s", "0", image])
    run(["truncate", "-s", "1G", image])
    run(["mkfs.fat", "-F", "32", "-s", "8", image], stdout=subprocess.DEVNULL)
    deleted = []
    for i in range(rounds):
        gap, mid = s.photo(200 + 7 * i, 150 + 5 * i), s.photo(640 + 9 * i, 480 + 7 * i)
        big = s.photo(1200 + 11 * i, 900 + 8 * i)
        run(["mcopy", "-i", image, gap[0], f"::G{i}.JPG"])
        run(["mcopy", "-i", image, mid[0], f"::M{i}.JPG"])
        run(["mdel", "-i", image, f"::G{i}.JPG"])
        fsinfo_hint_to_start(image)
        run(["mcopy", "-i", image, big[0], f"::B{i}.JPG"])
        deleted += [mid[1], big[1]]
    run(["mdel", "-i", image] + [f"::{k}{i}.JPG" for i in range(rounds) for k in "MB"])
    return deleted


def play_through_exfat(image, steps, kept):
    """Writes and deletes as the steps say through the exFAT driver, then deletes the files
    kept; answers the bytes of those, in their order."""
    files = {}
    with exfat_mounted(image) as mnt:
        for step in steps:
            if step[0] == "write":
                shutil.copy(step[2][0], f"{mnt}/{step[1]}")
                files[step[1]] = step[2][1]
            elif step[0] == "delete":
                os.remove(f"{mnt}/{step[1]}")
            os.sync()
        for name in kept:
            os.remove(f"{mnt}/{name}")
    return [files[n] for n in kept]


def card_exfat(image, s):
    if os.geteuid() != 0 or shutil.which("mount.exfat-fuse") is None:
        return None
    run(["truncate", "-s", "0", image])
    run(["truncate", "-s", "256M", image])
    run(["mkfs.exfat", image], stdout=subprocess.DEVNULL)
    return play_through_exfat(image, *camera_script(s))


def card_pairs(image, s, pairs=8):
    if os.geteuid() != 0 or shutil.which("mount.exfat-fuse") is None:
        return None
    run(["truncate", "-s", "0", image])
    run(["truncate", "-s", "256M", image])
    run(["mkfs.exfat", image], stdout=subprocess.DEVNULL)
    files = []
    with exfat_mounted(image) as mnt:
        for i in range(pairs):
            a = s.photo(400 + 20 * i, 300 + 10 * i)[1]
            b = s.photo(380 + 20 * i, 290 + 10 * i)[1]
            with open(f"{mnt}/A{i}.JPG", "wb") as fa, open(f"{mnt}/B{i}.JPG", "wb") as fb:
                chunk = 32768
                for at in range(0, max(len(a), len(b)), chunk):
                    fa.write(a[at:at + chunk])
                    fa.flush()
                    fb.write(b[at:at + chunk])
                    fb.flush()
            files += [a, b]
        os.sync()
        for i in range(pairs):
            os.remove(f"{mnt}/A{i}.JPG")
            os.remove(f"{mnt}/B{i}.JPG")
    return files


def movie_script(s, wiped):
    """Each clip kind in pieces around what lies in its gaps: ("entry") deleted photos,
    ("photo") photos whose entries are wiped afterwards, ("bytes") random bytes whose entries
    are wiped, ("live") live files."""
    steps, later, kept, n = [], [], [], 0
    kinds = [(first, mov) for first in (True, False) for mov in (False, True)]
    gaps = ["entry", "photo", "bytes"] if wiped else ["entry", "live"]
    for gap in gaps:
        for first, mov in kinds:
            for pieces in (2, 3):
                n += 1
                names = []
                for k in range(pieces - 1):
                    g = f"G{n}X{k}.BIN"
                    steps += [("write", g, s.data(g.lower(), random.Random(n * 7 + k).randbytes(
                        20000 + 3000 * k)))]
                    mid = f"M{n}X{k}." + ("BIN" if gap == "bytes" else "JPG")
                    steps += [("write", mid, s.data(mid.lower(), random.Random(n).randbytes(9000))
                               if gap == "bytes" else s.photo(200 + 10 * n, 150 + 5 * k))]
                    names.append(mid)
                    steps += [("delete", g)]
                movie = f"V{n}." + ("MOV" if mov else "MP4")
                steps += [("gapfill",), ("write", movie, s.clip(first, mov))]
                kept.append(movie)
                # Deleted at the end: freed earlier, the next movie would fill them first.
                if gap != "live":
                    later += [("delete", m) for m in names]
                if gap in ("photo", "bytes"):
                    later += [("wipe", m) for m in names]
    return steps + later, kept


def short_tail(name):
    """The 8.3 entry's name after its first byte."""
    base, ext = name.split(".")
    return (base.ljust(8) + ext.ljust(3))[1:].encode()


def card_fat32_movies(image, s):
    run(["truncate", "-s", "0", image])
    run(["truncate", "-s", "512M", image])
    run(["mkfs.fat", "-F", "32", "-s", "8", image], stdout=subprocess.DEVNULL)
    steps, kept = movie_script(s, wiped=True)
    files, wipes = {}, []
    for step in steps:
        if step[0] == "write":
            run(["mcopy", "-i", image, step[2][0], "::" + step[1]])
            files[step[1]] = step[2][1]
        elif step[0] == "delete":
            run(["mdel", "-i", image, "::" + step[1]])
        elif step[0] == "wipe":
            wipes.append(step[1])
        else:
            fsinfo_hint_to_start(image)
    run(["mdel", "-i", image] + ["::" + n for n in kept])
    for name in wipes:
        wipe_entry(image, short_tail(name))
    return [files[n] for n in kept]


def card_exfat_movies(image, s):
    if os.geteuid() != 0 or shutil.which("mount.exfat-fuse") is None:
        return None
    run(["truncate", "-s", "0", image])
    run(["truncate", "-s", "256M", image])
    run(["mkfs.exfat", image], stdout=subprocess.DEVNULL)
    return play_through_exfat(image, *movie_script(s, wiped=False))


def fragmented(image, files):
    with open(image, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
        return [b for b in files if m.find(b) < 0]


def outputs(d):
    for root, _, names in os.walk(d):
        for n in names:
            if not n.endswith(".json") and not n.endswith(".log") and not n.startswith("report"):
                with open(os.path.join(root, n), "rb") as f:
                    yield f.read()


def whole(out_dir, wanted):
    """The wanted files written byte for byte, by their SHA-256."""
    got = {sha(b) for b in outputs(out_dir)}
    return {sha(b) for b in wanted if sha(b) in got}


def fresh(d):
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    return d


def timed(argv, cwd=None):
    start = time.monotonic()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   stdin=subprocess.DEVNULL, cwd=cwd)
    return time.monotonic() - start


def varnel_wrong_good(report, files):
    """Files rated good whose bytes are no file written to the card."""
    ever = {sha(b) for b in files}
    with open(report) as f:
        rows = json.load(f)["files"]
    return sum(1 for r in rows if r.get("rating") == "good" and r.get("sha256") not in ever)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--varnel", default="build/release/src/varnel")
    parser.add_argument("--dir", default="/tmp/varnel-bench-fragments")
    parser.add_argument("--cards", help="only these cards, by name, comma-separated")
    args = parser.parse_args()
    varnel = os.path.abspath(args.varnel)
    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    cards = [("fat32-gaps", card_fat32), ("exfat-camera", card_exfat), ("exfat-pairs", card_pairs),
             ("fat32-camera", card_fat32_camera), ("fat32-movies", card_fat32_movies),
             ("exfat-movies", card_exfat_movies)]
    print("card           deleted  fragmented  varnel whole  photorec whole  tsk whole  "
          "photorec only  varnel wrong good  varnel s  photorec s  "
          "scan/dd warm  scan/dd cold")
    for name, make in cards:
        if args.cards and name not in args.cards.split(","):
            continue
        image = os.path.abspath(f"{args.dir}/{name}.img")
        s = Samples(f"{args.dir}/{name}.samples")
        deleted = make(image, s)
        if deleted is None:
            print(f"{name:14} skipped (needs root and exfat-fuse)")
            continue
        # Every file ever written: the gap files too, whose bytes others overwrote.
        written = [open(os.path.join(s.d, n), "rb").read() for n in os.listdir(s.d)]
        frag = fragmented(image, deleted)
        vout = fresh(f"{args.dir}/{name}.varnel")
        report = f"{args.dir}/{name}.varnel.json"
        vt = timed([varnel, "-q", "recover", "--all", "--complete", image, "--to", vout,
                    "--report", report])
        pout = fresh(f"{args.dir}/{name}.photorec")
        pt = timed(["photorec", "/log", "/d", f"{pout}/out", "/cmd", image,
                    "partition_none,options,paranoid,fileopt,everything,enable,freespace,search"],
                   cwd=pout)
        tout = fresh(f"{args.dir}/{name}.tsk")
        subprocess.run(["tsk_recover", image, tout], check=False, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        v, p, t = whole(vout, frag), whole(pout, frag), whole(tout, frag)
        warm, cold = scan_against_dd(varnel, image)
        print(f"{name:14} {len(deleted):7}  {len(frag):10}  {len(v):12}  {len(p):14}  {len(t):9}  "
              f"{len(p - v):13}  {varnel_wrong_good(report, written):17}  {vt:8.2f}  {pt:10.2f}  "
              f"{warm:12.2f}  {cold:12.2f}")


def scan_against_dd(varnel, image):
    """The complete scan's time over dd's of the free clusters, warm (min of 3) and cold."""
    runs = free_runs(image)
    scan = [varnel, "-q", "list", "--complete", image]
    subprocess.run(["cat", image], stdout=subprocess.DEVNULL, check=True)
    warm = min(timed(scan) for _ in range(3)) / max(min(dd_runs(image, runs) for _ in range(3)),
                                                   1e-3)
    drop_cache(image)
    cold_scan = timed(scan)
    drop_cache(image)
    return warm, cold_scan / max(dd_runs(image, runs), 1e-3)


if __name__ == "__main__":
    main()
