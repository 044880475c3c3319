#!/usr/bin/env python3
"""Draws the pictures of the web pages and writes their help files.

    make_site.py <output directory>

Every picture a page names is drawn here as a small GIF (tree joints, disks
and arrays coloured by their use, toolbar and menu buttons with a symbol or a
short label), and every help file the toolbar links to gets a short text.
Each file is also written under its 8.3 name where that differs, for the
standalone server, which cuts the names it is asked for.
"""
import os
import sys

# ---------------------------------------------------------------- GIF writer


def lzw(indices, min_code_size):
    """The LZW-compressed image data of a GIF (variable code width)."""
    clear = 1 << min_code_size
    end = clear + 1
    out = bytearray()
    bit_buffer = 0
    bit_count = 0

    def emit(code, width):
        nonlocal bit_buffer, bit_count
        bit_buffer |= code << bit_count
        bit_count += width
        while bit_count >= 8:
            out.append(bit_buffer & 0xFF)
            bit_buffer >>= 8
            bit_count -= 8

    width = min_code_size + 1
    table = {(i,): i for i in range(clear)}
    next_code = end + 1
    emit(clear, width)
    prefix = ()
    for index in indices:
        candidate = prefix + (index,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], width)
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            emit(clear, width)
            table = {(i,): i for i in range(clear)}
            next_code = end + 1
            width = min_code_size + 1
        prefix = (index,)
    if prefix:
        emit(table[prefix], width)
    emit(end, width)
    if bit_count:
        out.append(bit_buffer & 0xFF)
    return bytes(out)


def gif(width, height, pixels, palette, transparent=None):
    """A GIF89a of one image; pixels is a list of rows of palette indices."""
    colours = list(palette) + [(0, 0, 0)] * (16 - len(palette))
    data = bytearray(b"GIF89a")
    data += width.to_bytes(2, "little") + height.to_bytes(2, "little")
    data += bytes([0xF3, 0, 0])  # global table of 16 colours
    for r, g, b in colours:
        data += bytes([r, g, b])
    if transparent is not None:
        data += bytes([0x21, 0xF9, 4, 1, 0, 0, transparent, 0])
    data += b"\x2c" + bytes(4) + width.to_bytes(2, "little") + height.to_bytes(2, "little") + b"\x00"
    data.append(4)
    compressed = lzw([i for row in pixels for i in row], 4)
    for at in range(0, len(compressed), 255):
        block = compressed[at:at + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3b"
    return bytes(data)


# ---------------------------------------------------------------- drawing

PALETTE = [
    (255, 255, 255),  # 0 white (transparent where asked)
    (0, 0, 0),        # 1 black
    (128, 128, 128),  # 2 grey
    (192, 192, 192),  # 3 light grey
    (0, 128, 0),      # 4 green
    (0, 0, 192),      # 5 blue
    (224, 128, 0),    # 6 orange
    (200, 0, 0),      # 7 red
    (240, 220, 0),    # 8 yellow
    (128, 0, 128),    # 9 purple
    (0, 160, 160),    # 10 teal
    (96, 0, 0),       # 11 dark red
    (0, 0, 96),       # 12 navy
    (230, 240, 255),  # 13 pale blue
    (255, 240, 200),  # 14 cream
    (80, 80, 80),     # 15 dark grey
]
WHITE, BLACK, GREY, LIGHT, GREEN, BLUE, ORANGE, RED, YELLOW, PURPLE, TEAL, DARKRED, NAVY, PALE, CREAM, DARK = range(16)

FONT = {  # 3x5 capitals and digits
    "A": "010101111101101", "B": "110101110101110", "C": "011100100100011", "D": "110101101101110",
    "E": "111100110100111", "F": "111100110100100", "G": "011100101101011", "H": "101101111101101",
    "I": "111010010010111", "J": "001001001101010", "K": "101101110101101", "L": "100100100100111",
    "M": "101111111101101", "N": "110101101101101", "O": "010101101101010", "P": "110101110100100",
    "Q": "010101101110011", "R": "110101110101101", "S": "011100010001110", "T": "111010010010010",
    "U": "101101101101111", "V": "101101101101010", "W": "101101111111101", "X": "101101010101101",
    "Y": "101101010010010", "Z": "111001010100111", "0": "111101101101111", "1": "010110010010111",
    "2": "110001010100111", "3": "110001010001110", "4": "101101111001001", "5": "111100110001110",
    "6": "011100111101111", "7": "111001010010010", "8": "111101111101111", "9": "111101111001110",
    "?": "110001010000010", "+": "000010111010000", "-": "000000111000000", " ": "000000000000000",
}


class Canvas:
    def __init__(self, width, height, fill=WHITE):
        self.width, self.height = width, height
        self.rows = [[fill] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.rows[y][x] = colour

    def rect(self, x0, y0, x1, y1, colour, fill=None):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                edge = x in (x0, x1) or y in (y0, y1)
                if edge:
                    self.put(x, y, colour)
                elif fill is not None:
                    self.put(x, y, fill)

    def hline(self, x0, x1, y, colour):
        for x in range(x0, x1 + 1):
            self.put(x, y, colour)

    def vline(self, x, y0, y1, colour):
        for y in range(y0, y1 + 1):
            self.put(x, y, colour)

    def text(self, x, y, text, colour, scale=1):
        for ch in text.upper():
            bits = FONT.get(ch, FONT["?"])
            for i, bit in enumerate(bits):
                if bit == "1":
                    for dy in range(scale):
                        for dx in range(scale):
                            self.put(x + (i % 3) * scale + dx, y + (i // 3) * scale + dy, colour)
            x += 4 * scale

    def centred_text(self, text, colour, scale=1, y=None):
        width = (4 * len(text) - 1) * scale
        height = 5 * scale
        x = (self.width - width) // 2
        self.text(x, (self.height - height) // 2 if y is None else y, text, colour, scale)

    def gif(self, transparent=None):
        return gif(self.width, self.height, self.rows, PALETTE, transparent)


def disk(canvas, x, y, w, h, body, mark=None):
    """A disk drive seen from the front: a box with a light and a slot."""
    canvas.rect(x, y, x + w - 1, y + h - 1, BLACK, body)
    canvas.hline(x + 2, x + w - 3, y + h // 2, DARK)
    canvas.rect(x + w - 5, y + h - 4, x + w - 3, y + h - 3, GREEN, GREEN)
    if mark is not None:
        canvas.rect(x + 1, y + 1, x + 4, y + 4, mark, mark)


USE_COLOURS = {
    "ssablank": LIGHT, "gostrsrc": PURPLE, "nvrm": TEAL, "offl": DARKRED, "sys": BLUE, "new": YELLOW,
    "free": GREEN, "hots": ORANGE, "rej": RED, "comp": GREY, "ccom": GREY, "": LIGHT,
}
FAST_WRITE = {"fwblank": "ssablank", "fwgrsrc": "gostrsrc", "fwnv": "nvrm", "fwof": "offl", "fwsy": "sys",
              "fwnw": "new", "fwfr": "free", "fwhs": "hots", "fwrj": "rej", "fwcp": "comp"}


def resource_picture(prefix, kind):
    """Disk, copy, array or remote pictures by use and kind."""
    fast = prefix in FAST_WRITE
    colour = USE_COLOURS[FAST_WRITE.get(prefix, prefix)]
    mark = YELLOW if fast else None
    if kind in ("disk", ""):
        c = Canvas(26, 25)
        disk(c, 2, 3, 22, 19, colour, mark)
        return c
    if kind in ("rmot", "rmng", "rals", "copy"):
        c = Canvas(26, 25)
        disk(c, 2, 3, 22, 19, colour, mark)
        c.text(6, 8, {"rmot": "R", "rmng": "R", "rals": "A", "copy": "C"}[kind], BLACK if kind != "rmng" else RED)
        return c
    # Arrays: three disks side by side and the level; a broken one in red.
    degraded = kind.endswith("ng")
    level = kind[1] if degraded else kind[3]
    label = {"a": "10", "e": "1E"}.get(level, level)
    c = Canvas(62, 30)
    for i in range(3):
        disk(c, 2 + i * 14, 4, 13, 22, colour, mark if i == 0 else None)
    c.rect(44, 8, 60, 20, RED if degraded else BLACK, CREAM)
    c.text(46 if len(label) == 2 else 50, 12, label, RED if degraded else NAVY)
    return c


def tree_joint(name):
    """The tree's joints: a line down, a branch right, a box to open or close."""
    c = Canvas(40, 39)
    mid_x, mid_y = 20, 19
    if name == "ssal":
        c.vline(mid_x, 0, 38, GREY)
        return c
    last = name.startswith("ssalb")
    c.vline(mid_x, 0, mid_y if last else 38, GREY)
    c.hline(mid_x, 39, mid_y, GREY)
    sign = name[5:]
    if sign in ("m", "p"):
        c.rect(mid_x - 4, mid_y - 4, mid_x + 4, mid_y + 4, BLACK, WHITE)
        c.hline(mid_x - 2, mid_x + 2, mid_y, BLACK)
        if sign == "p":
            c.vline(mid_x, mid_y - 2, mid_y + 2, BLACK)
    return c


def button(width, height, label, colour, on=True, symbol=None):
    """A toolbar or menu button: a raised square with a symbol or a label."""
    c = Canvas(width, height, LIGHT)
    c.rect(0, 0, width - 1, height - 1, DARK)
    c.hline(1, width - 2, 1, WHITE)
    c.vline(1, 1, height - 2, WHITE)
    ink = colour if on else GREY
    if symbol is not None:
        symbol(c, ink)
    scale = 1 if width < 40 else 2
    if label:
        c.centred_text(label, ink, scale, y=height - 5 * scale - 4 if symbol else None)
    return c


def symbol_disk(c, ink):
    disk(c, c.width // 4, c.height // 6, c.width // 2, c.height // 3, ink)


def symbol_arrow_left(c, ink):
    y = c.height // 3
    for i in range(c.width // 4):
        c.vline(c.width // 4 + i, y - i // 2, y + i // 2, ink)
    c.rect(c.width // 2, y - 2, c.width * 3 // 4, y + 2, ink, ink)


def symbol_tree(c, ink):
    x, y = c.width // 4, c.height // 6
    c.rect(x, y, x + 5, y + 4, ink, ink)
    c.vline(x + 2, y + 5, y + 16, ink)
    for dy in (9, 16):
        c.hline(x + 2, x + 10, y + dy, ink)
        c.rect(x + 11, y + dy - 2, x + 16, y + dy + 2, ink, ink)


def symbol_question(c, ink):
    c.text(c.width // 2 - 6, c.height // 6, "?", ink, 4 if c.width >= 40 else 2)


def symbol_enclosure(c, ink):
    x0, y0 = c.width // 4, c.height // 8
    c.rect(x0, y0, c.width * 3 // 4, y0 + c.height // 3, ink, CREAM)
    for i in range(1, 4):
        c.hline(x0 + 2, c.width * 3 // 4 - 2, y0 + i * c.height // 12, ink)


def symbol_computer(c, ink):
    c.rect(c.width // 5, c.height // 6, c.width * 4 // 5, c.height // 2, ink, PALE)
    c.rect(c.width // 3, c.height // 2 + 2, c.width * 2 // 3, c.height // 2 + 4, ink, ink)


PLAIN_PREFIXES = ["ssablank", "gostrsrc", "nvrm", "offl", "sys", "new", "free", "hots", "rej", "comp", "ccom", ""]
KINDS = (["disk", "copy", "rmng", "rmot", "rals", ""] + ["arr%s" % k for k in "012345ae"] +
         ["a%sng" % k for k in "012345ae"])

# Literal names: (width, height, label, colour, symbol).
BUTTONS = {
    "Bssaon": (310, 56, "SSA DROVANE", NAVY, None), "bigbutt": (203, 55, "MAIN MENU", NAVY, None),
    "helpicon": (56, 56, "HELP", BLUE, symbol_question), "helpoff": (56, 56, "HELP", GREY, symbol_question),
    "ssalogon": (56, 56, "LOG", GREEN, symbol_tree), "ssalogof": (56, 56, "LOG", GREY, symbol_tree),
    "ssaphyon": (56, 56, "PHY", GREEN, symbol_disk), "ssaphyof": (56, 56, "PHY", GREY, symbol_disk),
    "ssaencon": (56, 56, "ENC", GREEN, symbol_enclosure), "ssaencof": (56, 56, "ENC", GREY, symbol_enclosure),
    "SsaPon": (56, 56, "BACK", BLUE, symbol_arrow_left), "SsaPoff": (56, 56, "BACK", GREY, symbol_arrow_left),
    "ssatools": (30, 30, "", BLUE, symbol_question), "ssasyson": (30, 30, "ALL", NAVY, None),
    "ssacvers": (30, 30, "VER", PURPLE, None), "ssaelogb": (30, 30, "LOG", DARKRED, None),
    "ssascb": (30, 30, "SEC", DARK, None), "ssapc": (40, 39, "", NAVY, symbol_computer),
    "SsaSadp": (58, 25, "ADP", NAVY, None), "SsaSadpa": (58, 25, "ADP", GREEN, None),
    "SsaSadpb": (58, 25, "ADP", ORANGE, None), "SsaSadpd": (58, 25, "ADP", RED, None),
    "Ssasscz": (58, 25, "ADP 05", NAVY, None), "Ssasscza": (58, 25, "ADP 05", GREEN, None),
    "Ssassczb": (58, 25, "ADP 05", ORANGE, None), "Ssassczd": (58, 25, "ADP 05", RED, None),
    "Ssascz": (58, 25, "ADP", TEAL, None),
    "error": (20, 20, "X", RED, None), "warn": (20, 20, "!", ORANGE, None), "info": (20, 20, "I", BLUE, None),
    "Infobut": (20, 20, "I", BLUE, None), "pfasmall": (14, 14, "P", RED, None),
    "hpool": (62, 30, "POOL", GREEN, None), "hpoolng": (62, 30, "POOL", RED, None),
    "ssahpool": (40, 40, "POOL", ORANGE, None), "hotsdisk": (26, 25, "", ORANGE, symbol_disk),
    "disk": (26, 25, "", GREY, symbol_disk), "RsrcUnk": (26, 25, "?", GREY, None),
    "ssafan": (30, 30, "FAN", GREEN, None), "ssafanf": (30, 30, "FAN", RED, None),
    "ssapow": (30, 30, "PWR", GREEN, None), "ssapowf": (30, 30, "PWR", RED, None),
    "ssatmp": (30, 30, "TMP", GREEN, None), "ssatmpc": (30, 30, "TMP", RED, None),
    "ssatmpw": (30, 30, "TMP", ORANGE, None), "ssabyp": (30, 30, "BYP", GREEN, None),
    "ssabypf": (30, 30, "BYP", RED, None), "ssaghost": (26, 25, "", LIGHT, symbol_disk),
    # Page icons of the page table.
    "SsaAdpL": (40, 40, "ADPS", NAVY, None), "SsaAdp": (40, 40, "ADP", NAVY, None),
    "SsaPhyV": (40, 40, "PHY", GREEN, None), "SsaLogV": (40, 40, "LOG", GREEN, None),
    "SsaRsrcL": (40, 40, "RES", NAVY, None), "ssaarrL": (40, 40, "ARR", NAVY, None),
    "ssadiskv": (40, 40, "DISK", NAVY, None), "SsaCrArr": (40, 40, "NEW", GREEN, None),
    "SsaCompE": (40, 40, "EXCH", ORANGE, None), "SsaConf": (40, 40, "OK?", ORANGE, None),
    "ssattach": (40, 40, "ATT", GREEN, None), "SsaBshot": (40, 40, "HOT", ORANGE, None),
    "SsaCrhot": (40, 40, "HOT", GREEN, None), "SsaRDVs": (40, 40, "ATTR", NAVY, None),
    "SsaELog": (40, 40, "ELOG", DARKRED, None), "SsaDumpA": (40, 40, "DUMP", DARK, None),
    "ssaSc": (40, 40, "SEC", DARK, None), "ssacdl": (40, 40, "ENCS", NAVY, None),
    "ssacde": (40, 40, "ENC", NAVY, None), "ssaExp": (40, 40, "EXP", NAVY, None),
    "ssaMenu": (40, 40, "MENU", NAVY, None),
}


def backgrounds():
    page = Canvas(64, 64, PALE)
    explorer = Canvas(64, 64, CREAM)
    return {"background": page, "ssaexpl": explorer}


def pictures():
    out = {}
    for name in ["ssal", "ssalb", "ssalbm", "ssalbp", "ssalm", "ssalmm", "ssalmp"]:
        out[name] = tree_joint(name).gif(transparent=WHITE)
    for prefix in PLAIN_PREFIXES + list(FAST_WRITE):
        for kind in KINDS:
            name = prefix + kind
            if name and name not in out:
                out[name] = resource_picture(prefix, kind).gif(transparent=WHITE)
    for name, (w, h, label, colour, symbol) in BUTTONS.items():
        out[name] = button(w, h, label, colour, colour != GREY, symbol).gif()
    for name, canvas in backgrounds().items():
        out[name] = canvas.gif()
    return out


# ---------------------------------------------------------------- help

PAGES = {
    0: ("Adapter list", "Every SSA adapter of this computer and of the systems it reaches, with its node number, "
        "type, serial number and state, and the device driver's version. Choose an adapter to see its view."),
    1: ("Adapter view", "The adapter's vital product data, its loops and ports, its fast-write cache and the "
        "actions on the adapter: diagnostics, health check, configuration dump, switching the primary adapter."),
    2: ("Physical view", "The loops of the adapter in cabling order: adapters and disks by their position on "
        "each port, with their use and state. Choose a disk to see it."),
    3: ("Logical view", "The resource types the adapter has: disks, the kinds of array, hot spares and the "
        "lists of new, rejected and system disks. Choose a type to list its resources."),
    4: ("Resource list", "The resources of one type on the adapter. From here you can create an array or a "
        "hot spare of this type, or delete all the resources of a system list."),
    5: ("Array view", "One array: its size, state, attributes and components. Attach it to this computer, "
        "detach it, change its attributes, give it a fast-write cache, delete it or set its access."),
    6: ("Disk view", "One disk: its product data, use, state and position. Flash its light, certify, format, "
        "test it, exchange it for another or put it in service mode."),
    7: ("Create an array: disks", "Choose the disks of the new array among the candidates the adapter offers."),
    8: ("Exchange a component", "Choose the disk that takes the place of the array's component."),
    9: ("Confirmation", "The action asks for your confirmation before it goes on."),
    10: ("Create an array: attributes", "Set the attributes of the new array, or let Auto choose them."),
    11: ("Attach", "Attach the resource to this computer with a disk number."),
    12: ("Create a hot spare: attributes", "Set the attributes of the new hot spare."),
    13: ("Create a hot spare: disks", "Choose the disks that become hot spares."),
    14: ("Modify attributes", "Change the attributes of the resource; only the values offered are accepted."),
    15: ("Event logger", "Whether the event logger runs, its log and control file. Start or stop it, clear the "
         "log, analyse it for service request numbers or view it, and change the time the pages wait for it."),
    16: ("Event log", "The events of the log, oldest first."),
    17: ("Analysis", "The problems the analysis of the log found, each with its service request number. Mark "
         "what you repaired as fixed."),
    18: ("Adapter analysis", "The problems of this adapter found in the log."),
    19: ("Configuration dump", "The adapter's configuration written to a file, and the file shown."),
    20: ("Security", "The users of the web pages and their rights."),
    21: ("New user", "The name, password and rights of a user."),
    22: ("Control file", "The event logger's control file: which events raise which alerts."),
    23: ("All resources", "Every resource of every adapter with its drive letters."),
    24: ("Hot-spare pools", "The adapter's hot-spare pools and their spares."),
    25: ("Hot-spare pool", "One pool: its spares, its arrays and its settings."),
    26: ("RAID 10 order", "Confirm the order of the mirrored pairs of a RAID 10 array."),
    27: ("Enclosure list", "The enclosures on the adapter's loops with their state."),
    28: ("Enclosure view", "One enclosure: slots, fans, power supplies, temperatures and bypass cards."),
    29: ("Enclosure settings", "Change the enclosure's settings."),
    32: ("User", "One user of the web pages: rights and the addresses the user may log in from."),
    34: ("Trace", "The trace of the web server."),
}

FILTERS = [("A", "Free disks"), ("B", "New disks of another system"), ("C", "Disks used by this computer"),
           ("D", "Disks"), ("E", "Fast-write resources"), ("F", "RAID 0 arrays"), ("G", "RAID 1 arrays"),
           ("H", "RAID 2 arrays"), ("I", "RAID 3 arrays"), ("J", "RAID 4 arrays"), ("K", "RAID 5 arrays"),
           ("O", "RAID 10 arrays"), ("P", "RAID 1e arrays"), ("T", "RAID copies"),
           ("U", "Pre-configured resources"), ("W", "Rejected disks"), ("X", "NVRAM resources"),
           ("Y", "Hot spares"), ("Z", "Blank reserved")]


def help_page(title, body, anchors=()):
    lines = ["<html>", "<head><title>%s</title></head>" % title, "<body>", "<h2>%s</h2>" % title,
             "<p>%s</p>" % body]
    if anchors:
        lines.append("<dl>")
        for letter, text in anchors:
            lines.append('<dt><a name="%s">%s</a></dt><dd>%s.</dd>' % (letter, letter, text))
        lines.append("</dl>")
    lines.append('<p><a href="ssaindex.htm">Contents</a></p>')
    lines += ["</body>", "</html>", ""]
    return "\r\n".join(lines)


def help_files():
    out = {}
    for page, (title, body) in PAGES.items():
        anchors = FILTERS if page in (4, 5, 6, 7, 10, 12, 13, 14, 23, 24, 25) else ()
        out["ssa%02d.htm" % page] = help_page(title, body, anchors)
    index = ["<html>", "<head><title>SSA Drovane help</title></head>", "<body>",
             '<h2><a name="SSAExplorer">SSA Drovane</a></h2>',
             "<p>The window has three frames: the menu bar at the top left, the explorer below it and the pages "
             "on the right. Open an adapter in the explorer with its box, then its resource types and resources; "
             "choose a name to see its page. The menu bar opens this help, the list of all resources, the "
             "check of the installed levels, the event logger and the security pages.</p>", "<ul>"]
    for page, (title, _) in sorted(PAGES.items()):
        index.append('<li><a href="ssa%02d.htm">%s</a></li>' % (page, title))
    index += ["</ul>", '<p><a href="ssasrn.htm">Service request numbers</a></p>', "</body>", "</html>", ""]
    out["ssaindex.htm"] = "\r\n".join(index)
    out["ssasrn.htm"] = help_page(
        "Service request numbers",
        "A service request number (SRN) is a five-digit code an adapter or the event log analysis reports for a "
        "problem. Its first digits name the part at fault: the adapter, a link of a loop, a disk, an enclosure "
        "or the fast-write cache. Note the number and the serial shown with it, repair or exchange the part, "
        "then mark the problem fixed on the analysis page.")
    return out


def cut_to_83(name):
    stem, dot, ext = name.partition(".")
    return stem[:8] + (dot + ext[:3] if dot else "")


def write(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(path, mode, **({} if mode == "wb" else {"newline": ""})) as f:
        f.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_site.py <output directory>")
    root = sys.argv[1]
    os.makedirs(os.path.join(root, "help"), exist_ok=True)
    files = {name + ".gif": data for name, data in pictures().items()}
    files.update({"help/" + name: text for name, text in help_files().items()})
    for name, data in sorted(files.items()):
        write(os.path.join(root, name), data)
    # The 8.3 names, unless another file already has that name.
    for name, data in sorted(files.items()):
        directory, _, base = name.rpartition("/")
        cut = cut_to_83(base)
        full = os.path.join(root, directory, cut) if directory else os.path.join(root, cut)
        if cut != base and (directory + "/" + cut if directory else cut) not in files and not os.path.exists(full):
            write(full, data)


if __name__ == "__main__":
    main()
