#!/usr/bin/env python3
"""Writes the seed inputs of the harnesses whose input is binary.

usage: fuzz/make_seeds.py   (rewrites the files it makes under fuzz/corpus/)

Each seed is a small, well-formed example of its format; the fuzzer finds the
malformed ones from there. The text formats' seeds are written by hand.
"""

import os
import struct

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(harness, name, data):
    d = os.path.join(ROOT, harness)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# ---- ipc_wire: the IPC message wire form -----------------------------------

def ipc_message(kind, code, sender, destination, fields, message_id):
    s = sender.encode() + b"\0"
    d = destination.encode() + b"\0"
    table_at = 32 + len(s) + len(d)
    data_at = table_at + 4 * len(fields)
    total = data_at + sum(len(f) for f in fields)
    header = struct.pack("<IHHHHHHHIHHHI", total, 32, kind, len(s), 32, len(d), 32 + len(s), 0,
                         code, len(fields), table_at, data_at, message_id)
    return (header + s + d + b"".join(struct.pack("<I", len(f)) for f in fields)
            + b"".join(fields))


def ipc_seeds():
    put("ipc_wire", "request", ipc_message(0, 0x101, "WebPage::1", "storbase", [b"A1\0", struct.pack("<I", 7)], 1))
    put("ipc_wire", "request-empty-field", ipc_message(0, 3, "x", "y", [b"", b"text\0"], 2))
    put("ipc_wire", "reply", ipc_message(1, 0, "storbase", "WebPage::1", [b"\x01\x02\x03\x04"], 3))
    put("ipc_wire", "ping", ipc_message(2, 0, "a", "b", [], 4))
    put("ipc_wire", "ping-reply", ipc_message(3, 0, "b", "a", [], 4))


if __name__ == "__main__":
    ipc_seeds()
