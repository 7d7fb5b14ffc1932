#!/usr/bin/env python3
"""Draws Tarnwerk's pictures, button glyphs and icon and writes them as GIF, BMP and ICO files.

    python3 resources/draw_resources.py [output folder]      (default: this folder)

Standard library only; the small GIF (LZW, interlaced), BMP and ICO writers live here. The output is
the same byte for byte on every run, so the committed files can be compared with a fresh drawing.
The drawing functions return a picture as a list of rows of (r, g, b) tuples (GIFs: palette indices),
so the resource checks can compare what a decoder reads back with what was drawn.
"""

import math
import os
import struct
import sys

BLACK = (0x00, 0x00, 0x00)
WHITE = (0xFF, 0xFF, 0xFF)
SILVER = (0xC0, 0xC0, 0xC0)
GREY = (0x80, 0x80, 0x80)
NAVY = (0x00, 0x00, 0x80)
OLIVE = (0x80, 0x80, 0x00)
YELLOW = (0xFF, 0xFF, 0x00)
LIME = (0x00, 0xFF, 0x00)
MAGENTA = (0xFF, 0x00, 0xFF)
CREAM = (0xFF, 0xFF, 0xCC)

# The 16 standard Windows colours in the order of the VGA palette: index 15 is white.
WINDOWS_16 = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
W16_BLACK, W16_MAROON, W16_GREEN, W16_OLIVE, W16_NAVY, W16_PURPLE, W16_TEAL, W16_SILVER = range(8)
W16_GREY, W16_RED, W16_LIME, W16_YELLOW, W16_BLUE, W16_FUCHSIA, W16_AQUA, W16_WHITE = range(8, 16)


def from_map(rows, legend):
    """A picture from rows of characters, each character a key of legend."""
    width = len(rows[0])
    assert all(len(row) == width for row in rows), "ragged pixel map"
    return [[legend[ch] for ch in row] for row in rows]


def coverage(inside, x, y, n=4):
    """Share of pixel (x, y) for which inside(px, py) holds, sampled on an n x n grid."""
    hits = 0
    for j in range(n):
        for i in range(n):
            if inside(x + (i + 0.5) / n, y + (j + 0.5) / n):
                hits += 1
    return hits / (n * n)


def mix(a, b, t):
    """Colour a blended towards b by t (0..1), rounded half up."""
    return tuple(int(a[k] + (b[k] - a[k]) * t + 0.5) for k in range(3))


# ---------------------------------------------------------------------------------------------------
# Pictures

def draw_envelope():
    """15 x 10 palette indices: a closed envelope, cream with a black outline and flap."""
    k, c = 0, 1
    rows = [
        "KKKKKKKKKKKKKKK",
        "KKKcccccccccKKK",
        "KccKcccccccKccK",
        "KcccKKcccKKcccK",
        "KcccccKcKcccccK",
        "KccccccKccccccK",
        "KcccccccccccccK",
        "KcccccccccccccK",
        "KcccccccccccccK",
        "KKKKKKKKKKKKKKK",
    ]
    return from_map(rows, {"K": k, "c": c})


ENVELOPE_PALETTE = [BLACK, CREAM] + [BLACK] * 14


# Letters for the logo, drawn as strokes in a box 1 wide and 1 high (y downwards).
LOGO_LETTERS = {
    "A": [[(0.0, 1.0), (0.5, 0.0), (1.0, 1.0)], [(0.22, 0.62), (0.78, 0.62)]],
    "K": [[(0.0, 0.0), (0.0, 1.0)], [(0.92, 0.0), (0.12, 0.58)], [(0.38, 0.40), (0.95, 1.0)]],
}


def s_curve(steps=24):
    """The letter S as one polyline: two arcs meeting in the middle."""
    points = []
    for i in range(steps + 1):  # upper bowl, from the upper right end round the left to the middle
        a = math.radians(35 + (270 - 35) * i / steps)
        points.append((0.5 + 0.48 * math.cos(a), 0.26 - 0.24 * math.sin(a)))
    for i in range(steps + 1):  # lower bowl, from the middle round the right to the lower left end
        a = math.radians(90 - (270 - 35) * i / steps)
        points.append((0.5 + 0.48 * math.cos(a), 0.74 - 0.24 * math.sin(a)))
    return [points]


LOGO_LETTERS["S"] = s_curve()

# A 5 x 7 font for the logo's lettering below the acronym.
SMALL_FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "F": ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "S": [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "-": [".....", ".....", ".....", ".###.", ".....", ".....", "....."],
}


def segment_distance(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else ((px - ax) * dx + (py - ay) * dy) / length2
    t = max(0.0, min(1.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def draw_logo():
    """119 x 68 palette indices of WINDOWS_16: the emblem and lettering of a software authors' circle.

    Index 15 (white) is the transparent background. A gold pen nib on a navy disc stands at the left,
    the acronym AKSA (Arbeitskreis Software-Autoren) in navy at the right, under a teal rule the
    words SOFTWARE- and AUTOREN.
    """
    width, height = 119, 68
    pic = [[W16_WHITE] * width for _ in range(height)]

    def put(x, y, index):
        if 0 <= x < width and 0 <= y < height:
            pic[y][x] = index

    # Emblem: navy disc with a teal ring inside its edge.
    cx, cy, radius = 22.0, 34.0, 21.5
    for y in range(height):
        for x in range(width):
            d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
            if d <= radius:
                put(x, y, W16_NAVY)
            if radius - 4.2 <= d <= radius - 2.8:
                put(x, y, W16_TEAL)

    # Pen nib, point downwards: yellow with its right half in olive, a navy slit and breather hole.
    def in_nib(px, py):
        top, shoulder, tip = cy - 11, cy + 1, cy + 13
        if py < top or py > tip:
            return False
        half = 7.5 if py <= shoulder else 7.5 * (tip - py) / (tip - shoulder)
        return abs(px - cx) <= half

    for y in range(height):
        for x in range(width):
            px, py = x + 0.5, y + 0.5
            if in_nib(px, py):
                put(x, y, W16_YELLOW if px < cx else W16_OLIVE)
    for y in range(int(cy - 1), int(cy + 13)):  # slit from the hole to the point
        put(int(cx), y, W16_NAVY)
    for y in range(height):
        for x in range(width):
            if math.hypot(x + 0.5 - cx - 0.5, y + 0.5 - cy + 1.5) <= 1.9:
                put(x, y, W16_NAVY)
    for x in range(int(cx - 8), int(cx + 9)):  # collar above the nib
        for y in (int(cy - 14), int(cy - 13)):
            put(x, y, W16_YELLOW if x < cx else W16_OLIVE)

    # Acronym: stroked letters, 14 wide and 22 high.
    left, top, lw, lh, gap, stroke = 51, 11, 13, 22, 4.3, 3.8
    for n, ch in enumerate("AKSA"):
        x0 = left + round(n * (lw + gap))
        segments = []
        for line in LOGO_LETTERS[ch]:
            for (ax, ay), (bx, by) in zip(line, line[1:]):
                segments.append((x0 + ax * lw, top + ay * lh, x0 + bx * lw, top + by * lh))
        for y in range(top - 3, top + lh + 3):
            for x in range(x0 - 3, x0 + lw + 3):
                inside = lambda px, py: any(
                    segment_distance(px, py, *s) <= stroke / 2 for s in segments
                )
                if coverage(inside, x, y) >= 0.5:
                    put(x, y, W16_NAVY)

    # Rule and lettering.
    for x in range(51, 117):
        put(x, top + lh + 5, W16_TEAL)
    for line, word in enumerate(("SOFTWARE-", "AUTOREN")):
        for n, ch in enumerate(word):
            glyph = SMALL_FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == "#":
                        put(51 + n * 6 + gx, top + lh + 9 + line * 10 + gy, W16_TEAL)
    return pic


def draw_encode_glyph():
    """14 x 15 colours: a green lamp in a black ring with a white highlight, on light grey."""
    rows = [
        "..............",
        ".....KKKK.....",
        "...KKggggKK...",
        "..KgWWggggdK..",
        "..KgWggggggK..",
        ".KgWggggggggK.",
        ".KggggggggggK.",
        ".KgggggggggdK.",
        ".KgggggggggdK.",
        "..KgggggggdK..",
        "..KggggggddK..",
        "...KKgddddK...",
        ".....KKKK.....",
        "..............",
        "..............",
    ]
    return from_map(rows, {".": SILVER, "K": BLACK, "g": LIME, "d": (0x00, 0xC0, 0x00), "W": WHITE})


def draw_copy_glyph():
    """16 x 16 colours: two overlapping sheets with text lines, the front one outlined in navy."""
    rows = [
        "KKKKKKKKK.......",
        "KWWWWWWWK.......",
        "KWKKKKKWK.......",
        "KWWWWWWWK.......",
        "KWKKKKKWK.......",
        "KWWWWWNNNNNNN...",
        "KWKKKKNWWWWWNN..",
        "KWWWWWNWKKKWNWN.",
        "KWKKKKNWWWWWNNNN",
        "KWWWWWNWKKKKKKWN",
        "KKKKKKNWWWWWWWWN",
        "......NWKKKKKKWN",
        "......NWWWWWWWWN",
        "......NWKKKKKWWN",
        "......NWWWWWWWWN",
        "......NNNNNNNNNN",
    ]
    return from_map(rows, {".": MAGENTA, "K": BLACK, "W": WHITE, "N": NAVY})


def arc_points(x0, y0, r, start, stop, steps=32):
    """Points of a circular arc, angles in degrees counter-clockwise from the right (y downwards)."""
    return [(x0 + r * math.cos(math.radians(start + (stop - start) * i / steps)),
             y0 - r * math.sin(math.radians(start + (stop - start) * i / steps))) for i in range(steps + 1)]


def polyline_distance(px, py, points):
    return min(segment_distance(px, py, *a, *b) for a, b in zip(points, points[1:]))


def draw_help_glyph():
    """19 x 20 colours: a sheet with text lines under a big yellow question mark.

    The question mark is a stroked hook and a dot, outlined in black and shaded in olive on its
    lower right, so it stands out of the sheet and of the grey field around it.
    """
    field, silver = (0xBF, 0xBF, 0xBF), SILVER
    width, height = 19, 20
    pic = [[silver] * width for _ in range(height)]
    for y in range(1, 19):
        for x in range(1, 18):
            pic[y][x] = field
    for y in range(2, 18):  # the sheet, its text lines and its foot
        for x in range(2, 12):
            pic[y][x] = WHITE
    for y in range(3, 17, 2):
        for x in range(3, 8 if y % 4 == 3 else 9):
            pic[y][x] = GREY
    for x in range(2, 12):
        pic[18][x] = BLACK

    hook = arc_points(12.5, 6.2, 3.8, 160, -30) + [(12.5, 10.3), (12.5, 11.0)]

    def mark(x, y):
        px, py = x + 0.5, y + 0.5
        return polyline_distance(px, py, hook) <= 1.3 or math.hypot(px - 12.5, py - 15.9) <= 1.3

    inside = [[mark(x, y) for x in range(width)] for y in range(height)]

    def at(x, y):
        return 0 <= x < width and 0 <= y < height and inside[y][x]

    for y in range(height):
        for x in range(width):
            if inside[y][x]:
                lower_right = not at(x + 1, y) or not at(x, y + 1) or not at(x + 1, y + 1)
                pic[y][x] = OLIVE if lower_right else YELLOW
            elif any(at(x + dx, y + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                pic[y][x] = BLACK
    return pic


def draw_icon():
    """32 x 32 colours: a light blue at sign with smoothed edges on a dark slate-blue square."""
    ground, ink = (0x3E, 0x54, 0x78), (0x94, 0xAE, 0xD4)
    cx, cy, outer, stroke = 16.0, 16.0, 12.3, 3.0
    bowl_x, bowl_y, bowl_r = 15.0, 16.2, 4.5   # the "a" inside
    stem_x, stem_top, stem_bottom = bowl_x + bowl_r, 11.2, 19.4
    # The foot curls from the stem's lower end to the outer circle on its right.
    dy = stem_bottom - cy
    foot_r = (math.sqrt(outer * outer - dy * dy) - (stem_x - cx)) / 2
    foot_x = stem_x + foot_r
    join = math.degrees(math.atan2(-dy, stem_x + 2 * foot_r - cx)) % 360

    def ring(px, py, x0, y0, r):
        return abs(math.hypot(px - x0, py - y0) - r) <= stroke / 2

    def angle(px, py, x0, y0):
        return math.degrees(math.atan2(y0 - py, px - x0)) % 360

    def inside(px, py):
        if ring(px, py, bowl_x, bowl_y, bowl_r):
            return True
        if abs(px - stem_x) <= stroke / 2 and stem_top <= py <= stem_bottom:
            return True
        if ring(px, py, foot_x, stem_bottom, foot_r) and py >= stem_bottom:
            return True
        if ring(px, py, cx, cy, outer):
            # Open at the lower right, between the end of the circle and the foot.
            return not (300 <= angle(px, py, cx, cy) <= join)
        return False

    return [[mix(ground, ink, coverage(inside, x, y, 8)) for x in range(32)] for y in range(32)]


# ---------------------------------------------------------------------------------------------------
# Writers

def lzw_encode(indices, min_code_size):
    """GIF LZW: a clear code first, codes growing to 12 bits, a fresh table when it is full."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, acc, nbits = bytearray(), 0, 0

    def emit(code, size):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    def fresh():
        return {(i,): i for i in range(clear)}, end + 1, min_code_size + 1

    table, next_code, size = fresh()
    emit(clear, size)
    prefix = ()
    for index in indices:
        candidate = prefix + (index,)
        if candidate in table:
            prefix = candidate
            continue
        emit(table[prefix], size)
        if next_code == 4096:
            emit(clear, size)
            table, next_code, size = fresh()
        else:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        prefix = (index,)
    if prefix:
        emit(table[prefix], size)
    emit(end, size)
    if nbits:
        out.append(acc & 0xFF)
    return bytes(out)


def interlaced_rows(height):
    """Row order of an interlaced GIF: every 8th from 0, every 8th from 4, every 4th from 2, odd rows."""
    return (list(range(0, height, 8)) + list(range(4, height, 8)) + list(range(2, height, 4))
            + list(range(1, height, 2)))


def gif_bytes(pic, palette, transparent=None):
    """GIF89a with a 16-entry global table, one interlaced image, and a transparent index if given."""
    height, width = len(pic), len(pic[0])
    assert len(palette) == 16
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", width, height, 0x80 | (3 << 4) | 3, 0, 0)
    for rgb in palette:
        data += bytes(rgb)
    if transparent is not None:
        data += struct.pack("<BBBBHBB", 0x21, 0xF9, 4, 0x01, 0, transparent, 0)
    data += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0x40)
    indices = [index for y in interlaced_rows(height) for index in pic[y]]
    code = lzw_encode(indices, 4)
    data.append(4)
    for start in range(0, len(code), 255):
        block = code[start:start + 255]
        data.append(len(block))
        data += block
    data += b"\x00\x3B"
    return bytes(data)


def dib_rows(pic, bpp, palette=None):
    """Pixel rows of a bottom-up DIB, each padded to four bytes. 4 bpp: pic holds palette indices,
    two to a byte, the left one in the high nibble; 8 bpp: colours, written as their index in palette."""
    out = bytearray()
    for row in reversed(pic):
        line = bytearray()
        if bpp == 4:
            padded = list(row) + [0] * (len(row) % 2)
            line += bytes((padded[i] << 4) | padded[i + 1] for i in range(0, len(padded), 2))
        else:
            for rgb in row:
                if bpp == 8:
                    line.append(palette.index(rgb))
                elif bpp == 24:
                    line += bytes((rgb[2], rgb[1], rgb[0]))
                else:
                    line += bytes((rgb[2], rgb[1], rgb[0], 0))
        line += b"\x00" * (-len(line) % 4)
        out += line
    return bytes(out)


def bmp_bytes(pic, bpp, palette=None):
    """A Windows bitmap file: BITMAPFILEHEADER, BITMAPINFOHEADER (BI_RGB), colour table for 8 bpp
    (the colours used) and for 4 bpp (pic holds indices of the 16 colours of palette)."""
    height, width = len(pic), len(pic[0])
    table = b""
    if bpp == 4:
        assert len(palette) == 16
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    elif bpp == 8:
        palette = sorted({rgb for row in pic for rgb in row})
        table = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    pixels = dib_rows(pic, bpp, palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bpp, 0, len(pixels), 2835, 2835,
                       len(palette) if palette else 0, 0)
    offset = 14 + len(info) + len(table)
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return header + info + table + pixels


def ico_bytes(pic):
    """An icon file with one 24 bpp image: XOR bitmap of double height, then an all-zero AND mask."""
    height, width = len(pic), len(pic[0])
    xor = dib_rows(pic, 24)
    mask = b"\x00" * (((width + 31) // 32) * 4 * height)
    info = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 24, 0, len(xor) + len(mask), 0, 0,
                       0, 0)
    image = info + xor + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width, height, 0, 0, 1, 24, len(image), 6 + 16)
    return directory + entry + image


def all_files():
    """File name -> bytes of every generated resource."""
    return {
        "envelope.gif": gif_bytes(draw_envelope(), ENVELOPE_PALETTE),
        # The main window's envelope as a bitmap that LoadImage reads without any decoder: the same
        # indices and the same 16-entry colour table as the GIF, so both show the same pixels.
        "envelope.bmp": bmp_bytes(draw_envelope(), 4, ENVELOPE_PALETTE),
        "logo.gif": gif_bytes(draw_logo(), WINDOWS_16, transparent=W16_WHITE),
        "encode.bmp": bmp_bytes(draw_encode_glyph(), 8),
        "copy.bmp": bmp_bytes(draw_copy_glyph(), 32),
        "help.bmp": bmp_bytes(draw_help_glyph(), 24),
        "tarnwerk.ico": ico_bytes(draw_icon()),
    }


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(folder, exist_ok=True)
    for name, data in all_files().items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
