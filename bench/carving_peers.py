#!/usr/bin/env python3
"""Carving side by side with PhotoRec: files whose entries are gone, scored by SHA-256.

Real files of the formats cards and offices hold (ImageMagick photos with EXIF and thumbnails
from exiftool, PNG, GIF, BMP, TIFF, Ghostscript PDFs with an incremental update, ZIP and DOCX,
MP4s laid out with their index last, MP3s from lame, FLAC, OLE2 documents from gsf, gzip, RAR
4 and 5 archives laid out block by block) are written to cards over old random data, then their
entries are lost:

  - fat32-newroot:  FAT32, 4 KiB clusters, formatted again with the same geometry;
  - fat16-reused:   FAT16, 8 KiB clusters, all deleted, then new files written (directory
                    slots and some clusters reused);
  - fat32-resized:  FAT32 written with 8 KiB clusters, formatted again with 4 KiB ones;
  - fat16-8k-4k:    FAT16 with folders (DCIM/100CANON, DCIM/101CANON, Docs) written after
                    other data with 8 KiB clusters, formatted again with 4 KiB ones: the old
                    tree comes back under the old geometry, with its names;
  - fat16-4k-8k:    the same the other way round (half the old clusters begin inside a new
                    one);
  - exfat-newroot:  exFAT through exfat-fuse (DCIM), formatted again;
  - exfat-32k-4k, exfat-4k-32k: the same, formatted again with another cluster size (exFAT
                    keeps no "." entries that would tell the old geometry);
  - fat16-root:     1 GiB FAT16, every file in the root region (10 copies of each), which a
                    new format wipes whole: only their contents are left;
  - noise:          FAT32 whose free space holds only random and gzip-compressed bytes
                    (nothing may be carved from it).

For each card: `varnel recover --all --complete` and `photorec /cmd IMG partition_none,
options,paranoid,fileopt,everything,enable,freespace,search`; the files each writes that are
byte-identical to a file once written ('named': of those, how many under the name they were
written under), those that are no such file, and the time of each
against dd of the card's free clusters (warm: every run after one untimed read of the card);
`varnel list --complete` is the scan alone, recover adds writing the files. tsk_recover -e
(every file TSK's entries name, deleted ones and orphans included) is scored the same way.

  bench/carving_peers.py --varnel build/release/src/varnel
"""

import argparse
import collections
import gzip
import math
import hashlib
import mmap
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from complete_scan import dd_runs, free_runs  # noqa: E402
from exfat_mount import exfat_mounted  # noqa: E402

ENV = dict(os.environ, MTOOLS_SKIP_CHECK="1")


def run(argv, **kw):
    return subprocess.run(argv, check=True, env=ENV, **kw)


def make_samples(d, count):
    """count files of each kind in d; returns their paths."""
    os.makedirs(d, exist_ok=True)
    rng = random.Random(22)
    paths = []
    for i in range(count):
        w, h = 400 + 97 * i, 300 + 61 * i
        photo = f"{d}/IMG_{i:04}.jpg"
        run(["convert", "-seed", str(i), "-size", f"{w}x{h}", "plasma:fractal", "-quality", "92",
             photo])
        thumb = f"{d}/thumb.jpg"
        run(["convert", "-seed", str(i), "-size", "160x120", "plasma:fractal", thumb])
        run(["exiftool", "-q", "-overwrite_original", f"-ThumbnailImage<={thumb}",
             "-Make=Canon", "-Model=Canon EOS 80D",
             f"-DateTimeOriginal=2024:08:{1 + i % 28:02} 15:49:{i % 60:02}", photo])
        os.remove(thumb)
        paths.append(photo)
        for ext in ("png", "gif", "bmp", "tif"):
            p = f"{d}/pic_{i:04}.{ext}"
            run(["convert", "-seed", str(100 + i), "-size", f"{w // 2}x{h // 2}",
                 "plasma:fractal", p])
            paths.append(p)
        pdf = f"{d}/letter_{i:04}.pdf"
        run(["gs", "-q", "-sDEVICE=pdfwrite", "-o", pdf, "-c",
             f"/Helvetica findfont 20 scalefont setfont 72 720 moveto (Letter {i}) show showpage"])
        with open(pdf, "ab") as f:
            f.write(b"9 0 obj\n<< /Producer (update) >>\nendobj\nxref\n9 1\n0000000000 00000 n "
                    b"\ntrailer\n<< /Size 10 >>\nstartxref\n0\n%%EOF\n")
        paths.append(pdf)
        work = f"{d}/doc"
        os.makedirs(f"{work}/word", exist_ok=True)
        with open(f"{work}/[Content_Types].xml", "wb") as f:
            f.write(b"<Types/>" * 40)
        with open(f"{work}/word/document.xml", "wb") as f:
            f.write(rng.randbytes(5000 + 3000 * i))
        run(["zip", "-q", "-X", "-r", os.path.abspath(f"{d}/report_{i:04}.docx"), "."], cwd=work)
        shutil.rmtree(work)
        paths.append(f"{d}/report_{i:04}.docx")
        movie = f"{d}/MOV_{i:04}.mp4"
        with open(movie, "wb") as f:
            f.write(box(b"ftyp", b"isom\0\0\2\0isommp41"))
            f.write(box(b"mdat", rng.randbytes(200000 + 50000 * i)))
            f.write(box(b"moov", box(b"mvhd", bytes(100))))
        paths.append(movie)
        wav = f"{d}/tone.wav"
        with open(wav, "wb") as f:
            f.write(tone_wav(i))
        song = f"{d}/song_{i:04}.mp3"
        run(["lame", "--quiet", "-b", "128", "--tt", f"Song {i}", "--add-id3v2", wav, song])
        paths.append(song)
        run(["flac", "--silent", "-f", wav, "-o", f"{d}/song_{i:04}.flac"])
        paths.append(f"{d}/song_{i:04}.flac")
        os.remove(wav)
        ole = f"{d}/ole"
        os.makedirs(ole, exist_ok=True)
        for stream, size in (("WordDocument", 20000 + 4000 * i), ("1Table", 3000)):
            with open(f"{ole}/{stream}", "wb") as f:
                f.write(rng.randbytes(size))
        run(["gsf", "createole", os.path.abspath(f"{d}/memo_{i:04}.doc"), "WordDocument",
             "1Table"], cwd=ole, stdout=subprocess.DEVNULL)
        shutil.rmtree(ole)
        paths.append(f"{d}/memo_{i:04}.doc")
        with open(f"{d}/notes_{i:04}.txt.gz", "wb") as f:
            text = b"".join(b"line %d of notes %d\n" % (k, i) for k in range(4000 + 500 * i))
            f.write(gzip.compress(text, mtime=0))
        paths.append(f"{d}/notes_{i:04}.txt.gz")
        for version in (4, 5):
            archive = f"{d}/backup{version}_{i:04}.rar"
            with open(archive, "wb") as f:
                f.write(rar_archive(version, [("a.bin", rng.randbytes(8000 + 1000 * i)),
                                              ("b.txt", b"notes " * (500 + i))]))
            paths.append(archive)
    return paths


def tone_wav(i):
    frames = b"".join(struct.pack("<hh", int(8000 * math.sin(k * (0.05 + i / 100))),
                                  int(8000 * math.sin(k * 0.031))) for k in range(44100))
    return (b"RIFF" + struct.pack("<I", 36 + len(frames)) + b"WAVEfmt " +
            struct.pack("<IHHIIHH", 16, 1, 2, 44100, 44100 * 4, 4, 16) + b"data" +
            struct.pack("<I", len(frames)) + frames)


def vint(v):
    out = b""
    while True:
        out += bytes([(v & 0x7F) | (0x80 if v > 0x7F else 0)])
        v >>= 7
        if v == 0:
            return out


def rar_archive(version, files):
    """A RAR archive storing `files` uncompressed, laid out as the format describes (no free
    tool writes RAR; libarchive reads these)."""
    if version == 4:
        def block(kind, flags, body):
            head = struct.pack("<BHH", kind, flags, 7 + len(body)) + body
            return struct.pack("<H", zlib.crc32(head) & 0xFFFF) + head
        out = b"Rar!\x1a\x07\x00" + block(0x73, 0, bytes(6))
        for name, data in files:
            body = struct.pack("<IIBIIBBHI", len(data), len(data), 3, zlib.crc32(data),
                               0x5A212000, 20, 0x30, len(name), 0x81A4) + name.encode()
            out += block(0x74, 0x8000, body) + data
        return out + block(0x7B, 0x4000, b"")

    def block5(fields):
        sized = vint(len(fields)) + fields
        return struct.pack("<I", zlib.crc32(sized)) + sized
    out = b"Rar!\x1a\x07\x01\x00" + block5(vint(1) + vint(0) + vint(0))
    for name, data in files:
        out += block5(vint(2) + vint(2) + vint(len(data)) + vint(4) + vint(len(data)) +
                      vint(0o644) + struct.pack("<I", zlib.crc32(data)) + vint(0) + vint(1) +
                      vint(len(name)) + name.encode()) + data
    return out + block5(vint(5) + vint(0) + vint(0))


def box(kind, body):
    return (8 + len(body)).to_bytes(4, "big") + kind + body


def old_data(path, mib, seed):
    rng = random.Random(seed)
    with open(path, "wb") as f:
        for _ in range(mib):
            f.write(rng.randbytes(1 << 20))


def copy_in(image, files, folder):
    run(["mmd", "-i", image, f"::/{folder}"])
    for p in files:
        run(["mcopy", "-i", image, p, f"::/{folder}/{os.path.basename(p)}"])


def card_fat(path, bits, cluster_sectors, again_sectors, samples, reuse=False):
    old_data(path, 1024 if bits == 32 else 256, bits)  # FAT32 needs 65,525 clusters
    run(["mkfs.fat", "-F", str(bits), "-s", str(cluster_sectors), path], stdout=subprocess.DEVNULL)
    copy_in(path, samples, "DCIM")
    if reuse:
        run(["mdeltree", "-i", path, "::/DCIM"])
        copy_in(path, samples[: len(samples) // 5], "NEW")
        return samples[len(samples) // 5:], samples  # the rest is what the card lost
    run(["mkfs.fat", "-F", str(bits), "-s", str(again_sectors), path], stdout=subprocess.DEVNULL)
    return samples, samples


def card_tree_resized(path, before, after, samples):
    """Folders written after 3 MB of other data (the new FAT of another size overwrites the
    first clusters), formatted again with another cluster size."""
    old_data(path, 256, before)
    run(["mkfs.fat", "-F", "16", "-s", str(before), path], stdout=subprocess.DEVNULL)
    filler = f"{path}.filler"
    old_data(filler, 3, 5)
    run(["mcopy", "-i", path, filler, "::/FILLER.BIN"])
    os.remove(filler)
    run(["mmd", "-i", path, "::/DCIM"])
    thirds = [samples[k::3] for k in range(3)]
    for folder, files in zip(("DCIM/100CANON", "DCIM/101CANON", "Docs"), thirds):
        copy_in(path, files, folder)
    run(["mkfs.fat", "-F", "16", "-s", str(after), path], stdout=subprocess.DEVNULL)
    return samples, samples


def card_fat16_root(path, samples, copies=10):
    """Many files in a FAT16 root region, which a new format wipes whole: only carving finds
    them, and the card is large enough for the times to mean something."""
    mkfs = ["mkfs.fat", "-F", "16", "-s", "32", "-r", "4096", path]
    old_data(path, 1024, 16)
    run(mkfs, stdout=subprocess.DEVNULL)
    lost = []
    for k in range(copies):
        for p in samples:
            run(["mcopy", "-i", path, p, f"::/S{k}{os.path.basename(p)}"])
            lost.append(p)
    run(mkfs, stdout=subprocess.DEVNULL)
    return lost, samples


def card_exfat(path, samples, before=(), after=()):
    """Written by exfat-fuse, formatted again (with the cluster sizes `before` and `after`
    give, as mkfs.exfat's options)."""
    if os.geteuid() != 0 or shutil.which("mount.exfat-fuse") is None:
        return None
    old_data(path, 256, 64)
    run(["mkfs.exfat", *before, path], stdout=subprocess.DEVNULL)
    with exfat_mounted(path) as mnt:
        os.makedirs(f"{mnt}/DCIM")
        for p in samples:
            shutil.copy(p, f"{mnt}/DCIM/")
    run(["mkfs.exfat", *after, path], stdout=subprocess.DEVNULL)
    return samples, samples


def card_noise(path, d):
    old_data(path, 1024, 9)
    run(["mkfs.fat", "-F", "32", "-s", "8", path], stdout=subprocess.DEVNULL)
    noise = f"{d}/noise.bin"
    with open(noise, "wb") as f:
        f.write(random.Random(3).randbytes(20 << 20))
    packed = f"{d}/packed.gz"
    with open(packed, "wb") as f:
        subprocess.run(["sh", "-c", "tar -C /usr/share -cf - doc | gzip -6 | head -c 30000000"],
                       stdout=f, check=True)
    copy_in(path, [noise, packed], "JUNK")
    run(["mkfs.fat", "-F", "32", "-s", "8", path], stdout=subprocess.DEVNULL)
    return [], [noise, packed]


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def outputs(d):
    for root, _, names in os.walk(d):
        for n in names:
            if not n.startswith("report.xml") and not n.endswith(".log"):
                yield os.path.join(root, n)


def score(out_dir, lost, written):
    """Lost files written byte for byte, how many of those under their own name, and outputs
    that are no file ever written."""
    wanted = collections.Counter(sha(p) for p in lost)
    ever = {sha(p) for p in written}
    names = {(sha(p), os.path.basename(p).lower()) for p in lost}
    paths = list(outputs(out_dir))
    got = [sha(p) for p in paths]
    named = len({(h, os.path.basename(p).lower()) for h, p in zip(got, paths)} & names)
    return (sum((wanted & collections.Counter(got)).values()), named,
            sum(1 for h in got if h not in ever))


def intact(image, files):
    """How many of the files still lie whole, in one run, on the card."""
    with open(image, "rb") as f, mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ) as m:
        return sum(1 for p in files if m.find(open(p, "rb").read()) >= 0)


def timed(argv, cwd=None):
    """Seconds `argv` ran; status 1 (Varnel: some files could not be recovered) is an answer."""
    start = time.monotonic()
    done = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          stdin=subprocess.DEVNULL, cwd=cwd)
    if done.returncode not in (0, 1):
        raise subprocess.CalledProcessError(done.returncode, argv)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--varnel", default="build/release/src/varnel")
    parser.add_argument("--dir", default="/tmp/varnel-bench-carving")
    parser.add_argument("--count", type=int, default=6, help="files of each kind")
    parser.add_argument("--only", default="", help="cards to run, comma-separated (default all)")
    args = parser.parse_args()
    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    samples = make_samples(f"{args.dir}/samples", args.count)
    cards = [
        ("fat32-newroot", lambda p: card_fat(p, 32, 8, 8, samples)),
        ("fat16-reused", lambda p: card_fat(p, 16, 16, 16, samples, reuse=True)),
        ("fat32-resized", lambda p: card_fat(p, 32, 16, 8, samples)),
        ("fat16-8k-4k", lambda p: card_tree_resized(p, 16, 8, samples)),
        ("fat16-4k-8k", lambda p: card_tree_resized(p, 8, 16, samples)),
        ("exfat-newroot", lambda p: card_exfat(p, samples)),
        ("exfat-32k-4k", lambda p: card_exfat(p, samples, ["-c", "32K"], ["-c", "4K"])),
        ("exfat-4k-32k", lambda p: card_exfat(p, samples, ["-c", "4K"], ["-c", "32K"])),
        ("fat16-root", lambda p: card_fat16_root(p, samples)),
        ("noise", lambda p: card_noise(p, args.dir)),
    ]
    print(f"{len(samples)} files written to each card; 'lost': those no entry names any more;"
          " 'not a file': outputs that are no file ever written\n")
    print("card            lost  intact  varnel ok  named  not a file  photorec ok  not a file  "
          "tsk ok  named  not a file  scan s  recover s  photorec s  dd free s  scan/dd  "
          "recover/photorec")
    for name, make in cards:
        if args.only and name not in args.only.split(","):
            continue
        image = f"{args.dir}/{name}.img"
        made = make(image)
        if made is None:
            print(f"{name:14}  skipped (needs root and exfat-fuse)")
            continue
        lost, written = made
        runs = free_runs(image)
        subprocess.run(["cat", image], stdout=subprocess.DEVNULL, check=True)  # warm
        dd = min(dd_runs(image, runs) for _ in range(3))
        vout = os.path.abspath(f"{args.dir}/{name}.varnel")
        pout = os.path.abspath(f"{args.dir}/{name}.photorec")
        image = os.path.abspath(image)
        varnel = min(
            timed_fresh([os.path.abspath(args.varnel), "-q", "recover", "--all", "--complete", image, "--to",
                         vout], vout) for _ in range(3))
        scan = min(timed([args.varnel, "-q", "list", "--complete", image]) for _ in range(3))
        photorec = timed_fresh(
            ["photorec", "/log", "/d", os.path.abspath(f"{pout}/out"), "/cmd", image,
             "partition_none,options,paranoid,fileopt,everything,enable,freespace,search"], pout)
        tout = os.path.abspath(f"{args.dir}/{name}.tsk")
        shutil.rmtree(tout, ignore_errors=True)
        subprocess.run(["tsk_recover", "-e", image, tout], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        v_ok, v_named, v_junk = score(vout, lost, written)
        p_ok, _, p_junk = score(pout, lost, written)
        t_ok, t_named, t_junk = score(tout, lost, written)
        print(f"{name:14}  {len(lost):4}  {intact(image, lost):6}  {v_ok:9}  {v_named:5}  {v_junk:10}  "
              f"{p_ok:11}  {p_junk:10}  {t_ok:6}  {t_named:5}  {t_junk:10}  "
              f"{scan:6.3f}  {varnel:9.3f}  {photorec:10.2f}  {dd:9.3f}  "
              f"{scan / max(dd, 1e-3):7.2f}  {varnel / max(photorec, 1e-3):16.2f}")


def timed_fresh(argv, out):
    """Timed in a fresh `out`, which is also where it runs (photorec writes its log there)."""
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    return timed(argv, cwd=out)


if __name__ == "__main__":
    main()
