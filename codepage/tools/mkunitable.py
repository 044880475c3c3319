#!/usr/bin/env python3
"""Builds a CP<n>.UNI mapping file from a C library charmap.

usage: mkunitable.py CHARMAP[.gz] OUT.UNI

The file holds two sets of records: code page to UCS-2 (slot 0 for single
bytes, slot L for the trail bytes of lead byte L) and UCS-2 to code page
(slot H for the values whose high byte is H). Each record maps a low byte
through one range: a linear run when the slot is one contiguous run with a
constant offset, otherwise a table from the lowest to the highest mapped
byte with 0xFFFF in the gaps.

Policy for single-byte code pages: a byte that the charmap leaves undefined
maps to the control character of the same number, both ways, as long as no
other byte already uses that value. Text in such a code page (1252 leaves
0x81, 0x8D, 0x8F, 0x90 and 0x9D undefined) then survives a round trip
through UCS-2 unchanged instead of turning into substitution characters.
"""

import gzip
import os
import re
import struct
import sys

HEADER_SIZE = 80
MAX_FILE_SIZE = 0x40000
UNMAPPABLE = 0xFFFF

LINE = re.compile(r"^<U([0-9A-Fa-f]{4,8})>\s+((?:/x[0-9A-Fa-f]{2})+)(?:\s|$)")


def read_charmap(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="ascii", errors="strict") as f:
        lines = f.read().splitlines()
    try:
        start = lines.index("CHARMAP") + 1
        end = lines.index("END CHARMAP")
    except ValueError:
        sys.exit(f"{path}: no CHARMAP section")
    pairs = []
    for number, line in enumerate(lines[start:end], start + 1):
        if not line.strip() or line.startswith("%"):
            continue
        m = LINE.match(line)
        if not m:
            # Ranges and other forms do not occur in the charmaps we build
            # from; refuse them rather than build a wrong table.
            sys.exit(f"{path}:{number}: line not understood: {line!r}")
        ucs = int(m.group(1), 16)
        code = bytes(int(h, 16) for h in m.group(2).split("/x")[1:])
        if len(code) > 2:
            sys.exit(f"{path}:{number}: more than two bytes")
        if ucs > 0xFFFF:
            continue  # not a UCS-2 value
        pairs.append((ucs, code))
    return pairs


def build_maps(pairs):
    to_ucs = {}   # code bytes -> UCS-2
    to_code = {}  # UCS-2 -> code value (lead byte in the high 8 bits)
    for ucs, code in pairs:
        to_ucs.setdefault(code, ucs)
        value = code[0] if len(code) == 1 else (code[0] << 8) | code[1]
        to_code.setdefault(ucs, value)
    if all(len(code) == 1 for code in to_ucs):
        for b in range(256):
            if bytes([b]) not in to_ucs and b not in to_code:
                to_ucs[bytes([b])] = b
                to_code[b] = b
    lead = {}
    for code, ucs in to_ucs.items():
        slot, low = (0, code[0]) if len(code) == 1 else (code[0], code[1])
        lead.setdefault(slot, {})[low] = ucs
    high = {}
    for ucs, value in to_code.items():
        high.setdefault(ucs >> 8, {})[ucs & 0xFF] = value
    return lead, high


def record(slot_map):
    lo, hi = min(slot_map), max(slot_map)
    linear = hi > lo and all(
        x in slot_map and (slot_map[x] - x) & 0xFFFF == (slot_map[lo] - lo) & 0xFFFF
        for x in range(lo, hi + 1))
    if linear:
        return struct.pack("<BBBBH", hi, lo, 0, 0, slot_map[lo])
    values = [slot_map.get(x, UNMAPPABLE) for x in range(lo, hi + 1)]
    return struct.pack(f"<BBBB{len(values)}H", lo, hi, 0, 0, *values)


def area(slots):
    bitmap = [0] * 8
    body = b""
    for slot in sorted(slots):
        bitmap[slot // 32] |= 1 << (slot % 32)
        body += record(slots[slot])
    return bitmap, body


def build_file(lead, high):
    lead_bits, lead_area = area(lead)
    high_bits, high_area = area(high)
    total = HEADER_SIZE + len(lead_area) + len(high_area)
    if total > MAX_FILE_SIZE:
        sys.exit(f"table too large: {total} bytes")
    header = struct.pack("<IIII8I8I", total, 0, HEADER_SIZE,
                         HEADER_SIZE + len(lead_area), *lead_bits, *high_bits)
    return header + lead_area + high_area


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    charmap, out = sys.argv[1], sys.argv[2]
    data = build_file(*build_maps(read_charmap(charmap)))
    # Processes may have the old file mapped: replace it, never rewrite it.
    tmp = out + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
