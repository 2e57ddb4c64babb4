#!/usr/bin/env python3
"""Draws the program folder's portal logos and row settings (data/images/) and the language
flags (data/flags/).

    scripts/make-images.py            -> data/images/, data/flags/

The logos carry the portal's name in a small block font, so that each row of the wall says
whose results it holds; they are drawn at the 25 pixels' height the wall shows them at. Only the
standard library, through the skin script's canvas.
"""
import importlib.util
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

_spec = importlib.util.spec_from_file_location("skin", os.path.join(HERE, "make-skin-red.py"))
skin = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(skin)
Canvas, sd_round_rect = skin.Canvas, skin.sd_round_rect

# 5 x 7 block letters, one string of five columns' bits per row.
GLYPHS = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "?": ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "i": ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    "l": ["01100", "00100", "00100", "00100", "00100", "00100", "01110"],
    "o": ["00000", "00000", "01110", "10001", "10001", "10001", "01110"],
    "p": ["00000", "11110", "10001", "10001", "11110", "10000", "10000"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    "t": ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    "v": ["00000", "00000", "10001", "10001", "10001", "01010", "00100"],
    "x": ["00000", "00000", "10001", "01010", "00100", "01010", "10001"],
}


def text_width(text, scale):
    return len(text) * 6 * scale - scale


def draw_text(c, text, x, y, scale, colour):
    for ch in text:
        rows = GLYPHS[ch]
        for gy, row in enumerate(rows):
            for gx, bit in enumerate(row):
                if bit == "1":
                    c.rect(x + gx * scale, y + gy * scale, x + (gx + 1) * scale, y + (gy + 1) * scale, colour)
        x += 6 * scale


# Portal: file stem, shown name, badge colour.
PORTALS = [
    ("ravelo", "Ravelo", (214, 58, 48)),
    ("kaptero", "Kaptero", (48, 120, 214)),
    ("belvix", "Belvix", (60, 160, 80)),
]
LOGO_H = 25


def logo(name, colour):
    scale = 2
    w = text_width(name, scale) + 16
    c = Canvas(w, LOGO_H)
    c.shape(sd_round_rect(0.5, 1.5, w - 0.5, LOGO_H - 1.5, 6), colour)
    c.shape(sd_round_rect(0.5, 1.5, w - 0.5, 8, 5), (255, 255, 255), alpha=0.18)
    draw_text(c, name, 8, (LOGO_H - 7 * scale) // 2, scale, (255, 255, 255))
    return c


def bmp(c, path):
    """24-bit bottom-up BMP of the canvas over black."""
    row = (c.w * 3 + 3) & ~3
    data = bytearray()
    for y in range(c.h - 1, -1, -1):
        line = bytearray()
        for x in range(c.w):
            p = c.px[y * c.w + x]
            r, g, b = (int(max(0, min(1, v * p[3])) * 255 + 0.5) for v in p[:3])
            line += bytes((b, g, r))
        line += b"\0" * (row - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


FLAG_W, FLAG_H = 30, 20


def flag_de():
    c = Canvas(FLAG_W, FLAG_H, (0, 0, 0, 255))
    for i, colour in enumerate([(0, 0, 0), (221, 0, 0), (255, 206, 0)]):
        c.rect(0, i * FLAG_H // 3, FLAG_W, (i + 1) * FLAG_H // 3 + (1 if i == 2 else 0), colour)
    return c


def flag_en_us():
    c = Canvas(FLAG_W, FLAG_H, (255, 255, 255, 255))
    stripe = FLAG_H / 13.0
    for i in range(0, 13, 2):
        c.rect(0, int(i * stripe + 0.5), FLAG_W, int((i + 1) * stripe + 0.5), (178, 34, 52))
    c.rect(0, 0, 13, int(7 * stripe + 0.5), (60, 59, 110))
    for sy in range(2, 10, 3):
        for sx in range(2, 12, 3):
            c.rect(sx, sy, sx + 1, sy + 1, (255, 255, 255))
    return c


def flag_unknown():
    c = Canvas(FLAG_W, FLAG_H, (120, 120, 126, 255))
    draw_text(c, "?", (FLAG_W - 10) // 2 + 1, (FLAG_H - 14) // 2, 2, (255, 255, 255))
    return c


def main():
    images = os.path.join(ROOT, "data", "images")
    flags = os.path.join(ROOT, "data", "flags")
    os.makedirs(images, exist_ok=True)
    os.makedirs(flags, exist_ok=True)
    for stem, name, colour in PORTALS:
        logo(name, colour).png(os.path.join(images, stem + ".png"))
    with open(os.path.join(images, "settings.ini"), "w", newline="\r\n") as f:
        f.write("[Settings]\nHeight=4.0\nZoomMinHeight=70\n")
    bmp(flag_de(), os.path.join(flags, "de-de.bmp"))
    bmp(flag_en_us(), os.path.join(flags, "en-us.bmp"))
    bmp(flag_unknown(), os.path.join(flags, "unknown.bmp"))


if __name__ == "__main__":
    main()
