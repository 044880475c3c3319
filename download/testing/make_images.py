#!/usr/bin/env python3
"""Writes test images for the three downloaders.

  make_images.py enclosure FILE --level NNN [--fill-last]   Intel Hex, 32 KB at 0x8000
  make_images.py disk FILE --level LLLL [--size N]          a disk microcode image
  make_images.py adapter FILE --codeid ID [--size N] [--notice T] [--lrc-delta N] [--length-delta N]
  make_images.py raw FILE [--size N]                        a raw adapter image
  make_images.py lrc FILE                                   prints the header and data LRC of a firmware file

The images follow the simulator's convention for the level they bring: an
enclosure image starts with the three decimal digits of its level, a disk
image with the four hexadecimal digits of its level, and an adapter takes the
CodeID of the firmware file.
"""
import argparse
import struct
import sys

IMAGE_BASE = 0x8000
IMAGE_SIZE = 0x8000


def pattern(size, seed):
    return bytes((i * 7 + seed) & 0xFF for i in range(size))


def hex_record(address, data, rtype=0):
    body = bytes([len(data), address >> 8, address & 0xFF, rtype]) + data
    return ":" + body.hex().upper() + "%02X" % ((-sum(body)) & 0xFF)


def enclosure(args):
    image = bytearray(pattern(IMAGE_SIZE, 3))
    image[0:3] = args.level.encode()
    # The last byte is left to the checksum unless told otherwise.
    end = IMAGE_SIZE if args.fill_last else IMAGE_SIZE - 1
    lines = [hex_record(0, b"\x80\x00", 4)]  # an address record, passed over
    for at in range(0, end, args.record_size):
        lines.append(hex_record(IMAGE_BASE + at, bytes(image[at:min(at + args.record_size, end)])))
    lines.append(":00000001FF")
    with open(args.file, "w", newline="") as f:
        f.write("\r\n".join(lines) + "\r\n" if args.crlf else "\n".join(lines) + "\n")


def lrc(data):
    total = 0xAAAAAAAA
    for (word,) in struct.iter_unpack("<I", data[: len(data) // 4 * 4]):
        total = (total + word) & 0xFFFFFFFF
    return total


def adapter(args):
    data = pattern(args.size, 5)
    notice = args.notice.encode()[:251].ljust(252, b"\0")
    codeid = args.codeid.encode()[:8].ljust(8, b" ")
    header = notice + struct.pack(">II", len(data) + args.length_delta, (lrc(data) + args.lrc_delta) & 0xFFFFFFFF)
    header += codeid + b"\0" * 4
    with open(args.file, "wb") as f:
        f.write(header + data)


def raw(args):
    head = struct.pack("<IIIII", 0xE1A00000, 0xE1A00000, 0xE1A00000, 0, 0xEAFFFFFE)
    with open(args.file, "wb") as f:
        f.write(head + pattern(max(args.size - len(head), 0), 9))


def disk(args):
    with open(args.file, "wb") as f:
        f.write(args.level.encode() + pattern(max(args.size - 4, 0), 1))


def show_lrc(args):
    blob = open(args.file, "rb").read()
    length, header_lrc = struct.unpack(">II", blob[0xFC:0x104])
    print("length=%d header=%08x data=%08x" % (length, header_lrc, lrc(blob[0x110:0x110 + length])))


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = p.add_subparsers(dest="kind", required=True)
    e = sub.add_parser("enclosure")
    e.add_argument("file")
    e.add_argument("--level", required=True)
    e.add_argument("--record-size", type=int, default=16)
    e.add_argument("--fill-last", action="store_true")
    e.add_argument("--crlf", action="store_true")
    d = sub.add_parser("disk")
    d.add_argument("file")
    d.add_argument("--level", required=True)
    d.add_argument("--size", type=int, default=4096)
    a = sub.add_parser("adapter")
    a.add_argument("file")
    a.add_argument("--codeid", required=True)
    a.add_argument("--size", type=int, default=4096)
    a.add_argument("--notice", default="(C) QVX test firmware")
    a.add_argument("--lrc-delta", type=int, default=0)
    a.add_argument("--length-delta", type=int, default=0)
    r = sub.add_parser("raw")
    r.add_argument("file")
    r.add_argument("--size", type=int, default=4096)
    l = sub.add_parser("lrc")
    l.add_argument("file")
    args = p.parse_args()
    {"enclosure": enclosure, "disk": disk, "adapter": adapter, "raw": raw, "lrc": show_lrc}[args.kind](args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
