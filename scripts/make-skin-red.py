#!/usr/bin/env python3
"""Draws the shipped main-window skin "red" (and, with --palette blue, the second skin the
tests switch to) as PNG files plus its skin.ini.

    scripts/make-skin-red.py                      -> data/skins/v2/red/
    scripts/make-skin-red.py --palette blue OUT   -> OUT (a folder)

Only the standard library: shapes are drawn from signed distances with one pixel of
anti-aliasing, and the PNG writer is zlib plus the chunk layout. Every picture is made from a
few palette colours, so changing the palette re-colours the whole skin consistently.
"""
import argparse
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)

PALETTES = {
    "red": dict(
        name="Red",
        head_top=(150, 18, 26), head_bottom=(96, 8, 14), head_line=(214, 60, 60),
        bottom_top=(56, 56, 60), bottom_bottom=(30, 30, 33), bottom_line=(90, 90, 96),
        accent=(210, 36, 44), accent_light=(240, 96, 96), accent_dark=(120, 12, 18),
        background=(24, 24, 26), field=(250, 250, 250), field_edge=(60, 10, 14),
        glyph=(255, 255, 255), glyph_dim=(200, 190, 190), glyph_off=(120, 110, 110),
        panel=(44, 44, 48), panel_edge=(84, 84, 90), track=(26, 26, 28),
        loaded=(110, 110, 116), played=(222, 44, 52), text_dark=(37, 37, 37),
    ),
    "blue": dict(
        name="Blue",
        head_top=(24, 70, 150), head_bottom=(10, 36, 92), head_line=(80, 140, 220),
        bottom_top=(52, 58, 70), bottom_bottom=(26, 30, 38), bottom_line=(88, 96, 110),
        accent=(40, 110, 210), accent_light=(110, 170, 240), accent_dark=(14, 50, 120),
        background=(20, 26, 36), field=(246, 248, 252), field_edge=(10, 30, 70),
        glyph=(255, 255, 255), glyph_dim=(190, 200, 214), glyph_off=(110, 116, 130),
        panel=(40, 46, 58), panel_edge=(80, 90, 108), track=(22, 26, 34),
        loaded=(100, 110, 130), played=(60, 140, 240), text_dark=(37, 37, 37),
    ),
}

# --- raster --------------------------------------------------------------------------------


class Canvas:
    """Straight (not premultiplied) RGBA floats 0..1, blended source-over."""

    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        c = [v / 255.0 for v in fill[:3]] + [fill[3] / 255.0 if len(fill) > 3 else 1.0]
        self.px = [list(c) for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if a <= 0 or x < 0 or y < 0 or x >= self.w or y >= self.h:
            return
        p = self.px[y * self.w + x]
        r, g, b = (v / 255.0 for v in rgb)
        oa = a + p[3] * (1 - a)
        if oa <= 0:
            return
        p[0] = (r * a + p[0] * p[3] * (1 - a)) / oa
        p[1] = (g * a + p[1] * p[3] * (1 - a)) / oa
        p[2] = (b * a + p[2] * p[3] * (1 - a)) / oa
        p[3] = oa

    def shape(self, sdf, colour, box=None, alpha=1.0):
        """Fills where sdf(x, y) < 0 at pixel centres; colour is an RGB tuple or f(x, y)."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        x0, y0 = max(0, int(x0) - 1), max(0, int(y0) - 1)
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        for y in range(y0, y1):
            for x in range(x0, x1):
                d = sdf(x + 0.5, y + 0.5)
                cov = min(1.0, max(0.0, 0.5 - d))
                if cov > 0:
                    c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                    self.blend(x, y, c, cov * alpha)

    def rect(self, x0, y0, x1, y1, colour, alpha=1.0):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                c = colour(x + 0.5, y + 0.5) if callable(colour) else colour
                self.blend(x, y, c, alpha)

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                p = other.px[y * other.w + x]
                self.blend(x + ox, y + oy, tuple(int(v * 255 + 0.5) for v in p[:3]), p[3])

    def png(self, path, alpha=True):
        raw = bytearray()
        for y in range(self.h):
            raw.append(0)
            for x in range(self.w):
                p = self.px[y * self.w + x]
                if alpha:
                    raw += bytes(int(max(0, min(1, v)) * 255 + 0.5) for v in p)
                else:
                    a = p[3]
                    raw += bytes(int(max(0, min(1, v * a)) * 255 + 0.5) for v in p[:3])
        def chunk(kind, data):
            c = struct.pack(">I", len(data)) + kind + data
            return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
        ihdr = struct.pack(">IIBBBBB", self.w, self.h, 8, 6 if alpha else 2, 0, 0, 0)
        data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def vgrad(top, bottom, y0, y1):
    return lambda x, y: mix(top, bottom, (y - y0) / max(1e-6, (y1 - y0)))


# Signed distances (negative inside).
def sd_round_rect(x0, y0, x1, y1, r):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2

    def f(x, y):
        qx, qy = abs(x - cx) - hx + r, abs(y - cy) - hy + r
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r
    return f


def sd_circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def sd_ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2


def sd_segment(ax, ay, bx, by, width):
    def f(x, y):
        px, py, dx, dy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * dx + py * dy) / max(1e-9, dx * dx + dy * dy)))
        return math.hypot(px - dx * t, py - dy * t) - width / 2
    return f


def sd_polygon(points):
    """Convex polygon, points clockwise on screen (y down)."""
    edges = []
    n = len(points)
    for i in range(n):
        ax, ay = points[i]
        bx, by = points[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        ln = math.hypot(ex, ey)
        edges.append((ax, ay, -ey / ln, ex / ln))

    def f(x, y):
        return max(-((x - ax) * nx + (y - ay) * ny) for ax, ay, nx, ny in edges)
    return f


def union(*fs):
    return lambda x, y: min(f(x, y) for f in fs)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def star(cx, cy, r1, r2, n=5):
    # Union of triangles from the centre: a star is not convex.
    pts = []
    for i in range(2 * n):
        ang = -math.pi / 2 + i * math.pi / n
        r = r1 if i % 2 == 0 else r2
        pts.append((cx + r * math.cos(ang), cy + r * math.sin(ang)))
    tris = [sd_polygon([(cx, cy), pts[i], pts[(i + 1) % (2 * n)]]) for i in range(2 * n)]
    return union(*tris)


# --- glyphs: each returns an sdf for a glyph centred in a box of size s at (ox, oy) -------------

def g_play(ox, oy, s):
    return sd_polygon([(ox + s * 0.32, oy + s * 0.2), (ox + s * 0.8, oy + s * 0.5), (ox + s * 0.32, oy + s * 0.8)])


def g_pause(ox, oy, s):
    return union(sd_round_rect(ox + s * 0.28, oy + s * 0.22, ox + s * 0.44, oy + s * 0.78, 1),
                 sd_round_rect(ox + s * 0.56, oy + s * 0.22, ox + s * 0.72, oy + s * 0.78, 1))


def g_cross(ox, oy, s, w=2.2, m=0.3):
    return union(sd_segment(ox + s * m, oy + s * m, ox + s * (1 - m), oy + s * (1 - m), w),
                 sd_segment(ox + s * (1 - m), oy + s * m, ox + s * m, oy + s * (1 - m), w))


def g_plus(ox, oy, s, w=2.4):
    return union(sd_segment(ox + s * 0.25, oy + s * 0.5, ox + s * 0.75, oy + s * 0.5, w),
                 sd_segment(ox + s * 0.5, oy + s * 0.25, ox + s * 0.5, oy + s * 0.75, w))


def g_grid(ox, oy, s):
    parts = []
    for i in range(2):
        for j in range(2):
            x = ox + s * (0.22 + i * 0.3)
            y = oy + s * (0.22 + j * 0.3)
            parts.append(sd_round_rect(x, y, x + s * 0.24, y + s * 0.24, 1.2))
    return union(*parts)


def g_fullscreen(ox, oy, s):
    a, b, w = 0.2, 0.8, 2.0
    k = 0.18
    parts = []
    for cx, dx in ((a, 1), (b, -1)):
        for cy, dy in ((a, 1), (b, -1)):
            parts.append(sd_segment(ox + s * cx, oy + s * cy, ox + s * (cx + dx * k), oy + s * cy, w))
            parts.append(sd_segment(ox + s * cx, oy + s * cy, ox + s * cx, oy + s * (cy + dy * k), w))
    return union(*parts)


def g_star(ox, oy, s):
    return star(ox + s * 0.5, oy + s * 0.53, s * 0.36, s * 0.15)


def g_download(ox, oy, s):
    return union(sd_segment(ox + s * 0.5, oy + s * 0.18, ox + s * 0.5, oy + s * 0.56, 2.4),
                 sd_polygon([(ox + s * 0.3, oy + s * 0.48), (ox + s * 0.7, oy + s * 0.48), (ox + s * 0.5, oy + s * 0.7)]),
                 sd_segment(ox + s * 0.22, oy + s * 0.8, ox + s * 0.78, oy + s * 0.8, 2.2))


def g_link(ox, oy, s):
    a = sd_ring(ox + s * 0.38, oy + s * 0.5, s * 0.17, 2.0)
    b = sd_ring(ox + s * 0.62, oy + s * 0.5, s * 0.17, 2.0)
    return union(a, b)


def g_globe(ox, oy, s):
    cx, cy, r = ox + s * 0.5, oy + s * 0.5, s * 0.32
    ring = sd_ring(cx, cy, r, 1.8)
    eq = sd_segment(cx - r, cy, cx + r, cy, 1.4)
    mer = lambda x, y: abs(math.hypot((x - cx) * 2.2, y - cy) - r) / 2.2 - 0.7
    clip = sd_circle(cx, cy, r)
    return union(ring, lambda x, y: max(eq(x, y), clip(x, y)), lambda x, y: max(mer(x, y), clip(x, y)))


def g_info(ox, oy, s):
    return union(sd_circle(ox + s * 0.5, oy + s * 0.26, s * 0.08),
                 sd_round_rect(ox + s * 0.43, oy + s * 0.4, ox + s * 0.57, oy + s * 0.8, 1))


def g_help(ox, oy, s):
    cx, cy, r = ox + s * 0.5, oy + s * 0.36, s * 0.16
    ring = sd_ring(cx, cy, r, 2.4)
    # the ring without its lower-left quarter makes the hook of the question mark
    hook = lambda x, y: max(ring(x, y), -max(x - cx, cy - y) if (x < cx and y > cy) else ring(x, y))
    stem = sd_segment(cx, cy + r, cx, oy + s * 0.66, 2.4)
    dot = sd_circle(cx, oy + s * 0.8, s * 0.07)
    return union(hook, stem, dot)


def g_gear(ox, oy, s):
    cx, cy = ox + s * 0.5, oy + s * 0.5
    teeth = []
    for i in range(8):
        a = i * math.pi / 4
        teeth.append(sd_segment(cx + math.cos(a) * s * 0.2, cy + math.sin(a) * s * 0.2,
                                cx + math.cos(a) * s * 0.36, cy + math.sin(a) * s * 0.36, s * 0.12))
    body = union(sd_circle(cx, cy, s * 0.27), *teeth)
    return subtract(body, sd_circle(cx, cy, s * 0.1))


def g_film(ox, oy, s):
    body = sd_round_rect(ox + s * 0.18, oy + s * 0.26, ox + s * 0.82, oy + s * 0.74, 2)
    return subtract(body, g_play(ox + s * 0.12, oy, s * 0.8))


def g_heart(ox, oy, s):
    a = sd_circle(ox + s * 0.37, oy + s * 0.4, s * 0.15)
    b = sd_circle(ox + s * 0.63, oy + s * 0.4, s * 0.15)
    c = sd_polygon([(ox + s * 0.24, oy + s * 0.47), (ox + s * 0.76, oy + s * 0.47), (ox + s * 0.5, oy + s * 0.8)])
    return union(a, b, c)


def g_list(ox, oy, s):
    parts = []
    for i in range(3):
        y = oy + s * (0.3 + i * 0.2)
        parts.append(sd_circle(ox + s * 0.25, y, 1.5))
        parts.append(sd_segment(ox + s * 0.38, y, ox + s * 0.78, y, 2.0))
    return union(*parts)


def g_magnifier(ox, oy, s):
    return union(sd_ring(ox + s * 0.44, oy + s * 0.44, s * 0.2, 2.2),
                 sd_segment(ox + s * 0.58, oy + s * 0.58, ox + s * 0.78, oy + s * 0.78, 3.0))


def g_minimize(ox, oy, s):
    return sd_segment(ox + s * 0.3, oy + s * 0.68, ox + s * 0.7, oy + s * 0.68, 2.2)


def g_maximize(ox, oy, s):
    return sd_ring_rect(ox + s * 0.28, oy + s * 0.28, ox + s * 0.72, oy + s * 0.72, 1.6)


def g_restore(ox, oy, s):
    back = sd_ring_rect(ox + s * 0.38, oy + s * 0.24, ox + s * 0.76, oy + s * 0.62, 1.4)
    front = sd_round_rect(ox + s * 0.24, oy + s * 0.38, ox + s * 0.62, oy + s * 0.76, 0.5)
    front_ring = sd_ring_rect(ox + s * 0.24, oy + s * 0.38, ox + s * 0.62, oy + s * 0.76, 1.6)
    return union(subtract(back, front), front_ring)


def sd_ring_rect(x0, y0, x1, y1, w):
    outer = sd_round_rect(x0, y0, x1, y1, 0.5)
    return lambda x, y: abs(outer(x, y)) - w / 2


def g_arrow(ox, oy, s, up):
    if up:
        return sd_polygon([(ox + s * 0.5, oy + s * 0.3), (ox + s * 0.76, oy + s * 0.66), (ox + s * 0.24, oy + s * 0.66)])
    return sd_polygon([(ox + s * 0.24, oy + s * 0.34), (ox + s * 0.76, oy + s * 0.34), (ox + s * 0.5, oy + s * 0.7)])


# --- the skin ------------------------------------------------------------------------------------

HEAD_W, HEAD_H = 1000, 69
BOTTOM_W, BOTTOM_H = 1000, 75
TAB_H = 34
PLAYER_ICON_X = [0, 28, 58, 89, 116, 143, 171]
PLAYER_ICON_W = [28, 28, 31, 27, 27, 28, 33]


class Skin:
    def __init__(self, palette, out):
        self.p = PALETTES[palette]
        self.out = out
        os.makedirs(out, exist_ok=True)

    def save(self, canvas, name, alpha=True):
        canvas.png(os.path.join(self.out, name), alpha)

    # Header: a vertical gradient with a glossy top line; the left part carries a badge and
    # the stretchable band lies between x 280 and 580, so everything right of it is uniform
    # horizontally (the composed buttons rely on that).
    def header_colour(self, y):
        p = self.p
        if y < 1:
            return p["head_line"]
        return mix(p["head_top"], p["head_bottom"], (y - 1) / (HEAD_H - 1))

    def head(self):
        p = self.p
        c = Canvas(HEAD_W, HEAD_H, (0, 0, 0, 255))
        c.rect(0, 0, HEAD_W, HEAD_H, lambda x, y: self.header_colour(y))
        c.rect(0, HEAD_H - 1, HEAD_W, HEAD_H, p["accent_dark"])
        # badge: a round play mark left of the title area
        c.shape(sd_circle(34, 34, 19), mix(p["glyph"], p["head_top"], 0.1), (14, 14, 54, 54))
        c.shape(sd_circle(34, 34, 15.5), vgrad(p["accent_light"], p["accent_dark"], 18, 50), (14, 14, 54, 54))
        c.shape(g_play(21, 21, 27), p["glyph"], (14, 14, 54, 54))
        # three thin bars as a wordmark stand-in
        for i, w in enumerate((120, 92, 60)):
            y = 22 + i * 9
            c.shape(sd_round_rect(64, y, 64 + w, y + 4, 2), mix(p["glyph"], p["head_top"], 0.15 + i * 0.2),
                    (60, y - 2, 64 + w + 2, y + 6))
        self.save(c, "head.png", alpha=False)
        return c

    def bottom(self):
        p = self.p
        c = Canvas(BOTTOM_W, BOTTOM_H, (0, 0, 0, 255))
        c.rect(0, 0, BOTTOM_W, BOTTOM_H, vgrad(p["bottom_top"], p["bottom_bottom"], 0, BOTTOM_H))
        c.rect(0, 0, BOTTOM_W, 1, p["bottom_line"])
        c.rect(0, 1, BOTTOM_W, 2, p["accent_dark"])
        self.save(c, "bottom.png", alpha=False)

    def borders(self):
        p = self.p
        for name, edge in (("left.png", 0), ("right.png", 7)):
            c = Canvas(8, 100, (0, 0, 0, 255))
            c.rect(0, 0, 8, 100, p["background"])
            c.rect(edge, 0, edge + 1, 100, p["accent_dark"])
            self.save(c, name, alpha=False)

    def search_field(self):
        # The strip is drawn from window x 310 and clipped 450 pixels before the right edge;
        # with the resize area "30,2" the right cap of the field ends at picture x 70.
        p = self.p
        c = Canvas(520, 24, (0, 0, 0, 0))
        c.shape(sd_round_rect(0.5, 0.5, 71.5, 23.5, 11), p["field_edge"], (0, 0, 72, 24))
        c.shape(sd_round_rect(1.5, 1.5, 70.5, 22.5, 10), vgrad(mix(p["field"], (200, 200, 200), 0.5), p["field"], 1, 8),
                (0, 0, 72, 24))
        self.save(c, "search.png")

    def header_backed(self, w, h, oy):
        """A canvas whose pixels are the header's at window row oy (right part, uniform)."""
        c = Canvas(w, h, (0, 0, 0, 255))
        c.rect(0, 0, w, h, lambda x, y: self.header_colour(int(y) + oy))
        return c

    def title_buttons(self):
        p = self.p
        for kind, glyph in (("close", g_cross), ("minimize", g_minimize), ("maximize", g_maximize),
                            ("restore", g_restore)):
            for state in ("inactive", "hover", "active"):
                c = self.header_backed(21, 19, 4)
                fill = {"inactive": None, "hover": p["accent"], "active": p["accent_dark"]}[state]
                if kind == "close" and state != "inactive":
                    fill = mix(p["accent_light"], p["accent"], 0.4) if state == "hover" else p["accent_dark"]
                if fill:
                    c.shape(sd_round_rect(0.5, 0.5, 20.5, 18.5, 4), fill)
                col = p["glyph"] if state != "inactive" else p["glyph_dim"]
                if kind == "close":
                    c.shape(g_cross(1, 0, 19, 2.0, 0.3), col)
                else:
                    c.shape(glyph(1, 0, 19), col)
                self.save(c, f"{kind}_{state}.png")

    def composed_button(self, name, glyph, state):
        # Drawn over the header at window y 22; the round face leaves the corners to the header.
        p = self.p
        c = Canvas(45, 24, (0, 0, 0, 0))
        face = {"normal": (p["accent"], p["accent_dark"]), "hover": (p["accent_light"], p["accent"]),
                "press": (p["accent_dark"], p["accent_dark"])}[state]
        c.shape(sd_round_rect(2.5, 0.5, 42.5, 23.5, 11), p["field_edge"])
        c.shape(sd_round_rect(3.5, 1.5, 41.5, 22.5, 10), vgrad(face[0], face[1], 1, 23))
        c.shape(glyph(12.5, 2, 20), p["glyph"])
        self.save(c, name)

    def tab_images(self):
        p = self.p
        for state, top, bottom, edge in (("inactive", p["panel"], mix(p["panel"], p["background"], 0.5), p["panel_edge"]),
                                         ("hover", mix(p["panel"], p["accent"], 0.35), p["panel"], p["accent"]),
                                         ("active", p["accent"], p["accent_dark"], p["accent_light"])):
            c = Canvas(40, TAB_H, (0, 0, 0, 0))
            c.shape(sd_round_rect(0.5, 2.5, 39.5, TAB_H + 8, 6), edge)
            c.shape(sd_round_rect(1.5, 3.5, 38.5, TAB_H + 8, 5), vgrad(top, bottom, 3, TAB_H))
            self.save(c, f"menu_button_{state}.png")

    def tab_icons(self):
        p = self.p
        icons = (("videos", g_film), ("favourites", g_heart), ("Settings", g_gear), ("Internet", g_globe),
                 ("help", g_help), ("info", g_info))
        for name, glyph in icons:
            for n, col in ((1, p["glyph"]), (2, p["glyph_dim"])):
                c = Canvas(26, 34, (0, 0, 0, 0))
                c.shape(glyph(2, 6, 22), col)
                self.save(c, f"{name}{n}.png")

    def small_tab_pieces(self):
        p = self.p
        for state, col in (("inactive", p["glyph_off"]), ("hover", p["glyph"]), ("active", p["accent_light"])):
            c = Canvas(17, 25, (0, 0, 0, 0))
            c.shape(g_plus(0, 4, 17), col)
            self.save(c, f"add_tab_{state}.png")
            c = Canvas(9, 9, (0, 0, 0, 0))
            if state != "inactive":
                c.shape(sd_circle(4.5, 4.5, 4.5), p["accent"] if state == "hover" else p["accent_dark"])
            c.shape(g_cross(0, 0, 9, 1.5, 0.28), p["glyph"] if state != "inactive" else p["glyph_dim"])
            self.save(c, f"close_tab_{state}.png")
        for state, face in (("inactive", p["panel"]), ("active", p["accent"])):
            c = Canvas(150, 26, (0, 0, 0, 0))
            c.shape(sd_round_rect(0.5, 0.5, 149.5, 25.5, 5), p["panel_edge"])
            c.shape(sd_round_rect(1.5, 1.5, 148.5, 24.5, 4), vgrad(mix(face, (255, 255, 255), 0.12), face, 1, 25))
            self.save(c, f"search_button_{state}.png")
        # One tab slot wide: the strip lays it down once per slot of 155 pixels.
        c = Canvas(155, 26, (0, 0, 0, 255))
        c.rect(0, 0, 155, 26, vgrad(p["panel"], p["background"], 0, 26))
        self.save(c, "search_button_back.png", alpha=False)

    def text_buttons(self, prefix):
        p = self.p
        for state, top, bottom, edge in (("normal", p["panel"], mix(p["panel"], p["background"], 0.6), p["panel_edge"]),
                                         ("hover", mix(p["panel"], p["accent"], 0.4), p["panel"], p["accent"]),
                                         ("down", p["accent_dark"], p["accent"], p["accent_light"]),
                                         ("disabled", mix(p["panel"], p["background"], 0.5), mix(p["panel"], p["background"], 0.5), p["panel"])):
            c = Canvas(150, 24, (0, 0, 0, 0))
            c.shape(sd_round_rect(0.5, 0.5, 149.5, 23.5, 5), edge)
            c.shape(sd_round_rect(1.5, 1.5, 148.5, 22.5, 4), vgrad(top, bottom, 1, 23))
            self.save(c, f"{prefix}_{state}.png")

    def bar_button(self, name, glyph, state, size=30):
        p = self.p
        c = Canvas(size, size, (0, 0, 0, 0))
        face = {"normal": None, "hover": mix(p["panel"], p["accent"], 0.5), "down": p["accent_dark"],
                "active": p["accent_dark"], "inactive": None, "disabled": None}[state]
        if face:
            c.shape(sd_round_rect(0.5, 0.5, size - 0.5, size - 0.5, 6), face)
        col = {"disabled": p["glyph_off"], "normal": p["glyph_dim"], "inactive": p["glyph_dim"]}.get(state, p["glyph"])
        c.shape(glyph(0, 0, size), col)
        self.save(c, name)

    def player(self):
        p = self.p
        # play and pause: round buttons left of the seek track
        for kind, glyph in (("play", g_play), ("pause", g_pause)):
            for state in ("inactive", "hover", "active"):
                c = Canvas(26, 26, (0, 0, 0, 0))
                top = {"inactive": p["accent"], "hover": p["accent_light"], "active": p["accent_dark"]}[state]
                c.shape(sd_circle(13, 13, 12.5), p["field_edge"])
                c.shape(sd_circle(13, 13, 11.5), vgrad(top, p["accent_dark"], 2, 25))
                c.shape(glyph(4, 4, 18), p["glyph"])
                self.save(c, f"{kind}_{state}.png")
        # seek track pieces: status field, loaded and played parts share one geometry
        track = sd_round_rect(25.5, 8.5, 329.5, 16.5, 4)
        c = Canvas(356, 25, (0, 0, 0, 0))
        c.shape(sd_round_rect(25, 8, 330, 17, 4.5), p["panel_edge"])
        c.shape(track, p["track"])
        self.save(c, "playerstatusfield.png")
        for name, col in (("playerloaded.png", p["loaded"]), ("playertime.png", p["played"])):
            c = Canvas(356, 25, (0, 0, 0, 0))
            c.shape(track, vgrad(mix(col, (255, 255, 255), 0.25), col, 9, 16))
            self.save(c, name)
        c = Canvas(356, 20, (0, 0, 0, 0))
        self.save(c, "playerinfo.png")
        c = Canvas(14, 14, (0, 0, 0, 0))
        c.shape(sd_circle(7, 7, 6.5), p["field_edge"])
        c.shape(sd_circle(7, 7, 5.5), vgrad(p["glyph"], p["glyph_dim"], 2, 12))
        self.save(c, "playerstatus_blop.png")
        # volume: a speaker and a wedge; the filled wedge is clipped by the volume
        c = Canvas(130, 22, (0, 0, 0, 0))
        c.shape(sd_polygon([(4, 9), (8, 9), (13, 4), (13, 18), (8, 13), (4, 13)]), p["glyph_dim"])
        c.shape(sd_polygon([(21, 19), (123, 19), (123, 8)]), p["track"])
        self.save(c, "playervolumefield.png")
        c = Canvas(102, 15, (0, 0, 0, 0))
        c.shape(sd_polygon([(0, 12), (102, 12), (102, 1)]), vgrad(p["accent_light"], p["played"], 1, 12))
        self.save(c, "Volume.png")
        c = Canvas(180, 55, (0, 0, 0, 255))
        c.shape(sd_round_rect(0.5, 0.5, 179.5, 54.5, 5), p["panel_edge"])
        c.shape(sd_round_rect(1.5, 1.5, 178.5, 53.5, 4), p["track"])
        self.save(c, "previewfield.png", alpha=False)
        # player icon strips (seven icons side by side, 24 high)
        glyphs = (g_grid, g_fullscreen, g_star, g_download, g_link, g_globe, g_info)
        for state in ("inactive", "over", "active", "disabled"):
            c = Canvas(204, 24, (0, 0, 0, 0))
            col = {"inactive": p["glyph_dim"], "over": p["glyph"], "active": p["accent_light"],
                   "disabled": p["glyph_off"]}[state]
            for x, w, g in zip(PLAYER_ICON_X, PLAYER_ICON_W, glyphs):
                if state == "over":
                    c.shape(sd_round_rect(x + 1.5, 0.5, x + w - 1.5, 23.5, 5), mix(p["panel"], p["accent"], 0.5),
                            (x, 0, x + w, 24))
                c.shape(g(x + (w - 22) / 2, 1, 22), col, (x, 0, x + w, 24))
            self.save(c, f"player_buttons_{state}.png")
        for state in ("normal", "hover", "down"):
            self.bar_button(f"videomanager_{state}.png", g_grid, state)
            self.bar_button(f"enterurl_{state}.png", g_link, state)
            self.bar_button(f"playlist_{state}.png", g_list, state)

    def menus(self):
        p = self.p
        c = Canvas(8, 8, (0, 0, 0, 0))
        c.shape(sd_circle(4, 4, 3), p["accent"])
        self.save(c, "menu_point.png")
        self.save(c, "dot.png")
        c = Canvas(200, 2, (0, 0, 0, 255))
        c.rect(0, 0, 200, 1, p["panel_edge"])
        c.rect(0, 1, 200, 2, p["background"])
        self.save(c, "menu_separator.png", alpha=False)
        for name, h in (("internet_menu.png", 222), ("text_menu.png", 222)):
            c = Canvas(201, h, (0, 0, 0, 255))
            c.rect(0, 0, 201, h, p["panel"])
            c.rect(0, 0, 201, 20, vgrad(p["accent"], p["accent_dark"], 0, 20))
            c.rect(0, h - 20, 201, h, vgrad(p["panel"], p["background"], h - 20, h))
            c.rect(0, 20, 1, h - 20, p["panel_edge"])
            c.rect(200, 20, 201, h - 20, p["panel_edge"])
            self.save(c, name, alpha=False)

    def scroll_pieces(self):
        p = self.p
        # Copied opaque at the left end of the overview bar, which the bottom bar shows 5 pixels
        # below its top: the piece continues the bottom bar's gradient there, so the bar's start
        # leaves no marks of its own, and it ends before the bar's first entry mark (x 12).
        grad = vgrad(p["bottom_top"], p["bottom_bottom"], 0, BOTTOM_H)
        c = Canvas(12, BOTTOM_H - 10, (0, 0, 0, 255))
        c.rect(0, 0, 12, BOTTOM_H - 10, lambda x, y: grad(x, y + 5))
        self.save(c, "scroll_background.png", alpha=False)
        for name, col, a in (("scroll_videovisible.png", p["accent"], 0.8), ("scroll_areavisible.png", p["glyph"], 0.35)):
            c = Canvas(16, 16, (0, 0, 0, 0))
            c.shape(sd_round_rect(1, 1, 15, 15, 4), col, alpha=a)
            self.save(c, name)
        for d, up in (("up", True), ("down", False)):
            for state, face in (("inactive", p["panel"]), ("active", mix(p["panel"], p["accent"], 0.5)),
                                ("press", p["accent_dark"])):
                c = Canvas(16, 15, (0, 0, 0, 0))
                c.shape(sd_round_rect(0.5, 0.5, 15.5, 14.5, 3), face)
                c.shape(g_arrow(0, 0, 15, up), p["glyph"])
                self.save(c, f"scrollbar_{d}_{state}.png")
        c = Canvas(8, 40, (0, 0, 0, 0))
        c.shape(sd_round_rect(0.5, 0.5, 7.5, 39.5, 3.5), p["accent"])
        self.save(c, "scrollbar_runner.png")

    def dialog_pieces(self):
        p = self.p
        c = Canvas(400, 260, (0, 0, 0, 255))
        c.rect(0, 0, 400, 260, vgrad(p["panel"], p["background"], 0, 260))
        c.rect(0, 0, 400, 40, vgrad(p["head_top"], p["head_bottom"], 0, 40))
        c.shape(sd_circle(30, 20, 13), p["glyph"], (10, 0, 50, 40))
        c.shape(g_play(19, 9, 22), p["accent"], (10, 0, 50, 40))
        self.save(c, "about.png", alpha=False)
        c = Canvas(300, 120, (0, 0, 0, 255))
        c.rect(0, 0, 300, 120, p["panel"])
        c.rect(0, 0, 300, 1, p["panel_edge"])
        self.save(c, "Info.png", alpha=False)
        c = Canvas(600, 2, (0, 0, 0, 0))
        c.rect(0, 0, 600, 1, p["accent"], 0.9)
        c.rect(0, 1, 600, 2, p["accent_dark"], 0.6)
        self.save(c, "hline.png")
        for name, col in (("selectedpreview.png", p["accent_light"]), ("selectedad.png", (250, 200, 80))):
            c = Canvas(110, 85, (0, 0, 0, 0))
            c.shape(subtract(sd_round_rect(0.5, 0.5, 109.5, 84.5, 6), sd_round_rect(4.5, 4.5, 105.5, 80.5, 3)), col)
            self.save(c, name)
        for i in range(9):
            c = Canvas(60, 60, (0, 0, 0, 0))
            for k in range(9):
                a = k * 2 * math.pi / 9 - math.pi / 2
                t = ((k - i) % 9) / 8.0
                col = mix(p["accent_light"], p["panel"], t)
                c.shape(sd_circle(30 + 20 * math.cos(a), 30 + 20 * math.sin(a), 4.5 - 1.5 * t), col)
            self.save(c, f"load{i}.png")
        c = Canvas(100, 75, (0, 0, 0, 255))
        c.rect(0, 0, 100, 75, vgrad(p["panel"], p["background"], 0, 75))
        c.shape(g_film(25, 12, 50), p["panel_edge"])
        self.save(c, "preview.png", alpha=False)
        c = Canvas(220, 400, (0, 0, 0, 255))
        c.rect(0, 0, 220, 400, vgrad(p["panel"], p["background"], 0, 400))
        self.save(c, "playlist.png", alpha=False)
        c = Canvas(220, 30, (0, 0, 0, 255))
        c.rect(0, 0, 220, 30, vgrad(p["accent"], p["accent_dark"], 0, 30))
        # The panel's menu button: the program opens the playlist menu on a press at (189, 3, 10 x 10).
        c.shape(sd_round_rect(189.5, 3.5, 198.5, 12.5, 2), p["accent_dark"])
        c.shape(sd_ring_rect(189.5, 3.5, 198.5, 12.5, 1), p["glyph_dim"])
        c.shape(g_arrow(189, 3, 10, False), p["glyph"])
        self.save(c, "top.png", alpha=False)
        c = Canvas(200, 30, (0, 0, 0, 0))
        c.shape(sd_round_rect(0.5, 0.5, 199.5, 29.5, 5), p["panel"], alpha=0.85)
        self.save(c, "Portal_bg.png")

    def preview(self, name):
        # The chooser's picture: the frame in small, 150 x 82 above the caption line.
        p = self.p
        c = Canvas(150, 100, (0, 0, 0, 255))
        c.rect(0, 0, 150, 100, p["background"])
        c.rect(0, 0, 150, 18, lambda x, y: self.header_colour(int(y * HEAD_H / 18)))
        c.shape(sd_circle(9, 9, 5.5), p["accent_light"], (0, 0, 18, 18))
        c.rect(0, 18, 150, 24, p["panel"])
        for i in range(6):
            c.rect(4 + i * 24, 19, 4 + i * 24 + 20, 24, p["accent"] if i == 0 else p["panel_edge"])
        for j in range(3):
            for i in range(5):
                c.shape(sd_round_rect(8 + i * 28, 30 + j * 16, 8 + i * 28 + 24, 30 + j * 16 + 12, 1.5),
                        mix(p["panel_edge"], p["accent"], 0.3 if (i + j) % 3 else 0.8))
        c.rect(0, 78, 150, 82, vgrad(p["bottom_top"], p["bottom_bottom"], 78, 82))
        c.rect(0, 82, 150, 100, p["bottom_bottom"])
        self.save(c, name, alpha=False)

    def ini(self, folder):
        p = self.p
        colour = lambda c: f"{c[0]},{c[1]},{c[2]}"
        bg = colour(p["background"])
        lines = f"""; Main-window skin. Pictures are made by scripts/make-skin-red.py.
[Skin]
Skin_name = {p["name"]}
Skin_img = {folder}_s.png

[Player]
Blop_img = playerstatus_blop.png
previewfield_img = previewfield.png
Buttonsinactive_img = player_buttons_inactive.png
Buttonsover_img = player_buttons_over.png
Buttonsactive_img = player_buttons_active.png
Buttonsdisabled_img = player_buttons_disabled.png
InfoField_img = playerinfo.png
StatusField_img = playerstatusfield.png
VolumeField_img = playervolumefield.png
Volume_img = Volume.png
Time_img = playertime.png
Loaded_img = playerloaded.png
Playinactive_img = play_inactive.png
Playover_img = play_hover.png
Playactive_img = play_active.png
Pauseinactive_img = pause_inactive.png
Pauseover_img = pause_hover.png
Pauseactive_img = pause_active.png

[Buttons]
CatButtonactive_img = b_down.png
CatButtoninactive_img = b_normal.png
CatButtonover_img = b_hover.png
CatButtondisabled_img = b_disabled.png
Textactive_color = 255,255,255
Textinactive_color = 230,230,230
Textover_color = 255,255,255
Textdisabled_color = 140,140,140
Buttonactive_img = button_down.png
Buttoninactive_img = button_normal.png
Buttonover_img = button_hover.png
Buttondisabled_img = button_disabled.png

[MainWindow]
ManagerButtonnormal_img = videomanager_normal.png
ManagerButtonhover_img = videomanager_hover.png
ManagerButtondown_img = videomanager_down.png
EnterURLButtonnormal_img = enterurl_normal.png
EnterURLButtonhover_img = enterurl_hover.png
EnterURLButtondown_img = enterurl_down.png
PlaylistButtonnormal_img = playlist_normal.png
PlaylistButtonhover_img = playlist_hover.png
PlaylistButtondown_img = playlist_down.png
Background_top = head.png
VideosSuchenActive_color = 20,20,20
VideosSuchenDefault_color = 140,140,140
Background_bottom = bottom.png
Background_left = left.png
Background_right = right.png
Top_resize_area = 280,300
Top_color_transition = 0
Bottom_resize_area = 355,5
Bottom_color_transition = 0
Background_color = {bg}
Searchfield = search.png
Search_resize_area = 30,2
Search_color_transition = 0
Menupoint_img = menu_point.png
Menuline_img = menu_separator.png
Internetmenu_img = internet_menu.png
Internetactive_color = {colour(p["accent_light"])}
Internetnormal_color = 250,250,250
Textmenu_img = text_menu.png
SearchButtonN_img = submit_normal.png
SearchButtonO_img = submit_hover.png
SearchButtonA_img = submit_press.png
StopButtonN_img = clear_normal.png
StopButtonO_img = clear_hover.png
StopButtonA_img = clear_press.png
ScrollBackGround_img = scroll_background.png
ScrollVideoVisible_img = scroll_videovisible.png
ScrollAreaVisible_img = scroll_areavisible.png
Tabsactive_img = menu_button_active.png
Tabsinactive_img = menu_button_inactive.png
Tabsover_img = menu_button_hover.png
TabText_font = Arial,8,Bold
Tabtextnormal_color = 220,220,220
Tabtextmouseover_color = 255,255,255
Tabtextactive_color = 255,255,255
Help1_img = help1.png
AddTabactive_img = add_tab_active.png
AddTabinactive_img = add_tab_inactive.png
AddTabover_img = add_tab_hover.png
SearchTabsinactive_img = search_button_inactive.png
SearchTabsactive_img = search_button_active.png
SearchTabBackground_img = search_button_back.png
CloseTabactive_img = close_tab_active.png
CloseTabover_img = close_tab_hover.png
CloseTabinactive_img = close_tab_inactive.png
AboutBackground_img = about.png

[TitleBar Buttons]
Closeactive_img = close_active.png
Closeinactive_img = close_inactive.png
Closeover_img = close_hover.png
Minimizeactive_img = minimize_active.png
Minimizeinactive_img = minimize_inactive.png
Minimizeover_img = minimize_hover.png
Maximizeactive_img = maximize_active.png
Maximizeinactive_img = maximize_inactive.png
Maximizeover_img = maximize_hover.png
Restoreactive_img = restore_active.png
Restoreinactive_img = restore_inactive.png
Restoreover_img = restore_hover.png

[Scrollbar]
DownA_img = scrollbar_down_press.png
DownN_img = scrollbar_down_inactive.png
DownO_img = scrollbar_down_active.png
UpA_img = scrollbar_up_press.png
UpN_img = scrollbar_up_inactive.png
UpO_img = scrollbar_up_active.png
Runner_img = scrollbar_runner.png

[Info]
Info_img = Info.png

[SearchArea]
HorizontalLine_img = hline.png
Dot_img = dot.png
Selected_img = selectedpreview.png
Loadpreviews_img = load*.png
Loadpreviews_anz = 9
Videoname_color = 255,255,255
Clipnumbers_color = 255,200,100
Categoryname_color = 255,255,255
Preview_img = preview.png

[Settings]
Skinactive_color = 255,255,255
Skininactive_color = 160,160,160

[Playlist]
Background_img = playlist.png
Top_img = top.png
Portal_bg_img = Portal_bg.png
"""
        with open(os.path.join(self.out, "skin.ini"), "w", encoding="utf-8") as f:
            f.write(lines)

    def build(self, folder):
        self.head()
        self.bottom()
        self.borders()
        self.search_field()
        self.title_buttons()
        for state in ("normal", "hover", "press"):
            self.composed_button(f"submit_{state}.png", g_magnifier, state)
            self.composed_button(f"clear_{state}.png", lambda ox, oy, s: g_cross(ox, oy, s, 2.4, 0.28), state)
        self.tab_images()
        self.tab_icons()
        self.small_tab_pieces()
        self.text_buttons("b")
        self.text_buttons("button")
        self.player()
        self.menus()
        self.scroll_pieces()
        self.dialog_pieces()
        self.preview(f"{folder}_s.png")
        self.ini(folder)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--palette", default="red", choices=sorted(PALETTES))
    ap.add_argument("out", nargs="?")
    a = ap.parse_args()
    out = a.out or os.path.join(ROOT, "data", "skins", "v2", a.palette)
    Skin(a.palette, out).build(os.path.basename(os.path.normpath(out)))


if __name__ == "__main__":
    main()
