#!/usr/bin/env python3
"""Checks the generated picture files in the resources folder (given as the argument).

- The committed files are what the drawing script writes now, and it writes the same bytes twice.
- Each GIF decodes (with the small decoder below, written from the GIF format, not from the
  script's encoder) to exactly the picture that was drawn, with the header fields the program
  relies on: GIF89a, interlaced, a 16-entry global table, and the transparent index of the logo only.
- Bitmaps and icon have the sizes, depths and header fields that LoadImage relies on; the main
  window's envelope bitmap reads back (bottom-up rows, two indices a byte) as the envelope drawn, in
  the colour table of the envelope GIF, so both envelopes show the same pixels.
"""

import importlib.util
import os
import struct
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def load_script(folder):
    spec = importlib.util.spec_from_file_location("draw_resources", os.path.join(folder, "draw_resources.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def lzw_decode(data, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    pos, acc, nbits, out = 0, 0, 0, []
    size, table, previous = min_code_size + 1, None, None
    while True:
        while nbits < size:
            if pos >= len(data):
                raise ValueError("LZW data ends without an end code")
            acc |= data[pos] << nbits
            pos += 1
            nbits += 8
        code = acc & ((1 << size) - 1)
        acc >>= size
        nbits -= size
        if code == clear:
            table = [[i] for i in range(clear)] + [None, None]
            size, previous = min_code_size + 1, None
            continue
        if code == end:
            return out
        if table is None:
            raise ValueError("LZW data does not start with a clear code")
        if code < len(table) and table[code] is not None:
            entry = table[code]
            if previous is not None:
                table.append(previous + [entry[0]])
        elif code == len(table) and previous is not None:
            entry = previous + [previous[0]]
            table.append(entry)
        else:
            raise ValueError("LZW code %d out of range" % code)
        out.extend(entry)
        previous = entry
        if len(table) == (1 << size) and size < 12:
            size += 1


def decode_gif(data):
    """The fields the program relies on and the picture as rows of indices."""
    info = {"signature": data[:6]}
    width, height, packed = struct.unpack_from("<HHB", data, 6)
    info.update(width=width, height=height, global_table=bool(packed & 0x80),
                table_size=2 << (packed & 7))
    pos = 13
    info["palette"] = [tuple(data[pos + 3 * i:pos + 3 * i + 3]) for i in range(info["table_size"])]
    pos += 3 * info["table_size"]
    info["transparent"] = None
    while data[pos] == 0x21:  # extensions
        label = data[pos + 1]
        if label == 0xF9 and data[pos + 3] & 1:
            info["transparent"] = data[pos + 6]
        pos += 2
        while data[pos]:
            pos += data[pos] + 1
        pos += 1
    if data[pos] != 0x2C:
        raise ValueError("no image descriptor")
    _, _, w, h, flags = struct.unpack_from("<HHHHB", data, pos + 1)
    info["interlaced"] = bool(flags & 0x40)
    info["local_table"] = bool(flags & 0x80)
    pos += 10
    min_code_size = data[pos]
    pos += 1
    code = bytearray()
    while data[pos]:
        code += data[pos + 1:pos + 1 + data[pos]]
        pos += data[pos] + 1
    info["trailer"] = data[pos + 1:]
    indices = lzw_decode(bytes(code), min_code_size)
    if len(indices) != w * h:
        raise ValueError("%d pixels decoded, %d expected" % (len(indices), w * h))
    order = list(range(h))
    if info["interlaced"]:
        order = (list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4))
                 + list(range(1, h, 2)))
    rows = [None] * h
    for n, y in enumerate(order):
        rows[y] = indices[n * w:(n + 1) * w]
    info["rows"] = rows
    return info


def check_gif(name, data, drawn, palette, transparent):
    try:
        gif = decode_gif(data)
    except (ValueError, IndexError, struct.error) as error:
        failures.append("%s: does not decode: %s" % (name, error))
        return
    check(gif["signature"] == b"GIF89a", "%s: signature %r" % (name, gif["signature"]))
    check((gif["width"], gif["height"]) == (len(drawn[0]), len(drawn)),
          "%s: size %dx%d" % (name, gif["width"], gif["height"]))
    check(gif["global_table"] and gif["table_size"] == 16 and not gif["local_table"],
          "%s: expected one global table of 16 entries" % name)
    check(gif["palette"] == [tuple(c) for c in palette], "%s: colour table differs" % name)
    check(gif["interlaced"], "%s: not interlaced" % name)
    check(gif["transparent"] == transparent,
          "%s: transparent index %s, expected %s" % (name, gif["transparent"], transparent))
    check(gif["trailer"] == b"\x3b", "%s: trailer %r" % (name, gif["trailer"]))
    for y, (got, want) in enumerate(zip(gif["rows"], drawn)):
        check(got == list(want), "%s: row %d decodes as %s, drawn %s" % (name, y, got, list(want)))


def check_dib(name, data, offset, width, height, bpp, file_kind):
    size, w, h, planes, bits, compression = struct.unpack_from("<IiiHHI", data, offset)
    check(size == 40, "%s: header size %d" % (name, size))
    check((w, h, planes, bits, compression) == (width, height, 1, bpp, 0),
          "%s: %dx%d, %d planes, %d bpp, compression %d; expected %dx%d, 1, %d, 0 (%s)"
          % (name, w, h, planes, bits, compression, width, height, bpp, file_kind))


def main():
    folder = sys.argv[1]
    script = load_script(folder)

    with tempfile.TemporaryDirectory() as first, tempfile.TemporaryDirectory() as second:
        for out in (first, second):
            sys.argv = ["draw_resources.py", out]
            script.main()
        for name in sorted(os.listdir(first)):
            fresh = open(os.path.join(first, name), "rb").read()
            check(fresh == open(os.path.join(second, name), "rb").read(), "%s: differs between runs" % name)
            committed_path = os.path.join(folder, name)
            committed = open(committed_path, "rb").read() if os.path.exists(committed_path) else b""
            check(fresh == committed, "%s: committed file is not what the script draws now" % name)

    def read(name):
        return open(os.path.join(folder, name), "rb").read()

    check_gif("envelope.gif", read("envelope.gif"), script.draw_envelope(), script.ENVELOPE_PALETTE, None)
    envelope_indices = {i for row in script.draw_envelope() for i in row}
    used = sorted(script.ENVELOPE_PALETTE[i] for i in envelope_indices)
    check(used == [script.BLACK, script.CREAM], "envelope.gif: colours used %s" % used)
    check_gif("logo.gif", read("logo.gif"), script.draw_logo(), script.WINDOWS_16, 15)
    check(script.WINDOWS_16[15] == (255, 255, 255), "logo.gif: index 15 is not white")

    for name, width, height, bpp in (("encode.bmp", 14, 15, 8), ("copy.bmp", 16, 16, 32),
                                     ("help.bmp", 19, 20, 24)):
        data = read(name)
        magic, file_size, _, _, pixels_at = struct.unpack_from("<2sIHHI", data, 0)
        check(magic == b"BM" and file_size == len(data), "%s: bad file header" % name)
        check_dib(name, data, 14, width, height, bpp, "bitmap")
        stride = (width * bpp + 31) // 32 * 4
        check(len(data) - pixels_at == stride * height, "%s: pixel data of %d bytes" % (name, len(data) - pixels_at))
        if bpp == 32:
            alpha = {data[p + 3] for p in range(pixels_at, len(data), 4)}
            check(alpha == {0}, "%s: alpha bytes %s, expected all 0 (no alpha)" % (name, alpha))

    data = read("envelope.bmp")
    magic, file_size, _, _, pixels_at = struct.unpack_from("<2sIHHI", data, 0)
    check(magic == b"BM" and file_size == len(data), "envelope.bmp: bad file header")
    check_dib("envelope.bmp", data, 14, 15, 10, 4, "bitmap")
    colours_used = struct.unpack_from("<I", data, 14 + 32)[0]
    check(colours_used == 16, "envelope.bmp: %d colours in the table, expected 16" % colours_used)
    table = [tuple(reversed(data[p:p + 3])) for p in range(14 + 40, 14 + 40 + 64, 4)]
    check(table == [tuple(c) for c in script.ENVELOPE_PALETTE], "envelope.bmp: colour table differs from the GIF's")
    check(pixels_at == 14 + 40 + 64, "envelope.bmp: pixels at %d" % pixels_at)
    stride = 8  # 15 pixels of 4 bits, padded to four bytes
    check(len(data) - pixels_at == stride * 10, "envelope.bmp: pixel data of %d bytes" % (len(data) - pixels_at))
    for y, want in enumerate(script.draw_envelope()):
        line = data[pixels_at + (9 - y) * stride:pixels_at + (10 - y) * stride]
        got = [line[x // 2] >> 4 if x % 2 == 0 else line[x // 2] & 15 for x in range(15)]
        check(got == list(want), "envelope.bmp: row %d reads as %s, drawn %s" % (y, got, list(want)))

    data = read("tarnwerk.ico")
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    check((reserved, kind, count) == (0, 1, 1), "tarnwerk.ico: directory %s" % ((reserved, kind, count),))
    w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6)
    check((w, h, planes, bits) == (32, 32, 1, 24), "tarnwerk.ico: entry %dx%d %d bpp" % (w, h, bits))
    check(offset + length == len(data), "tarnwerk.ico: image size or offset wrong")
    check_dib("tarnwerk.ico", data, offset, 32, 64, 24, "icon image: height counts XOR and AND")
    mask = data[offset + 40 + 32 * 32 * 3:]
    check(len(mask) == 128 and not any(mask), "tarnwerk.ico: AND mask not 128 zero bytes")

    for failure in failures:
        print("FAIL", failure)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
