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

    # Requests to the back-end: adapter list, adapter view, adapter VPD of a
    # local and of a remote adapter.
    put("storbase_request", "adapter-list", ipc_message(0, 100, "WebPage::1", "StorBase", [], 1))
    put("storbase_request", "adapter-view", ipc_message(0, 110, "WebPage::1", "StorBase", [u32(11)], 2))
    put("storbase_request", "adapter-vpd-local",
        ipc_message(0, 230, "WebPage::1", "StorBase", [u32(11), u32(1), bytes(8)], 3))
    put("storbase_request", "adapter-vpd-remote",
        ipc_message(0, 230, "WebPage::1", "StorBase", [u32(11), u32(0), bytes.fromhex("0004AC7200000000")], 4))
    # The event-logger requests: status with a budget of 0, fix with two
    # keys, the control file read and written.
    put("storbase_request", "logger-status", ipc_message(0, 420, "WebPage::1", "StorBase", [u32(0)], 5))
    put("storbase_request", "logger-fix",
        ipc_message(0, 480, "WebPage::1", "StorBase", [b"0004AC00000100D.S0000011\0", u32(2), u32(0)], 6))
    put("storbase_request", "logger-read-ctrl", ipc_message(0, 490, "WebPage::1", "StorBase", [], 7))
    put("storbase_request", "logger-write-ctrl",
        ipc_message(0, 500, "WebPage::1", "StorBase",
                    [b"ssaevent.log\0", u32(1024), bytes([11]), u32(2), b"\x17802??\0\x06D6FFF\0", u32(0)], 8))

    # The resource, attribute and operation requests on node 11, with the
    # serials of the default system's first array and its disks.
    local = [u32(11), u32(1), bytes(8)]
    raid = b"RAID5A________K\0"
    disk = b"4AC9000000100D\0\0"[:16]
    seeds = [
        ("version-query", 770, []),
        ("logical-view", 120, local),
        ("all-resources", 610, [u32(ord("C"))]),
        ("adapter-config", 530, local),
        ("resource-list", 130, local + [u32(ord("K"))]),
        ("resources-by-state", 660, local + [u32(ord("K")), u32(ord("*"))]),
        ("resource-details", 170, local + [u32(ord("O"))]),
        ("resource-members", 140, local + [u32(ord("K")), raid]),
        ("resource-record", 700, local + [u32(ord("K")), raid]),
        ("component-record", 710, [disk] + local + [u32(ord("K")), raid]),
        ("exchange-candidates", 160, local + [u32(ord("K")), disk]),
        ("array-view", 180, local + [u32(ord("K")), raid]),
        ("create-attributes", 200, local + [u32(ord("Y"))]),
        ("pool-attributes", 201, local + [u32(ord("Y")), b"A0".ljust(16, b"\0")]),
        ("fast-write-attributes", 600, local + [u32(ord("C")), raid]),
        ("flash", 250, local + [u32(ord("D")), disk, u32(1)]),
        ("flash-disks", 750, local + [disk * 2, u32(2), u32(0)]),
        ("flash-disks-short", 750, local + [disk, u32(3), u32(2)]),
        ("attach-disk", 280, local + [disk, u32(9), u32(1)]),
        ("next-disk-number", 390, local),
        ("set-access", 330, local + [u32(ord("C")), disk, u32(3)]),
        ("format-disk", 360, local + [u32(ord("A")), disk, u32(524)]),
        ("test-disk", 620, local + [disk]),
        ("switch-primary", 340, [u32(11)]),
        ("format-cache", 640, local),
        ("array-candidates", 150, local + [u32(ord("K")), u32(1), bytes([21, 1, 0, 0]) + bytes(20)]),
        ("create-array", 270, local + [u32(ord("K")), b"NEWR5_________K\0", u32(3), disk * 3, bytes(32),
                                       bytes(3)]),
        ("create-array-17", 270, local + [u32(ord("K")), b"NEWR5_________K\0", u32(17), disk * 17, bytes(32)]),
        ("create-cache", 270, local + [u32(ord("E")), u32(1), disk, bytes(32)]),
        ("create-hotspares", 290, local + [u32(2), disk * 2]),
        ("create-pool", 730, local + [u32(1), disk, bytes(32)]),
        ("auto-create", 540, local + [u32(ord("G")), b"AUTOM_________G\0", u32(2), bytes(32)]),
        ("exchange-component", 310, local + [u32(ord("K")), raid, disk, disk]),
        ("modify-attributes", 410, local + [u32(ord("Y")), b"A0".ljust(16, b"\0"), u32(1), bytes(24)]),
        ("set-attributes", 300, local + [u32(ord("K")), raid, u32(2), bytes(24)]),
        ("delete-resource", 260, local + [u32(ord("K")), raid, u32(3010), u32(1)]),
        ("delete-system", 320, local),
        ("delete-all", 400, local + [u32(ord("X"))]),
        ("pool-list", 680, local),
        ("pool-view", 690, local + [u32(0), u32(0)]),
        ("assign-pool", 720, local + [u32(ord("K")), raid, bytes(16), u32(1)]),
        ("delete-pool", 740, local + [b"B0".ljust(16, b"\0")]),
        ("enclosure-list", 560, local),
        ("enclosure", 570, local + [bytes([0, 4, 0xAC, 0xE0, 0, 0, 0, 1])]),
        ("enclosure-view", 590, local + [bytes([0, 4, 0xAC, 0xE0, 0, 0, 0, 1])]),
        ("enclosure-settings", 580, local + [bytes([0, 4, 0xAC, 0xE0, 0, 0, 0, 1]), enclosure_record()]),
        ("enclosure-settings-cut", 580, local + [bytes([0, 4, 0xAC, 0xE0, 0, 0, 0, 1]), enclosure_record()[:-5]]),
        # A count field of fewer than four bytes, with no entries.
        ("create-hotspares-short-count", 290, local + [b"\x67", b""]),
        ("create-array-short-count", 270, local + [u32(ord("K")), b"NEWR5_________K\0", b"\x03", b"", bytes(32)]),
    ]
    for n, (name, code, fields) in enumerate(seeds):
        put("storbase_request", name, ipc_message(0, code, "WebPage::1", "StorBase", fields, 10 + n))
    # Where the disks sit: the loops, one disk with a fast-write cache (also
    # by a short serial field), service mode for a free disk, and the
    # diagnostics that end with the logger.
    cached, free = b"ACD00000070000D\0", b"ACD000000A0000D\0"
    placed = [
        ("physical-view", 210, local),
        ("disk-view", 220, local + [cached]),
        ("disk-view-short", 220, local + [cached[:6]]),
        ("service-mode", 370, local + [free]),
        ("concurrent-diagnostics", 510, local + [u32(0)]),
    ]
    for n, (name, code, fields) in enumerate(placed):
        put("storbase_request", name, ipc_message(0, code, "WebPage::1", "StorBase", fields, 200 + n))


def u32(v):
    return struct.pack("<I", v)


# ---- eventlog_file: the binary event log ------------------------------------

def log_record(kind, time, etype, qualifier, serial, data=b"", device_kind=0):
    r = bytearray(64)
    r[0] = ord(kind)
    r[4:8] = u32(time)
    r[8] = etype
    r[9] = qualifier
    r[10:25] = serial.encode().ljust(15)[:15]
    r[25:25 + len(data)] = data
    r[28] = device_kind
    if device_kind == 0:
        r[60] = 0xFF
    return bytes(r)


def chained_log(records, order, write_pos, high_water=None):
    """A log of the records {offset: data}, chained from the oldest to the
    newest in `order` (their offsets), each record's links consistent with
    its neighbours' (random bytes rarely make such a chain). The high-water
    mark defaults to the end of the record furthest in the file; the file
    holds every record whole whatever the header says."""
    end = max(at + 8 + len(data) for at, data in records.items())
    high = end if high_water is None else high_water
    body = bytearray(max(end, high))
    body[0:16] = u32(high) + u32(order[0]) + u32(order[-1]) + u32(write_pos)
    for at, data in records.items():
        body[at + 8:at + 8 + len(data)] = data
    for k, at in enumerate(order):
        body[at:at + 8] = u32(order[k - 1]) + u32(order[(k + 1) % len(order)])
    return bytes(body)


def patched(data, at, value):
    """`data` with the 32-bit word at `at` replaced by `value`."""
    return data[:at] + u32(value) + data[at + 4:]


def event_log(records, size, order=None):
    """A log of 64-byte records laid out one after the other from offset 16;
    `order` lists the physical slots from oldest to newest (default: in
    place order), `size` is the log size the file is read with."""
    n = len(records)
    if n == 0:
        return u32(16) * 4
    offsets = [16 + 72 * i for i in range(n)]
    order = order if order is not None else list(range(n))
    end = offsets[order[-1]] + 72
    return chained_log(dict(zip(offsets, records)), [offsets[slot] for slot in order], 16 if end >= size else end)


def eventlog_seeds():
    t = 1765702800  # 2025-12-14 09:00 UTC
    disk = log_record("C", t, 14, 1, "0004AC00000100D", bytes([1, 2, 3, 0, 5]) + bytes(15) + b"\x31\x10")
    adapter = log_record("C", t + 60, 10, 2, "S0000011", b"\x01\x33\x44\x01" + b"adapter text", 1)
    fixed = log_record("F", t + 120, 14, 0, "0004AC00000200D", b"\x04\x10\x00\x00")
    lost = log_record("L", t + 180, 0, 0, "")
    enclosure = log_record("C", t + 240, 21, 0, "ENCL0001", b"\x00\x00\x00\x02" + bytes.fromhex("5000000000000001"), 2)
    put("eventlog_file", "empty", event_log([], 256))
    put("eventlog_file", "three", event_log([disk, adapter, lost], 256))
    put("eventlog_file", "full", event_log([disk, adapter, fixed, enclosure], 304))
    # Wrapped: the newest record went back to the start over the oldest.
    put("eventlog_file", "wrapped", event_log([enclosure, disk, adapter, fixed], 304, order=[1, 2, 3, 0]))
    # Chains whose every link agrees with its neighbours' that the check
    # refuses all the same: no walk could read them whole, or an append would
    # write over records they hold.
    three = {16: disk, 88: adapter, 160: fixed}
    put("eventlog_file", "refused-out-of-file-order", chained_log(three, [16, 160, 88], 232))
    put("eventlog_file", "refused-back-past-the-first", chained_log({88: disk, 160: adapter}, [88, 160], 232))
    put("eventlog_file", "refused-no-room-at-the-end", chained_log({16: disk, 88: adapter}, [16, 88], 16, high_water=96))
    # Logs the check refuses whose header or links name places an append
    # must not write: the record behind the file's end or in the header, the
    # links of a record past the file (named by the header, or by the link of
    # an oldest record the append drops). Opened without the check, the
    # append is refused and the file stays as it was.
    one = chained_log({16: disk}, [16], 88)
    put("eventlog_file", "refused-append-behind-the-file-end", chained_log({16: disk}, [16], 100))
    put("eventlog_file", "refused-append-into-the-header", chained_log({16: disk}, [16], 8))
    put("eventlog_file", "refused-append-to-an-oldest-past-the-file", patched(one, 4, 1000))
    three_in_order = chained_log(three, [16, 88, 160], 232)
    put("eventlog_file", "refused-append-to-a-newest-past-the-file", patched(three_in_order, 8, 1000))
    put("eventlog_file", "refused-append-to-a-linked-record-past-the-file", patched(three_in_order, 20, 1000))


# ---- version_block: the driver image's version block ------------------------

def vs_node(key, value=b"", children=(), text=False):
    k = (key + "\0").encode("utf-16-le")
    head_len = 6 + len(k)
    pad1 = (4 - head_len % 4) % 4
    body = value + bytes((4 - len(value) % 4) % 4) if children else value
    kids = b"".join(c + bytes((4 - len(c) % 4) % 4) for c in children)
    length = head_len + pad1 + len(body) + len(kids)
    value_length = len(value) // 2 if text else len(value)
    return struct.pack("<HHH", length, value_length, 1 if text else 0) + k + bytes(pad1) + body + kids


def vs_string(key, text):
    return vs_node(key, (text + "\0").encode("utf-16-le"), text=True)


def version_block(strings, version=(1, 20, 0, 7)):
    ms = version[0] << 16 | version[1]
    ls = version[2] << 16 | version[3]
    fixed = struct.pack("<13I", 0xFEEF04BD, 0x10000, ms, ls, ms, ls, 0x3F, 0, 0x40004, 3, 6, 0, 0)
    table = vs_node("040904b0", children=[vs_string(k, v) for k, v in strings], text=True)
    string_info = vs_node("StringFileInfo", children=[table], text=True)
    var = vs_node("Translation", struct.pack("<HH", 0x0409, 0x04B0))
    var_info = vs_node("VarFileInfo", children=[var], text=True)
    return vs_node("VS_VERSION_INFO", fixed, children=[string_info, var_info])


def version_seeds():
    strings = [("CompanyName", "Simulated Adapters"), ("FileVersion", "qvxssa 1.20.0.7"),
               ("ProductVersion", "1.20")]
    put("version_block", "image", b"MZ" + bytes(62) + version_block(strings))
    put("version_block", "block-only", version_block([("FileVersion", "2.0")], (2, 0, 0, 0)))


# ---- driver_request: the driver's miniport request buffer -------------------

def driver_request(node, cls, command, service, parm=b"", recv=0, stat=0, control=0x80000001):
    areas = [("parm", len(parm)), ("xmit", 0), ("recv", recv), ("stat", stat)]
    data = bytearray()
    ddrs = b""
    for name, size in areas:
        if size:
            ddrs += bytes(3) + bytes([1]) + u32(len(data)) + u32(0) + u32(size)
            data += parm if name == "parm" else bytes(size)
        else:
            ddrs += bytes(3) + bytes([11]) + u32(0) + u32(0) + u32(0)
    dpb = bytearray(112)
    dpb[32:36] = u32(node)
    dpb[36:40] = u32(service)
    dpb[40:42] = struct.pack("<H", command)
    dpb[42] = cls
    dpb[44:108] = ddrs
    header = u32(28) + b"qvxssa " + bytes(1) + u32(4096) + u32(control) + u32(0) + u32(112 + len(data))
    return header + bytes(dpb) + bytes(data)


def driver_seeds():
    number = bytearray(driver_request(0, 0, 0, 0, control=0x80000002) + bytes(4))
    number[24:28] = u32(112 + 4)  # the adapter number comes back in the data area
    put("driver_request", "adapter-number", bytes(number))
    put("driver_request", "health-check", driver_request(11, 2, 30, 1, stat=32))
    put("driver_request", "serial", driver_request(11, 3, 8, 1, stat=8))
    put("driver_request", "adapter-uid", driver_request(11, 2, 94, 7, recv=8, stat=16))
    put("driver_request", "all-uids", driver_request(11, 2, 153, 9, recv=256, stat=16))
    put("driver_request", "bus-slot", driver_request(12, 3, 1, 1, stat=8))
    put("driver_request", "iacl-presence", driver_request(11, 2, 101, 6, parm=bytes([1, 0, 0, 0, ord("D"), 0, 0, 0]),
                                                          recv=64, stat=16))
    put("driver_request", "queue-newest", driver_request(1, 2, 112, 8, stat=4))
    put("driver_request", "queue-get", driver_request(1, 2, 110, 8, parm=u32(1) + bytes([17, 0, 0, 0]), recv=136,
                                                      stat=16))
    event = bytes([0, 14, 1, 0]) + b"0004AC00000100D".ljust(20) + u32(4) + b"\x04\x10\x00\x00" + bytes(32)
    put("driver_request", "queue-post", driver_request(1, 2, 20, 1, parm=event))


# ---- logger_request: items of the proxy event queue -------------------------

def queue_item(kind, data):
    return bytes([kind]) + data.ljust(136, b"\0")


def logger_request(function, request_id, data=b""):
    return queue_item(16, u32(function) + u32(request_id) + data)


def logger_seeds():
    event = bytes([0, 14, 1, 0]) + b"0004AC00000100D".ljust(20) + u32(4) + b"\x04\x10\x00\x00"
    adapter_event = bytes([1, 10, 2, 0]) + b"S0712011".ljust(20) + u32(12) + b"\x01\x33\x44\x01adapter"
    put("logger_request", "events-then-view", queue_item(1, event) + queue_item(1, adapter_event)
        + logger_request(3, 7, u32(0) + u32(1) + b"view.txt\0"))
    put("logger_request", "running", logger_request(1, 1))
    put("logger_request", "analyse", queue_item(1, event) + logger_request(2, 2, u32(2) + u32(946688400) + u32(24)
                                                                          + b"report.txt\0"))
    put("logger_request", "fix-then-clear", queue_item(1, event) + logger_request(4, 3, b"0004AC00000100D")
        + logger_request(11, 4))
    put("logger_request", "reload", logger_request(9, 5, b"evnctrlf.txt\0"))
    put("logger_request", "link-check-and-unknown", logger_request(13, 6) + logger_request(40, 8))
    put("logger_request", "stop", logger_request(0, 9))


# ---- adapter_answer: IACL answers the library parses -------------------------
# The first byte picks the opcode whose answers are replaced (2, 3, 4, 10, 12,
# 15, 16, 27, 45, 5, 6, 17, 18, 35, 40 in this order); the rest is the answer
# from its length word.

def sns(serial, state=b")"):
    return serial.ljust(16, b"\0") + state + b"\0\0\0"


def sds_entry(ident, width, offset, low, high, default, step, flags):
    return struct.pack("<BBHIIIII", ident, width, offset, low, high, default, step, flags)


def answer_seeds():
    put("adapter_answer", "count-37", bytes([0]) + u32(4) + u32(37))
    put("adapter_answer", "list-page", bytes([1]) + u32(40) + sns(b"ACD00000010000D") + sns(b"ACD00000020000D", b"("))
    put("adapter_answer", "view-array", bytes([2]) + u32(44) + u32(3) + u32(6000) + struct.pack("<H", 512)
        + bytes(30) + b"*\0\0\0")
    put("adapter_answer", "components", bytes([3]) + u32(60) + sns(b"ACD00000010000D", b"A")
        + sns(b"ACD00000020000D", b"A") + sns(b"Blank ReservedZ", b">"))
    entries = (sds_entry(1, 16, 0, 512, 524, 512, 12, 0) + sds_entry(3, 16, 48, 16, 64, 32, 16, 0x20000000)
               + sds_entry(12, 3, 44, 0, 7, 4, 1, 0))
    put("adapter_answer", "sds", bytes([4]) + u32(4 + len(entries)) + bytes([3, 16, 0, 3]) + entries)
    inquiry = bytearray(164)
    inquiry[6] = 0x40
    inquiry[8:16] = b"QVX  SES"
    inquiry[16:32] = b"TKWM4500      xS"
    inquiry[32:36] = b"0367"
    inquiry[50:52] = b"12"
    inquiry[102:107] = b"98123"
    put("adapter_answer", "inquiry", bytes([5]) + u32(164) + bytes(inquiry))
    put("adapter_answer", "hops", bytes([6]) + u32(8) + bytes([255, 255, 5, 1, 0, 0, 0, 0]))
    record = b"ISALSIGN" + u32(7) + bytes(4) + b"PRIVDISK" + b"S0712011"
    put("adapter_answer", "privacy", bytes([7]) + u32(32) + record)
    put("adapter_answer", "bulk", bytes([8]) + u32(40) + sns(b"ACD00000010000D", b"A") + sns(b"ACD00000020000D", b"A"))
    put("adapter_answer", "candidate-count", bytes([9]) + u32(4) + u32(20))
    put("adapter_answer", "candidate-page", bytes([10]) + u32(40) + sns(b"ACD00000010000D") + sns(b"ACD00000020000D"))
    put("adapter_answer", "exchange-count", bytes([11]) + u32(4) + u32(3))
    put("adapter_answer", "exchange-page", bytes([12]) + u32(20) + sns(b"ACD00000050000D"))
    put("adapter_answer", "order", bytes([13]) + u32(16) + bytes(4) + bytes([2, 1, 2, 0, 4, 1, 2, 0, 255, 0, 2, 0]))
    label = b"*SSACOPY*\0".ljust(11, b"\0") + b"\1" + bytes(4) + u32(2) + bytes(4) + b"COPY1\0"
    put("adapter_answer", "copy-label", bytes([14]) + u32(128) + label.ljust(128, b"\0"))


# ---- enclosure: the packed enclosure list and the SES pages ----------------

def enclosure_record(descriptors=None, adapters=(b"S0712011",)):
    identity = bytes([1, 0]) + bytes([0, 0, 0, 7]) + bytes([0, 4, 0xAC, 0xE0, 0, 0, 0, 1])
    identity += b"QVX     \0" + b"SSA DRAWER  DRW1\0" + b"T012\0" + b"QX031710\0"
    elements = bytes([44, 0, 75, 65, 30, 25]) + bytes([1]) + bytes([1, 0, 0, 0]) + bytes([1, 1])
    elements += (u32(3) + bytes([3])) * 3
    slots = bytes([0, 1, 1, 1, 0]) + b"ACD00001000100D" + u32(0x4B) + u32(1)
    for n in range(2, 17):
        slots += bytes([0xFF, 5, n, 0, 2, 0xFF])
    bypass = b"".join(bytes([1, number, 0x42, 0]) for number in (1, 16, 4, 5, 8, 9, 12, 13))
    tail = b""
    if descriptors is not None:
        tail += u32(len(descriptors)) + descriptors
    tail += u32(len(adapters)) + b"".join(a + b"\0" for a in adapters)
    return identity + elements + slots + bypass + tail


def descriptor_page():
    page = bytearray(772)
    page[0] = 7
    page[2:4] = (768).to_bytes(2, "big")
    for s in range(16):
        at = s * 16 + 26 + (12 if s >= 8 else 0)
        page[at:at + 12] = b"2 1   2 =   " if s == 0 else b"2 =   2 o   "
    for at, text in ((308, b"QX031720\0"), (320, b"DRW1BYP00001\0"), (568, b"QX031730\0"),
                     (620, b"QX031740\0"), (632, b"DRW1PSU00001\0"), (692, b"QX031750\0"),
                     (704, b"DRW1CTL00001\0"), (720, b"0042\0"), (736, b"QX031760\0"), (748, b"DRW1PNL00001\0")):
        page[at:at + len(text)] = text
    return bytes(page)


def enclosure_seeds():
    put("enclosure", "list-empty", bytes([0]) + u32(0))
    put("enclosure", "list-one", bytes([0]) + u32(1) + enclosure_record())
    put("enclosure", "list-two-adapters", bytes([0]) + u32(2) + enclosure_record()
        + enclosure_record(adapters=(b"S0712011", b"S0712021")))
    put("enclosure", "list-descriptors", bytes([2]) + u32(1) + enclosure_record(descriptor_page()))
    put("enclosure", "list-no-page", bytes([2]) + u32(1) + enclosure_record(b""))
    page1 = bytearray(88)
    page1[0], page1[3], page1[8], page1[10], page1[11] = 1, 84, 0x11, 8, 44
    page1[12:20] = bytes([0, 4, 0xAC, 0xE0, 0, 0, 0, 1])
    page1[20:56] = b"QVX     SSA DRAWER  DRW1T012QX031710"
    for t, (kind, count) in enumerate(((1, 8), (1, 8), (0x80, 8), (3, 3), (2, 2), (4, 1), (7, 1), (0x0C, 1))):
        page1[56 + 4 * t:58 + 4 * t] = bytes([kind, count])
    page2 = bytearray(172)
    page2[0], page2[3] = 2, 168
    for s in range(16):
        at = 12 + 4 * s if s < 8 else 48 + 4 * (s - 8)
        page2[at:at + 4] = bytes([1, s + 1, 1 if s == 0 else 0, 0])
    for n, number in enumerate((1, 16, 4, 5, 8, 9, 12, 13)):
        page2[84 + 4 * n:88 + 4 * n] = bytes([1, number, 0x42, 0])
    for at in (120, 124, 128):
        page2[at:at + 4] = bytes([1, 0, 0x5A, 3])
    page2[136], page2[140], page2[144], page2[146], page2[152], page2[160] = 1, 1, 1, 44, 1, 1
    page5 = bytearray(172)
    page5[0], page5[3] = 5, 168
    page5[144:148] = bytes([75, 65, 30, 25])
    put("enclosure", "ses-page1", bytes([1 | (0 << 1)]) + bytes(page1))
    put("enclosure", "ses-page2", bytes([1 | (1 << 1)]) + bytes(page2))
    put("enclosure", "ses-page5", bytes([1 | (2 << 1)]) + bytes(page5))
    put("enclosure", "ses-page7", bytes([1 | (3 << 1)]) + descriptor_page())
    put("enclosure", "ses-every-page", bytes([1 | (4 << 1)]) + bytes(page2))
# ---- loop_answer: loop positions and port states ------------------------------
# Each answer of 2/93/7 or 2/99/7 in turn takes 33 bytes: a byte that picks the
# application result (0-3 success, then -1, -2, -8, -693, -7), then the Status
# area.

def loop_answer(result, status):
    return bytes([result]) + bytes(status).ljust(32, b"\0")


def position(node_type, uid, links, port=1, last=0, other=0):
    s = bytearray(32)
    s[3] = last
    s[8] = port
    s[10] = node_type
    s[12] = other
    s[16:24] = uid
    s[24] = links
    return s


def loop_seeds():
    a1 = bytes.fromhex("0004AC7100000000")
    b1 = bytes.fromhex("0004AC7200000000")
    disk = bytes.fromhex("0004ACD000000100")
    walk = (loop_answer(0, position(252, a1, 0xC0)) + loop_answer(0, position(1, disk, 0xE0))
            + loop_answer(0, position(251, b1, 0xE0, other=0x70)) + loop_answer(0, position(252, a1, 0xE0)))
    put("loop_answer", "closed-walk", walk)
    put("loop_answer", "other-sic", loop_answer(0, position(252, a1, 0xC0)) + loop_answer(0, position(252, a1[:7] + b"\1", 0xE0)))
    put("loop_answer", "end-of-string", loop_answer(0, position(252, a1, 0xC0)) + loop_answer(0, position(1, disk, 0xA0, last=1)))
    put("loop_answer", "hop-count-error", loop_answer(0, position(252, a1, 0xC0)) + loop_answer(4, b""))
    put("loop_answer", "configuring", loop_answer(7, b"") * 4)
    port = bytearray(32)
    port[4:8] = u32(24)
    port[16:20] = bytes([2, 0, 1, 0])
    put("loop_answer", "slow-port", loop_answer(0, port) * 4)
# ---- explorer_snapshot: the explorer's request body and the reply tree -------

def link(next_offset, count):
    return struct.pack("<Ii", next_offset, count)


def explorer_seeds():
    # One adapter opened with filters C (one item with one child) and '['.
    item_child = b"RAID5A________K".ljust(16, b"\0") + link(24, 0)
    item = b"AC50A13A7B00D7D".ljust(16, b"\0") + link(48, 1) + item_child
    filter_c = b"C" + link(9 + len(item), 1) + item
    filter_r = b"[" + link(9, 0)
    adapter = b"S0712011\0" + link(17 + len(filter_c) + len(filter_r), 2) + filter_c + filter_r
    body = u32(1) + adapter
    put("explorer_snapshot", "request-open", body.ljust(1152, b"\0"))
    put("explorer_snapshot", "request-closed", bytes(1152))

    # A reply tree: node 11 open with 'C' (one item) and '[' (one remote).
    def adapter_record(serial, node, level):
        r = bytearray(100)
        r[14:22] = serial
        r[23:27] = u32(1)
        r[32:36] = u32(level)
        r[88:92] = u32(node)
        return r

    resource = bytearray(112)
    resource[16:20] = u32(ord("D"))
    resource[20:24] = u32(ord("C"))
    resource[32:47] = b"AC50A13A7B00D7D"
    resource[48] = ord("G")
    resource[73] = 255
    resource[74] = 2
    resource[104:112] = link(112, 0)
    remote = bytearray(112)
    remote[14:22] = b"S0712021"
    filter_c = b"C" + link(9 + 112, 1) + bytes(resource)
    filter_r = b"[" + link(9 + 112, 1) + bytes(remote)
    a = adapter_record(b"S0712011", 11, 0x3130)
    a[92:100] = link(100 + len(filter_c) + len(filter_r), 2)
    b = adapter_record(b"S0712012", 12, 0x3035)
    b[92:100] = link(100, -5)
    put("explorer_snapshot", "reply", u32(2) + bytes(a) + filter_c + filter_r + bytes(b))


# ---- adapterlist_reply: the adapter list page over a reply to request 100 ---

def adapterlist_seeds():
    def fields(*parts):
        return b"".join(struct.pack("<H", len(p)) + p for p in parts)

    def node(number, bus, slot, adapters):
        n = struct.pack("<IiiiIi", number, bus, 0, slot, 0, len(adapters))
        for serial, local, level, primary in adapters:
            r = bytearray(88)
            r[14:22] = serial
            r[23:27] = u32(local)
            r[31] = primary
            r[32:36] = u32(level)
            n += bytes(r)
        return n

    nodes = (node(11, 1, 3, [(b"S0712011", 1, 0x3130, 1), (b"S0712021", 0, 0x3130, 2)])
             + node(12, 1, -1, [(b"S0712012", 1, 0x3035, 0), (b"S0712031", 0, 0x3034, 0)]))
    sick = bytearray(19)
    sick[11:15] = u32(13)
    sick[15:19] = bytes([0x0D, 0x2B, 0x35, 0])
    put("adapterlist_reply", "two-nodes", bytes([0]) + fields(u32(2) + nodes, u32(0), b"1.20.0.7\0"))
    put("adapterlist_reply", "sick", bytes([0]) + fields(u32(1) + node(11, 1, 3, [(b"S0712011", 1, 0x3130, 1)]),
                                                       u32(1), bytes(sick), b"1.20.0.7\0"))
    put("adapterlist_reply", "failed", bytes([1]) + fields(u32(2) + bytes(8), u32(1), bytes(sick)))


# ---- logger_answers: what the event logger reads from the adapters ----------

def logger_answer_seeds():
    page2 = bytearray(172)
    page2[1] = 0x02          # a critical condition
    page2[12 + 2] = 0x01     # slot 1 reports
    page2[119] = 0x40        # the fans' overall element...
    page2[127] = 0x40        # ...and fan 2 failed
    page2[152] = 0x01        # the controller is OK
    put("logger_answers", "ses-page-fan", bytes([1]) + bytes(page2))
    hop = bytearray(32)
    hop[3] = 1               # the last of an open string
    hop[8] = 2               # reached through port 2
    hop[12] = 0x70           # another adapter
    hop[16:24] = bytes.fromhex("0004AC7200000001")
    hop[24] = 0x40
    put("logger_answers", "loop-position", bytes([2]) + bytes(hop))
    port = bytearray(32)
    port[4:8] = u32(24)
    port[16:18] = struct.pack("<H", 2)
    port[18:20] = struct.pack("<H", 1)
    put("logger_answers", "port-state-slow", bytes([3]) + bytes(port))
    put("logger_answers", "remote-serial-long", bytes([4]) + u32(0) + u32(200) + b"S07120219999")
    put("logger_answers", "disk-list", bytes([0]) + u32(3) + u32(40) + u32(2) + b"0004AC00000100D\0" + bytes(4))


def user_store_seeds():
    def field(text, access, key=0x5A):
        f = text.encode().ljust(11, b"\0")
        return bytes(b ^ ((access + key) & 0xFF) for b in f)

    def record(name, password, access, addresses=None):
        r = field(name, access) + field(password, access) + bytes([access])
        if addresses is not None:
            r += u32(len(addresses)) + b"".join(u32(a) for a in addresses)
        return r

    head = bytes([0x89, 0x53, 0x43, 0x52]) + u32(2)
    put("user_store", "two-users", head + record("admin", "pw", 0x70, []) + record("bob", "x", 0x41, [0x0A010203]))
    put("user_store", "version-0", record("old", "pw", 0x60) + record("older", "pw2", 0x40))
    put("user_store", "cut-tail", (head + record("a", "1", 0x70, [1, 2, 3]))[:-3])
    put("user_store", "huge-count", head + record("a", "1", 0x70, [])[:23] + u32(0xFFFFFFFF))


def web_request_seeds():
    auth = "Authorization: Basic YWRtaW46UzNjcmV0UHc=\r\n"  # admin:S3cretPw
    view = "Authorization: Basic dmlld2VyOlMzY3JldFB3\r\n"  # viewer:S3cretPw
    # Stand for the users' form tokens, which the harness puts in their place
    # (as long as the tokens, so that a body keeps its length).
    admin_token = "&ftoken=@admin" + "@" * 26
    view_token = "&ftoken=@viewer" + "@" * 25
    def get(target, headers=auth):
        return ("GET " + target + " HTTP/1.0\r\nHost: web.example\r\n" + headers + "\r\n").encode()
    def post(body, headers=auth):
        return ("POST /ssa HTTP/1.0\r\nHost: web.example\r\n" + headers +
                "Content-length: %d\r\n\r\n" % len(body) + body).encode()
    put("web_request", "no-login", get("/ssa?pageid=20", ""))
    put("web_request", "user-list", get("/ssa?pageid=20"))
    put("web_request", "record", get("/ssa?pageid=32&srcd=viewer"))
    put("web_request", "new-form", get("/ssa?pageid=20&action=New" + admin_token))
    put("web_request", "new", post("pageid=21&action=New&answer=OK&sname=carol&spword=a1&spword=a1&saccess=View" + admin_token))
    put("web_request", "modify", post("pageid=21&action=Modify&answer=OK&srcd=viewer&sname=viewer&spword=**&spword=**&saccess=Admin&sctrace=on" + admin_token))
    put("web_request", "modify-mask", post("pageid=21&action=Modify&answer=OK&srcd=viewer&sname=viewer&spword=********&spword=********&saccess=View&sctrace=off" + admin_token))
    put("web_request", "modify-password", post("pageid=21&action=Modify&answer=OK&srcd=viewer&sname=viewer&spword=n3wpw&spword=n3wpw&saccess=View&sctrace=off" + admin_token))
    # The form posts to its page's address, whose query names the record.
    body = "pageid=21&action=Modify&answer=OK&srcd=viewer&sname=viewer&spword=********&spword=********&saccess=View" + admin_token
    put("web_request", "modify-from-record", ("POST /ssa?pageid=32&srcd=viewer HTTP/1.0\r\nHost: web.example\r\n" + auth +
                                             "Content-length: %d\r\n\r\n" % len(body) + body).encode())
    put("web_request", "add-address", post("pageid=32&srcd=viewer&action=Add+IP+Address&scnrip=10.1.2.3" + admin_token))
    put("web_request", "add-address-link", get("/ssa?pageid=32&srcd=viewer&action=Add+IP+Address&scnrip=10.1.2.3" + admin_token))
    put("web_request", "delete-address", post("pageid=32&srcd=viewer&action=Delete+IP+Address&scrip=2130706433" + admin_token))
    put("web_request", "reset-address", post("pageid=32&srcd=viewer&action=Reset+IP+Address" + admin_token))
    put("web_request", "view-new", get("/ssa?pageid=20&action=New" + view_token, view))
    put("web_request", "trace", get("/ssa?pageid=34"))
    put("web_request", "relogin", get("/ssa?pageid=0&action=Re-login"))
    put("web_request", "picture", get("/gifs/verylongname.gif", ""))
    put("web_request", "half", b"GET /ssa?pageid=20 HTTP/1.0\r\nHost: x\r\n")


# ---- web_head: the web host's reading of a head beside the framing -------

def web_head_seeds():
    """The first byte sets the size of the pieces the gate takes (its value
    modulo 64, plus one); the rest is what the client sends."""
    host = b"Host: 127.0.0.1:8080\r\n"

    def seed(name, request, piece=16):
        put("web_head", name, bytes([piece - 1]) + request)

    lines = b"".join(b"X-Line-%d: y\r\n" % i for i in range(99))
    seed("get", b"GET /ssa?pageid=0 HTTP/1.0\r\n" + host + b"\r\n")
    seed("get-line-feeds", b"GET /ssa?pageid=0 HTTP/1.0\n" + host.replace(b"\r", b"") + b"\nafter", piece=1)
    seed("cr-line-ends-head", b"GET /ssa?pageid=0 HTTP/1.0\r\n" + host + b"\rX: y\r\nZ: w\r\n\r\n", piece=7)
    seed("post-form", b"POST /ssa HTTP/1.0\r\n" + host + b"Content-length: 11\r\n\r\npageid=5&x=", piece=40)
    seed("post-form-short", b"POST /ssa HTTP/1.0\r\n" + host + b"Content-length: 11\r\n\r\npage", piece=64)
    seed("post-multipart", b"POST /ssa HTTP/1.0\r\nContent-type: multipart/form-data; boundary=BB\r\n"
         b"Content-length: 8\r\n\r\n--BB\r\nxy")
    seed("same-length-twice", b"POST /ssa HTTP/1.0\r\nContent-length: 3\r\nContent-length: 3\r\n\r\nabc")
    # Content-length as HTTP lets it be spelt: no blank after the colon, a
    # tab, leading zeros, in any case.
    seed("length-no-blank", b"POST /ssa HTTP/1.0\r\n" + host + b"Content-Length:11\r\n\r\npageid=5&x=", piece=40)
    seed("length-tab-zeros", b"POST /ssa HTTP/1.0\r\n" + host + b"content-length:\t0011 \r\n\r\npageid=5&x=", piece=9)
    seed("head-unended", b"GET /ssa HTTP/1.0\r\n" + host)
    # The refusals: a request line that would end a head, none with a blank,
    # header lines beyond the hundredth (whole, or as one starts), a line
    # beyond 8 KiB (whole, or not yet ended), and Content-length lines the
    # framing refuses.
    seed("empty-first-line", b"\r\nGET /ssa HTTP/1.0\r\n\r\n")
    seed("cr-first-line", b"\rGET /ssa HTTP/1.0\r\n\r\n")
    seed("no-blank", b"GET\r\n\r\n")
    seed("100-header-lines", b"GET /ssa HTTP/1.0\r\n" + host + lines + b"\r\n", piece=64)
    seed("101-header-lines", b"GET /ssa HTTP/1.0\r\n" + host + lines + b"X-More: y\r\n\r\n", piece=64)
    seed("101st-line-starts", b"GET /ssa HTTP/1.0\r\n" + host + lines + b"X", piece=64)
    seed("line-over-8k", b"GET /ssa HTTP/1.0\r\nCookie: " + b"c" * 8200 + b"\r\n\r\n", piece=64)
    seed("line-over-8k-unended", b"GET /ssa HTTP/1.0\r\nCookie: " + b"c" * 8200, piece=64)
    seed("two-lengths", b"POST /ssa HTTP/1.0\r\nContent-length: 2\r\nContent-length: 3\r\n\r\nabc")
    seed("length-not-digits", b"POST /ssa HTTP/1.0\r\nContent-length: +3\r\n\r\nabc")
    seed("length-beyond-bound", b"POST /ssa HTTP/1.0\r\nContent-length: 65537\r\n\r\n")
    seed("zero-then-length", b"POST /ssa HTTP/1.0\r\nContent-length: 0\r\nContent-Length:3\r\n\r\nabc")
    seed("length-with-nul", b"POST /ssa HTTP/1.0\r\nContent-length: 3\0\r\n\r\nabc")


# ---- download_files: the downloaders' files, pages and VPD ----------------

def hex_record(address, data, rtype=0):
    body = bytes([len(data), address >> 8, address & 0xFF, rtype]) + data
    return (":" + body.hex().upper() + "%02X" % ((-sum(body)) & 0xFF) + "\n").encode()


def download_seeds():
    put("download_files", "intel-hex", bytes([0]) + hex_record(0, b"\x80\x00", 4)
        + hex_record(0x8000, b"043" + bytes(range(13))) + hex_record(0xFFF0, bytes(16)) + b":00000001FF\n")
    data = bytes(range(64))
    total = 0xAAAAAAAA
    for (word,) in struct.iter_unpack("<I", data):
        total = (total + word) & 0xFFFFFFFF
    header = b"(C) maker".ljust(252, b"\0") + struct.pack(">II", len(data), total) + b"10QA0001" + bytes(4)
    put("download_files", "firmware", bytes([1]) + header + data)
    raw = struct.pack("<IIIII", 0xE1A00000, 0xE1A00000, 0xE1A00000, 0, 0xEAFFFFFE) + bytes(108)
    put("download_files", "raw-image", bytes([2]) + raw)
    page1 = bytearray(64)
    page1[3] = 7
    page1[4:11] = bytes([0, 1, 2, 4, 5, 7, 8])
    page1[12:20] = bytes.fromhex("0004ACE000000001")
    put("download_files", "page0", bytes([3]) + bytes(page1))
    page7 = bytearray(8)
    page7[0] = 7
    for text in (b"ENCL DRW1 ", b"x" * 12, b"FN QX031750\0SN DRW1CTL00001\0CL 0042".ljust(40, b"\0")):
        page7 += struct.pack(">I", len(text)) + text
    page7[2:4] = struct.pack(">H", len(page7) - 4)
    put("download_files", "page7", bytes([4]) + bytes(page7))
    vpd = bytearray(b"VPD\0\0\0\0")
    for kw, value in ((b"PN", b"QX10A100"), (b"SN", b"S0712011"), (b"LL", b"10")):
        vpd += b"*" + kw + bytes([(4 + len(value)) // 2]) + value
    vpd[4] = (len(vpd) - 7) // 2
    put("download_files", "vpd", bytes([5]) + bytes(vpd))
    put("download_files", "names", bytes([6]) + b"mcode043.hex")


# ---- deviceviews_reply: page, status, then 2-byte-length reply fields ---------
def device_view_seeds():
    def fields(*parts):
        return b"".join(struct.pack("<H", len(p)) + p for p in parts)

    def resource(serial, usage, state=b")", network=2):
        r = bytearray(104)
        r[16:20] = u32(usage)
        r[20:24] = u32(usage)
        r[32:32 + len(serial)] = serial
        r[48:49] = state
        r[73] = 255
        r[74] = network
        return bytes(r)

    adapter = bytearray(88)
    adapter[14:22] = b"S0712011"
    adapter[31] = 1
    adapter[32:36] = u32(0x3130)
    adapter[36:40] = u32(3)
    adapter[40:44] = u32(2)
    node = bytes(24) + bytes(adapter)
    vpd = b"VPD\0\x06\0\0" + b"*PN\x06QX10A100" + b"*LL\x03" + b"10" + b"*Z1\x03" + b"32"
    put("deviceviews_reply", "adapter-view", bytes([0, 0]) + fields(u32(1), node, vpd + b"\0"))
    put("deviceviews_reply", "vpd-length", bytes([0, 0]) + fields(u32(1), node) + fields(u32(200), vpd))
    filters = u32(710) + u32(3) + b"".join(u32(ord(c)) + bytes(8) for c in "KAY")
    put("deviceviews_reply", "logical-view", bytes([2, 0]) + fields(filters, b"\4"))
    spares = u32(3) + resource(b"ACD00000090000D", ord("D"), network=1) + \
        resource(b"ACD00000150000D", ord("D"), network=0) + resource(b"ACD00000160000D", ord("D"))
    put("deviceviews_reply", "hot-spares", bytes([4, 0]) + fields(spares))
    put("deviceviews_reply", "count-past-field", bytes([3, 0]) + fields(u32(9) + resource(b"RAID5A________K", ord("K"))))
    put("deviceviews_reply", "failed", bytes([8, 1]) + fields(u32(202) + u32(0) + bytes(4)))
    # The array view: adapter type, detail record, no attributes; members.
    array = resource(b"RAID5A________K", ord("K")) + u32(4) + bytes(8)
    put("deviceviews_reply", "array-view", bytes([9, 0]) + fields(u32(0x3130), array, u32(0)))
    members = u32(2) + resource(b"ACD00000010000D", ord("D"), b"<") + resource(b"ACD00000020000D", ord("D"))
    put("deviceviews_reply", "array-members", bytes([9, 0]) + fields(u32(4), members, u32(0)))
    put("deviceviews_reply", "nvram-entry", bytes([11, 0]) + fields(u32(1) + resource(b"OLDR5_________K", ord("X"), b"G")))
    # The disk view: the record request's flags and record, then the VPD
    # counts and texts (the same fields answer both requests).
    texts = b"QVX     \0DCHC09          \0\0" + b"5858\0"
    put("deviceviews_reply", "disk-view",
        bytes([12, 0]) + fields(u32(5), resource(b"ACD00000010000D", ord("K")), u32(0x3130), u32(0), texts))
    put("deviceviews_reply", "attach-page", bytes([13, 0]) + fields(u32(10), resource(b"ACD00000010000D", ord("A"))))
    put("deviceviews_reply", "exchange-page",
        bytes([14, 0]) + fields(u32(2) + resource(b"ACD000000A0000D", ord("D")) + resource(b"Blank ReservedZ", ord("D"))))
    # The physical view: a loop record per network and the adapter type.
    def entry(kind, serial, usage=0, link=255, cached=b"", cached_usage=0, status=41):
        e = bytearray(63)
        e[4] = kind
        e[6:10] = struct.pack("<f", 4.5e9)
        e[10:14] = u32(usage)
        e[18] = link
        e[24:24 + len(serial)] = serial
        e[40:40 + len(cached)] = cached
        e[56:60] = u32(cached_usage)
        e[61] = status
        return bytes(e)

    def loop(kind, wrapped, port1, port2, state=0):
        return u32(state) + u32(kind) + u32(wrapped) + u32(len(port1)) + u32(len(port2)) + b"".join(port1 + port2)

    me = entry(ord("Z"), b"S0712011", link=0)
    disks = [entry(ord("["), b"0000004AC5000%02dD" % i, ord("A")) for i in range(1, 4)]
    fw = entry(ord("["), b"0000004AC500007D", ord("E"), cached=b"RAID5A________C", cached_usage=ord("C"))
    remote = entry(ord("Z"), b"S0712021", link=16)
    put("deviceviews_reply", "physical-closed",
        bytes([9, 0]) + fields(loop(950, 0, [me] + disks + [remote, fw], [me]), loop(950, 0, [me], [me]), u32(0x3130)))
    put("deviceviews_reply", "physical-open",
        bytes([10, 0]) + fields(loop(960, 2, [me] + disks[:2], [me, disks[2]]), bytes(83), u32(0x3130)))
    # All resources: the block count, then the blocks.
    def block(serial, records):
        return serial.ljust(9, b"\0") + u32(len(records)) + b"".join(records)

    attached = bytearray(resource(b"0000004AC500007D", ord("D")))
    attached[12:16] = u32(10)
    attached[84:87] = b"F,G"
    put("deviceviews_reply", "all-resources",
        bytes([11, 0]) + fields(u32(2), block(b"S0712011", [resource(b"RAID5A________K", ord("K"))]) +
                                block(b"S0712012", [resource(b"RAID5B________K", ord("K"))])))
    put("deviceviews_reply", "all-attached", bytes([12, 0]) + fields(u32(1), block(b"S0712011", [bytes(attached)])))
    # The pool list and one pool's view.
    def summary(pool_id, flags, spares=1):
        return u32(spares) + u32(1) + u32(2) + bytes([pool_id, flags])

    put("deviceviews_reply", "pool-list",
        bytes([14, 0]) + fields(u32(3) + u32(2) + b"\x21" + summary(0, 0) + summary(1, 0x21) + summary(2, 0x10, 0)))
    component = b"0000004AC500001D".ljust(16, b"\0") + u32(0x30) + b"\0"
    view = u32(1) + u32(2) + u32(1) + u32(1) + u32(1) + bytes([1, 0x21]) + b"0000004AC500009D".ljust(16, b"\0") + \
        u32(1) + b"RAID5A________K".ljust(16, b"\0") + component
    put("deviceviews_reply", "pool-view", bytes([15, 0]) + fields(u32(0), view, u32(1) + resource(b"0000004AC500009D", ord("Y"))))


# ---- enclosure_pages: page, status, then 2-byte-length reply fields ----------
def enclosure_page_seeds():
    def fields(*parts):
        return b"".join(struct.pack("<H", len(p)) + p for p in parts)

    record = enclosure_record()
    put("enclosure_pages", "list", bytes([0, 0]) + fields(u32(1) + record))
    put("enclosure_pages", "list-count-past-field", bytes([0, 0]) + fields(u32(5) + record))
    put("enclosure_pages", "view", bytes([1, 0]) + fields(record, descriptor_page()))
    put("enclosure_pages", "view-short-page", bytes([1, 0]) + fields(record, descriptor_page()[:700]))
    put("enclosure_pages", "view-not-found", bytes([1, 1]) + fields(u32(600) + bytes(8)))
    put("enclosure_pages", "settings", bytes([2, 0]) + fields(record))
    put("enclosure_pages", "apply", bytes([3, 0]) + fields(b"", b"lwt=12&hwt=40&edsp=AB&bpm02=8&encs03=1&pw01=1"))
    put("enclosure_pages", "apply-refused", bytes([3, 0]) + fields(b"", b"lwt=30&bpm00=abc&edsp=ABCDE"))
# ---- wizard_reply: step and status, submitted values, NUL, reply fields -------
def wizard_seeds():
    def fields(*parts):
        return b"".join(struct.pack("<H", len(p)) + p for p in parts)

    def entry(ident, width, offset, lo, hi, value, step, flags=0):
        return struct.pack("<BBHIIIII", ident, width, offset, lo, hi, value, step, flags)

    entries = entry(1, 16, 0, 512, 524, 512, 12, 16) + entry(21, 8, 32, 0, 1, 0, 1, 0x200) + \
        entry(3, 16, 48, 16, 64, 32, 16, 0x30000000) + entry(16, 8, 80, 0, 60, 10, 1, 32)
    attributes = fields(u32(4), u32(3), u32(16), entries)
    values = b"&newarn=array1&numacomp=3&1=512&21=A&3=32&16=10"
    record = bytearray(104)
    record[16:20] = u32(ord("D"))
    record[32:47] = b"AC50A1000001D0D"
    record[48:49] = b")"
    candidates = fields(u32(1), u32(1), u32(1) + bytes(record), u32(2), b"\0\3", b"DRW1\0\1")
    put("wizard_reply", "attributes", bytes([0]) + b"\0" + attributes)
    put("wizard_reply", "candidates", bytes([2]) + values + b"\0" + attributes + candidates)
    put("wizard_reply", "create-raid10", bytes([4]) + values.replace(b"numacomp=3", b"numacomp=4") +
        b"&cArrCandSN=00AC50A1000001D0DA&cArrCandSN=01AC50A1000002D0DA&cArrCandSN=02AC50A1000003D0DA"
        b"&cArrCandSN=03AC50A1000004D0DA&r00=2+(Secondary)&r01=1+(Primary)&r02=1+(Secondary)&r03=2+(Primary)\0" +
        attributes)
    put("wizard_reply", "confirm", bytes([10]) + b"&newarn=m_____________O&numacomp=2&cArrCandSN=00AC50A1000001D0D"
        b"&cArrCandSN=01AC50A1000002D0D&l00=DRW1-1&p00=3\0")
    put("wizard_reply", "failed", bytes([1]) + b"\0" + fields(u32(202) + u32(0) + bytes(4)))


# ---- storcfg_answers: storcfg's list page count and SDS fields -------------
# 328 bytes of list answer, a 32-byte attribute block, then SDS data.

def storcfg_answer_seeds():
    page = (u32(3) + u32(40) + sns(b"ACD00000010000D") + sns(b"ACD00000020000D")).ljust(328, b"\0")
    long_page = (u32(3) + u32(400)).ljust(328, b"\0")
    block = struct.pack("<H", 512) + struct.pack("<H", 7) + bytes(28)
    fields = (sds_entry(1, 16, 0, 512, 524, 512, 12, 0) + sds_entry(2, 16, 16, 0, 1023, 0, 1, 0)
              + sds_entry(12, 3, 13, 0, 7, 4, 1, 0))
    put("storcfg_answers", "attached-disk", page + block + bytes([0, 0, 0, 3]) + fields)
    bad = sds_entry(5, 16, 250, 0, 1, 0, 1, 0) + sds_entry(6, 12, 8, 0, 1, 0, 1, 0)
    put("storcfg_answers", "past-the-block", long_page + block + bytes([0, 0, 0, 9]) + bad)
    # Read-data answers: a privacy record with an owner, and a boot block
    # whose read announces far more than a block.
    record = b"ISALSIGN" + u32(4) + bytes(4) + b"PRIVDISK" + b"S0712011"
    put("storcfg_answers", "privacy-owner", (u32(27) + u32(32) + record).ljust(328, b"\0") + block)
    put("storcfg_answers", "boot-announces-more", (u32(27) + u32(0x7FFFFFFF)).ljust(328, b"\0") + block)
    # A disk's inquiry data, a step of 0 and the power-of-two flag with a
    # minimum of 0.
    inquiry = (bytes(8) + b"QVX     " + b"TKWM3    DRIVE S" + b"1234" + bytes(14) + b"99").ljust(102, b" ")
    inquiry = (inquiry + b"19991").ljust(110, b"\0")
    pages = bytes([0, 3, 0, 36]).ljust(36, b"\0") + b"SV12" + bytes([0, 0x80, 0, 16]) + b"DRIVESERIAL00001"
    odd = sds_entry(3, 16, 0, 0, 64, 0, 0, 0) + sds_entry(4, 16, 16, 0, 64, 0, 1, 1 << 29)
    put("storcfg_answers", "inquiry-and-odd-checks", (inquiry + pages).ljust(328, b"\0") + bytes(32)
        + bytes([0, 0, 0, 2]) + odd)


# ---- logger_pages_reply: the event logger's pages over a back-end reply ----
# Byte 0: the page in bits 0-2, the status in bits 3-5; then the fields.

def logger_pages_seeds():
    def fields(*parts):
        return b"".join(struct.pack("<H", len(p)) + p for p in parts)

    report = (b"14 Dec 2026 20:41:38|ACD00000010000D|Disk|SSA_DISK_ERR1|10410|DRW1|1\n"
              b"14 Dec 2026 20:41:39|ACD00000110000D|Disk|SSA_DISK_ERR1|10410|DRW2|1\n"
              b"14 Dec 2026 20:41:40|ACD00000110000D|Disk|SSA_DISK_ERR1|10410|DRW2|1\n"
              b"14 Dec 2026 20:41:40|S0712011       |Adapter|SSA_HDW_ERROR|24000\n"
              b"14 Dec 2026 20:41:41|0004ace000000001|Enclosure|SSA_ENCL_ERR1|80232|DRW\n1\n\0")
    put("logger_pages_reply", "analysis", bytes([0]) + fields(u32(1), report))
    put("logger_pages_reply", "fix-then-analysis", bytes([1]) + fields(u32(1), report))
    put("logger_pages_reply", "analysis-empty", bytes([0]) + fields(u32(2)))
    put("logger_pages_reply", "analysis-timeout", bytes([1 << 3]) + fields(u32(0)))
    view = b"14 Dec 2026 20:41:38  ACD00000010000D  Disk  <b>text</b>\n               70 00 00 00\n\0"
    put("logger_pages_reply", "view", bytes([2]) + fields(u32(5), view))
    entries = bytes([6]) + b"44C??\0" + bytes([20]) + b"?????\0"
    put("logger_pages_reply", "control-file", bytes([3]) + fields(b"ssaevent.log\0", u32(1024), u32(10), u32(2),
                                                                  entries))
    put("logger_pages_reply", "logger", bytes([4]) + fields(b"1.43"))
    put("logger_pages_reply", "clear", bytes([5]) + fields(u32(13)))
    put("logger_pages_reply", "control-save", bytes([6]) + fields(u32(10)))
    put("logger_pages_reply", "start-refused", bytes([7 | 6 << 3]) + fields())


# ---- dump_record: the configuration record of request 530 -------------------
# The adapter part (546 bytes), the filters with their resource entries (172
# bytes, attributes, components), then the enclosure list.

def dump_record_seeds():
    def entry(serial, kind, usage, attributes=(), components=()):
        e = bytearray(172)
        e[0:4] = struct.pack("<f", 9.1e9)
        e[4:8] = u32(512)
        e[16:20] = u32(ord(kind))
        e[20:24] = u32(ord(usage))
        e[32:32 + len(serial)] = serial
        e[48] = ord(")")
        e[104:107] = b"QVX"
        e[168:172] = bytes([0, 1, 2, 0])
        out = bytes(e) + u32(len(attributes))
        out += b"".join(bytes([i]) + u32(v) + u32(unit) for i, v, unit in attributes)
        return out + u32(len(components)) + b"".join(components)

    head = bytearray(546)
    head[0:8] = b"S0712011"
    head[9:13] = u32(11)
    head[21:25] = u32(1)
    head[25] = 1
    head[26:30] = u32(0x3130)
    vpd = b"VPD\0\x06\0\0" + b"*SN\x06S0712011" + b"*LL\x03" + b"10"
    head[30:34] = u32(3)
    head[34:34 + len(vpd)] = vpd
    disk = entry(b"ACD00000010000D", "D", "K")
    array = entry(b"RAID5A________K", "K", "K", [(1, 512, 16), (21, 0, 0x200)],
                  [entry(b"ACD00000010000D", "D", "K")])
    filters = u32(2) + b"D" + u32(1) + disk + b"K" + u32(1) + array
    put("dump_record", "adapter-and-resources", bytes(head) + filters + u32(0))
    put("dump_record", "count-past-the-end", bytes(head) + u32(1) + b"K" + u32(999) + array)


# ---- ipc_application: buffers the application's node receives ----------------
# A byte (odd: the buffer answers the request that waits), then the buffer.

def ipc_application_seeds():
    put("ipc_application", "request", bytes([0]) + ipc_message(0, 100, "WebPage::1", "FuzzNode", [u32(11)], 5))
    put("ipc_application", "reply", bytes([1]) + ipc_message(1, 0, "StorBase", "FuzzNode", [u32(0), b"A1\0"], 1))
    put("ipc_application", "ping", bytes([0]) + ipc_message(2, 0, "Peer", "FuzzNode", [], 9))


# ---- snapshot_request: the body of request 550 --------------------------------

def explorer_body(adapters):
    """An explorer request: adapters [(serial, [(letter, [(value, children)])])]."""
    def item(value, children):
        kids = b"".join(item(v, c) for v, c in children)
        return value.ljust(16, b"\0")[:16] + u32(24 + len(kids)) + u32(len(children)) + kids

    def filt(letter, items):
        kids = b"".join(item(v, c) for v, c in items)
        return letter + u32(9 + len(kids)) + u32(len(items)) + kids

    def adapter(serial, filters):
        kids = b"".join(filt(l, i) for l, i in filters)
        return serial.ljust(9, b"\0") + u32(17 + len(kids)) + u32(len(filters)) + kids

    body = u32(len(adapters)) + b"".join(adapter(s, f) for s, f in adapters)
    return body.ljust(1152, b"\0")


def snapshot_seeds():
    put("snapshot_request", "closed", explorer_body([]))
    put("snapshot_request", "adapter-open", explorer_body([(b"S0712011", [])]))
    put("snapshot_request", "arrays-open", explorer_body([(b"S0712011", [(b"C", [(b"RAID5A________K", [(b"RAID5A________K", [])])]),
                                                                   (b"Y", [(b"A0", [])]), (b"[", [])])]))
    put("snapshot_request", "both-adapters", explorer_body([(b"S0712011", [(b"D", [])]), (b"S0712012", [(b"K", [])])]))


# ---- storcfg_readers, download_device: a byte that picks the answer, then it -

def reader_seeds():
    put("storcfg_readers", "node-information", bytes([0]) + bytes([11, 0, 0, 0, 1, 0, 0, 0]))
    put("storcfg_readers", "list-page", bytes([7]) + u32(0) + u32(20 * 2) + sns(b"ACD00000010000D") + sns(b"ACD00000020000D"))
    put("storcfg_readers", "view", bytes([9]) + u32(0) + u32(52) + u32(3) + u32(0) + u32(0x10000000) + bytes(40))
    put("storcfg_readers", "inquiry", bytes([12]) + bytes([0, 0, 2, 2, 51, 0, 0, 0]) + b"QVX     TPWM091 SSA    N0001")
    put("storcfg_readers", "positions", bytes([5]) + bytes(8) + bytes([0xC0, 1, 0, 0]))
    put("download_device", "device-list", bytes([0]) + u32(7) + u32(1) + u32(0))
    put("download_device", "serial", bytes([2]) + b"\0\0\0\0ACD00001")
    put("download_device", "inquiry", bytes([3]) + bytes([0, 0, 2, 2, 51, 0, 0, 0]) + b"QVX     TPWM091 SSA    N0001")
    put("download_device", "handle", bytes([5]) + u32(3))


# ---- simd_framing: what a client sends the daemon --------------------------------
# A byte (even: port byte / 2 % 4; odd: the control socket), then the bytes.

def simd_seeds():
    request = driver_request(11, 3, 8, 1, stat=8)
    head = u32(0x31585651) + u32(0x4D008) + u32(len(request))
    put("simd_framing", "port-request", bytes([2]) + head + request)
    put("simd_framing", "port-two-requests", bytes([2]) + head + request + head + request)
    put("simd_framing", "control", bytes([1]) + b"ping\nstatus\nadapters\n")


# ---- the replies of the simulator daemon and the downloaders' command lines

def daemon_seeds():
    # A port's replies: {ok, returned, length} and the buffer; the first
    # byte sets the request's length in steps of four.
    def reply(ok, returned, data):
        return struct.pack("<III", ok, returned, len(data)) + data
    whole = bytes(range(16))
    put("device_exchange", "one", bytes([4]) + reply(1, 16, whole))
    put("device_exchange", "three", bytes([4]) + reply(1, 16, whole) * 2 + reply(0, 0, b""))
    put("device_exchange", "shorter", bytes([8]) + reply(1, 4, whole[:4]))
    put("device_exchange", "longer", bytes([1]) + reply(1, 16, whole))
    put("device_exchange", "cut", bytes([4]) + reply(1, 16, whole)[:20])

    # The programs' command lines: 0 storadpdl, 1 stordiskdl, 2 storencdl;
    # arguments separated by NUL bytes.
    def line(program, *args):
        return bytes([program]) + b"\0".join(a.encode() for a in args)
    put("download_command", "adapter", line(0, "-n", "11", "FW05.L05"))
    put("download_command", "adapter-raw-forced", line(0, "-m", "-f", "-q", "FW05.L05"))
    put("download_command", "adapter-hex-node", line(0, "-a", "0x0b", "FW05.L05"))
    put("download_command", "disk", line(1, "-u", "ABCDEFGH", "-v", "IBM", "TPWM1234.hex"))
    put("download_command", "disk-pause", line(1, "-p", "TPWM1234.hex"))
    put("download_command", "enclosure", line(2, "-e", "0004ace000000001", "-d", "x", "-t", "DRW10104.img"))
    put("download_command", "usage", line(2, "-z"))
    put("download_command", "no-image", line(1, "-n", "11"))

    # The logger's output files: 0 report lines, 1 lines, 2 words.
    report = (b"Analysis of ssaevent.log\r\n" + b"x" * 300 + b"\n\nDevice 0004AC00000100D  2 errors\n")
    put("reply_text", "report", bytes([0]) + report)
    put("reply_text", "view", bytes([1]) + b"12/14/26 09:00:00 Adapter S0712011 SRN 45001\n\tdetail\r\n")
    put("reply_text", "logs", bytes([2]) + b"ssaevent.log  old1.log\n\told2.log\r\n")


if __name__ == "__main__":
    download_seeds()
    ipc_seeds()
    eventlog_seeds()
    version_seeds()
    driver_seeds()
    logger_seeds()
    answer_seeds()
    storcfg_answer_seeds()
    enclosure_seeds()
    loop_seeds()
    logger_answer_seeds()
    explorer_seeds()
    adapterlist_seeds()
    user_store_seeds()
    web_request_seeds()
    web_head_seeds()
    device_view_seeds()
    dump_record_seeds()
    enclosure_page_seeds()
    wizard_seeds()
    logger_pages_seeds()
    ipc_application_seeds()
    snapshot_seeds()
    reader_seeds()
    simd_seeds()
    daemon_seeds()
