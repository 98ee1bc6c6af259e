#!/usr/bin/env python3
"""Writes large FAT benchmark images fast.

mkfs.fat lays out the volume (boot sector, FSInfo, empty FATs); this script then writes the
directories, long-name slots, file data and FAT chains itself, the way a FAT driver leaves
them, and deletes a share of the files as a driver does (0xE5 on the short entry and its
slots, chain freed in every FAT copy). Writing a million files one by one through mtools
would take hours; this takes seconds.

  make_image.py files IMG --size-mib 8192 --files 100000 --deleted 0.42
  make_image.py files IMG --size-mib 2048 --files 20000 --ext jpg --clear-high-words \
      --min-size 50000 --max-size 150000   (photos whose bytes are no longer JPEG)
  make_image.py files IMG --size-mib 8192 --files 100000 --ext pdf,doc,mp3,zip,xlsx \
      --content random   (a card whose clusters were reused: bytes of no type under typed names;
                          --content typed gives each file the start and end of its type)
  make_image.py files IMG --size-mib 2097152 --cluster-sectors 64 --files 100
      (a sparse 2 TiB card)
  make_image.py contiguous IMG --size-mib 2048 --file-mib 1024
  make_image.py fat16-scan IMG --size-mib 4095 --files 20000

The generator is deterministic (fixed seed), so two runs make the same image.
"""

import argparse
import array
import os
import random
import struct
import subprocess
import sys

DIR_ENTRY = 32
FILES_PER_DIR = 1000


class Volume:
    def __init__(self, path, fat_bits):
        self.fd = os.open(path, os.O_RDWR)
        boot = os.pread(self.fd, 512, 0)
        self.bytes_per_sector = struct.unpack_from("<H", boot, 0x0B)[0]
        self.sectors_per_cluster = boot[0x0D]
        reserved = struct.unpack_from("<H", boot, 0x0E)[0]
        self.fat_count = boot[0x10]
        root_entries = struct.unpack_from("<H", boot, 0x11)[0]
        total = struct.unpack_from("<H", boot, 0x13)[0] or struct.unpack_from("<I", boot, 0x20)[0]
        spf = struct.unpack_from("<H", boot, 0x16)[0] or struct.unpack_from("<I", boot, 0x24)[0]
        self.fat_bits = fat_bits
        self.cluster_bytes = self.bytes_per_sector * self.sectors_per_cluster
        self.fat_offset = reserved * self.bytes_per_sector
        self.fat_bytes = spf * self.bytes_per_sector
        root_sectors = (root_entries * DIR_ENTRY + self.bytes_per_sector - 1) // self.bytes_per_sector
        self.root_region = (reserved + self.fat_count * spf) * self.bytes_per_sector
        self.root_entries = root_entries
        self.data_offset = self.root_region + root_sectors * self.bytes_per_sector
        self.cluster_count = (total * self.bytes_per_sector - self.data_offset) // self.cluster_bytes
        self.fat = bytearray(os.pread(self.fd, self.fat_bytes, self.fat_offset))
        self.next_free = 2
        self.root_cluster = struct.unpack_from("<I", boot, 0x2C)[0] if fat_bits == 32 else 0
        if fat_bits == 32:
            self.next_free = self.root_cluster + 1

    def cluster_offset(self, cluster):
        return self.data_offset + (cluster - 2) * self.cluster_bytes

    def set_fat(self, cluster, value):
        if self.fat_bits == 32:
            struct.pack_into("<I", self.fat, cluster * 4, value)
        else:
            struct.pack_into("<H", self.fat, cluster * 2, value)

    def end_mark(self):
        return 0x0FFFFFFF if self.fat_bits == 32 else 0xFFFF

    def allocate(self, count):
        first = self.next_free
        if first + count > self.cluster_count + 2:
            sys.exit("image too small for the files asked for")
        self.next_free += count
        return first

    def link(self, first, count):
        for c in range(first, first + count - 1):
            self.set_fat(c, c + 1)
        self.set_fat(first + count - 1, self.end_mark())

    def free(self, first, count):
        for c in range(first, first + count):
            self.set_fat(c, 0)

    def finish(self):
        for copy in range(self.fat_count):
            os.pwrite(self.fd, self.fat, self.fat_offset + copy * self.fat_bytes)
        if self.fat_bits == 32:
            entries = array.array("I")
            entries.frombytes(bytes(self.fat[8:(self.cluster_count + 2) * 4]))
            free = entries.count(0)
            os.pwrite(self.fd, struct.pack("<I", free), self.bytes_per_sector + 0x1E8)
        os.close(self.fd)


def checksum(short11):
    total = 0
    for b in short11:
        total = (((total & 1) << 7) + (total >> 1) + b) & 0xFF
    return total


def long_name_slots(name, short11):
    units = list(name.encode("utf-16-le"))
    units = [units[i] | (units[i + 1] << 8) for i in range(0, len(units), 2)]
    if len(units) % 13:
        units.append(0)
        units += [0xFFFF] * ((13 - len(units) % 13) % 13)
    count = len(units) // 13
    slots = []
    check = checksum(short11)
    for n in range(count, 0, -1):
        part = units[(n - 1) * 13:n * 13]
        slot = bytearray(32)
        slot[0] = n | (0x40 if n == count else 0)
        for i, offset in enumerate((1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30)):
            struct.pack_into("<H", slot, offset, part[i])
        slot[11] = 0x0F
        slot[13] = check
        slots.append(bytes(slot))
    return slots


DATE = ((2024 - 1980) << 9) | (5 << 5) | 17
TIME = (12 << 11) | (34 << 5) | 28


def short_entry(short11, attributes, cluster, size):
    entry = bytearray(32)
    entry[0:11] = short11
    entry[11] = attributes
    struct.pack_into("<HHH", entry, 14, TIME, DATE, DATE)
    struct.pack_into("<H", entry, 20, cluster >> 16)
    struct.pack_into("<HHI", entry, 22, TIME, DATE, cluster & 0xFFFF)
    struct.pack_into("<I", entry, 28, size)
    return entry


def dot_entries(own, parent):
    return bytes(short_entry(b".          ", 0x10, own, 0)) + bytes(
        short_entry(b"..         ", 0x10, parent, 0))


def file_bytes(number, size):
    head = ("varnel bench file %08d\n" % number).encode()
    return (head * (size // len(head) + 1))[:size]


# The first and last bytes of a small genuine file of each type the typed cards use.
TYPE_STARTS = {
    "pdf": (b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n",
            b"\ntrailer\n<< /Root 1 0 R >>\n%%EOF\n"),
    "doc": (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(16) + b"\x3e\x00\x03\x00\xfe\xff\x09\x00"
            b"\x06\x00" + bytes(10) + b"\x01\x00\x00\x00" + bytes(8) + b"\x00\x10\x00\x00", b""),
    "mp3": (b"\xff\xfb\x90\x64", b""),
    "jpg": (b"\xff\xd8\xff\xe0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", b"\xff\xd9"),
    "zip": (b"PK\x03\x04\x14\x00\x00\x00\x08\x00\x00\x00\x21\x00\x12\x34\x56\x78\x10\x00\x00\x00"
            b"\x20\x00\x00\x00\x05\x00\x00\x00a.txt", b"PK\x05\x06" + bytes(18)),
    "xlsx": (b"PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00\x21\x00\x12\x34\x56\x78\x10\x00\x00\x00"
             b"\x20\x00\x00\x00\x13\x00\x00\x00[Content_Types].xml", b"PK\x05\x06" + bytes(18)),
}


def content_bytes(args, rng, number, ext, size):
    """What a file holds: text (--content text), bytes of no type, or bytes of no type between
    its type's start and end (--content typed)."""
    if args.content == "text":
        return file_bytes(number, size)
    data = bytearray(rng.randbytes(size))
    data[0] = 0x5A  # random bytes may begin as some type; reused clusters are not that lucky
    if args.content == "typed":
        start, end = TYPE_STARTS[ext]
        if size >= len(start) + len(end):
            data[:len(start)] = start
            data[size - len(end):] = end
    return bytes(data)


def make_files(args):
    volume = Volume(args.image, 32)
    rng = random.Random(12)
    content_rng = random.Random(34)
    extensions = args.ext.split(",")
    dirs = -(-args.files // FILES_PER_DIR)
    root = []
    number = 0
    for d in range(dirs):
        name = "Folder %04d" % d
        short11 = ("DIR%05d" % d).encode() + b"   "
        count = min(FILES_PER_DIR, args.files - number)
        entry_bytes = (2 + count * 3) * DIR_ENTRY
        dir_clusters = -(-entry_bytes // volume.cluster_bytes)
        own = volume.allocate(dir_clusters)
        volume.link(own, dir_clusters)
        root += long_name_slots(name, short11)
        root.append(bytes(short_entry(short11, 0x10, own, 0)))
        entries = []
        for f in range(count):
            size = rng.randint(args.min_size, args.max_size)
            clusters = max(1, -(-size // volume.cluster_bytes))
            first = volume.allocate(clusters)
            volume.link(first, clusters)
            ext = extensions[number % len(extensions)]
            os.pwrite(volume.fd, content_bytes(args, content_rng, number, ext, size),
                      volume.cluster_offset(first))
            short11 = ("D%07d" % number).encode() + ext[:3].upper().encode()
            slots = long_name_slots("document %07d.%s" % (number, ext), short11)
            short = short_entry(short11, 0x20, first, size)
            if rng.random() < args.deleted:
                slots = [b"\xe5" + s[1:] for s in slots]
                short[0] = 0xE5
                if args.clear_high_words:
                    short[20:22] = b"\0\0"
                volume.free(first, clusters)
            entries += slots
            entries.append(bytes(short))
            number += 1
        body = dot_entries(own, 0) + b"".join(entries)
        os.pwrite(volume.fd, body, volume.cluster_offset(own))
    root_clusters = max(1, -(-len(root) * DIR_ENTRY // volume.cluster_bytes))
    # The root cluster from mkfs.fat is followed by the first directory's clusters, so the
    # root's chain continues in clusters taken now.
    chain = [volume.root_cluster] + [volume.allocate(1) for _ in range(root_clusters - 1)]
    for a, b in zip(chain, chain[1:]):
        volume.set_fat(a, b)
    volume.set_fat(chain[-1], volume.end_mark())
    data = b"".join(root)
    for i, cluster in enumerate(chain):
        part = data[i * volume.cluster_bytes:(i + 1) * volume.cluster_bytes]
        os.pwrite(volume.fd, part, volume.cluster_offset(cluster))
    volume.finish()


def make_contiguous(args):
    volume = Volume(args.image, 32)
    size = args.file_mib << 20
    clusters = -(-size // volume.cluster_bytes)
    first = volume.allocate(clusters)
    block = bytearray(os.urandom(1 << 20))
    offset = volume.cluster_offset(first)
    for i in range(args.file_mib):
        block[0:8] = struct.pack("<Q", i)
        os.pwrite(volume.fd, block, offset + (i << 20))
    short11 = b"BIGFILE BIN"
    root = long_name_slots("big file.bin", short11)
    short = short_entry(short11, 0x20, first, size)
    root = [b"\xe5" + s[1:] for s in root]
    short[0] = 0xE5
    root.append(bytes(short))
    os.pwrite(volume.fd, b"".join(root), volume.cluster_offset(volume.root_cluster))
    volume.finish()


def make_fat16_scan(args):
    """A FAT16 volume whose data area is full of deleted files in deleted directories, so
    that the complete scan has lost directories to find and real bytes to read."""
    volume = Volume(args.image, 16)
    rng = random.Random(16)
    root = []
    number = 0
    junk = os.urandom(1 << 20)
    # Files fill most of the data area; their bytes are written so the free clusters hold data.
    per_file = max(1, (volume.cluster_count * 9 // 10) // args.files)
    d = 0
    while number < args.files:
        short11 = ("LOST%04d" % d).encode() + b"   "
        count = min(100, args.files - number)
        own = volume.allocate(1)
        entries = []
        for _ in range(count):
            clusters = rng.randint(1, per_file * 2 - 1)
            first = volume.allocate(clusters)
            size = clusters * volume.cluster_bytes - rng.randint(0, volume.cluster_bytes - 1)
            for c in range(clusters):
                at = rng.randrange(0, len(junk) - volume.cluster_bytes)
                os.pwrite(volume.fd, junk[at:at + volume.cluster_bytes],
                          volume.cluster_offset(first + c))
            short11f = ("S%07d" % number).encode() + b"DAT"
            slots = [b"\xe5" + s[1:] for s in long_name_slots("scan %07d.dat" % number, short11f)]
            short = short_entry(short11f, 0x20, first, size)
            short[0] = 0xE5
            entries += slots
            entries.append(bytes(short))
            number += 1
        body = dot_entries(own, 0) + b"".join(entries)
        os.pwrite(volume.fd, body[:volume.cluster_bytes], volume.cluster_offset(own))
        # Only every tenth directory keeps a (deleted) entry in the root; the rest are lost.
        if d % 10 == 0 and len(root) < volume.root_entries:
            short = short_entry(short11, 0x10, own, 0)
            short[0] = 0xE5
            root.append(bytes(short))
        d += 1
    os.pwrite(volume.fd, b"".join(root), volume.root_region)
    volume.finish()


def format_image(path, size_mib, fat_bits, cluster_sectors):
    if os.path.exists(path):
        os.unlink(path)
    with open(path, "wb") as f:
        f.truncate(size_mib << 20)
    subprocess.run(["mkfs.fat", "-F", str(fat_bits), "-s", str(cluster_sectors), "-n", "BENCH",
                    "-i", "12345678", path], check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="kind", required=True)
    files = sub.add_parser("files")
    files.add_argument("image")
    files.add_argument("--size-mib", type=int, default=8192)
    files.add_argument("--cluster-sectors", type=int, default=8)
    files.add_argument("--files", type=int, default=100000)
    files.add_argument("--deleted", type=float, default=0.42)
    files.add_argument("--min-size", type=int, default=100)
    files.add_argument("--max-size", type=int, default=40000)
    files.add_argument("--ext", default="txt",
                       help="the extension of the files' names; several, comma-separated, in turn")
    files.add_argument("--content", choices=("text", "random", "typed"), default="text",
                       help="what the files hold: text, bytes of no type, or those between the"
                       " start and end of the type their names promise")
    files.add_argument("--clear-high-words", action="store_true",
                       help="delete as Windows does on FAT32: the start cluster's high word 0")
    contiguous = sub.add_parser("contiguous")
    contiguous.add_argument("image")
    contiguous.add_argument("--size-mib", type=int, default=2048)
    contiguous.add_argument("--file-mib", type=int, default=1024)
    scan = sub.add_parser("fat16-scan")
    scan.add_argument("image")
    scan.add_argument("--size-mib", type=int, default=4095)
    scan.add_argument("--files", type=int, default=20000)
    args = parser.parse_args()
    if args.kind == "files":
        format_image(args.image, args.size_mib, 32, args.cluster_sectors)
        make_files(args)
    elif args.kind == "contiguous":
        format_image(args.image, args.size_mib, 32, 8)
        make_contiguous(args)
    else:
        format_image(args.image, args.size_mib, 16, 128)
        make_fat16_scan(args)


if __name__ == "__main__":
    main()
