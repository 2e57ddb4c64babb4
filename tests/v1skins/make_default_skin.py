#!/usr/bin/env python3
"""Draws the pictures of the shipped first-generation skin "black" (data/skins/v1/black/).

Plain shapes and gradients only, written as RGBA PNG files with the standard library, so the
artwork can be made again or changed from this one file: python3 make_default_skin.py <folder>
"""
import math
import os
import struct
import sys
import zlib


class Img:
    def __init__(self, w, h, fill=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(fill) for _ in range(w * h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            r, g, b, a = c
            d = self.px[y * self.w + x]
            if a >= 255 or d[3] == 0:
                self.px[y * self.w + x] = [r, g, b, a] if a >= 255 or d[3] == 0 else d
                if a < 255 and d[3] == 0:
                    self.px[y * self.w + x] = [r, g, b, a]
                return
            t = a / 255.0
            oa = a + d[3] * (1 - t)
            self.px[y * self.w + x] = [int(r * t + d[0] * (1 - t)), int(g * t + d[1] * (1 - t)),
                                       int(b * t + d[2] * (1 - t)), int(min(255, oa))]

    def rect(self, x, y, w, h, c):
        for j in range(y, y + h):
            for i in range(x, x + w):
                self.put(i, j, c)

    def vgrad(self, x, y, w, h, top, bottom):
        for j in range(h):
            t = j / max(1, h - 1)
            c = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(4))
            for i in range(x, x + w):
                self.put(i, y + j, c)

    def rounded(self, x, y, w, h, r, top, bottom, border=None):
        for j in range(h):
            t = j / max(1, h - 1)
            c = tuple(int(top[k] + (bottom[k] - top[k]) * t) for k in range(4))
            for i in range(w):
                dx = max(r - i - 0.5, i + 0.5 - (w - r), 0)
                dy = max(r - j - 0.5, j + 0.5 - (h - r), 0)
                d = math.hypot(dx, dy)
                if d > r:
                    continue
                edge = border is not None and (i == 0 or j == 0 or i == w - 1 or j == h - 1 or d > r - 1.2)
                self.put(x + i, y + j, border if edge else c)

    def disc(self, cx, cy, r, c):
        for j in range(int(cy - r) - 1, int(cy + r) + 2):
            for i in range(int(cx - r) - 1, int(cx + r) + 2):
                if math.hypot(i + 0.5 - cx, j + 0.5 - cy) <= r:
                    self.put(i, j, c)

    def line(self, x1, y1, x2, y2, c, width=1):
        n = int(max(abs(x2 - x1), abs(y2 - y1)) * 2) + 1
        for s in range(n + 1):
            t = s / n
            x, y = x1 + (x2 - x1) * t, y1 + (y2 - y1) * t
            self.rect(int(x - width / 2 + 0.5), int(y - width / 2 + 0.5), width, width, c)

    def tri(self, pts, c):
        xs = [p[0] for p in pts]
        ys = [p[1] for p in pts]
        for j in range(int(min(ys)), int(max(ys)) + 1):
            for i in range(int(min(xs)), int(max(xs)) + 1):
                px, py = i + 0.5, j + 0.5
                s = []
                for k in range(3):
                    ax, ay = pts[k]
                    bx, by = pts[(k + 1) % 3]
                    s.append((bx - ax) * (py - ay) - (by - ay) * (px - ax))
                if all(v >= 0 for v in s) or all(v <= 0 for v in s):
                    self.put(i, j, c)

    def save(self, path):
        raw = b"".join(b"\0" + bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p)
                       for y in range(self.h))

        def chunk(kind, data):
            return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


BG = (22, 22, 24, 255)
PANEL = (34, 34, 38, 255)
RED = (196, 24, 24, 255)
LIGHT = (220, 220, 224, 255)
GREY = (120, 120, 126, 255)
CLEAR = (0, 0, 0, 0)
BORDER = 6
W0 = 703 + 2 * BORDER


def main(out):
    os.makedirs(out, exist_ok=True)

    def save(name, img):
        img.save(os.path.join(out, name))

    head = Img(W0, 60, BG)
    head.vgrad(0, 0, W0, 60, (46, 46, 52, 255), (18, 18, 20, 255))
    head.rect(0, 0, W0, 1, (70, 70, 78, 255))
    # The title runs along the top left; a thin accent under it, the rest left plain.
    head.rect(10, 30, 150, 1, RED)
    head.rect(0, 59, W0, 1, (60, 60, 68, 255))
    save("head.png", head)
    bottom = Img(W0, 46, BG)
    bottom.vgrad(0, 0, W0, 46, (26, 26, 28, 255), (40, 40, 46, 255))
    bottom.rect(0, 45, W0, 1, (70, 70, 78, 255))
    bottom.rect(8, 20, 60, 2, RED)
    save("bottom.png", bottom)
    for name in ("left.png", "right.png"):
        side = Img(BORDER, 8, (30, 30, 34, 255))
        side.rect(0 if name == "left.png" else BORDER - 1, 0, 1, 8, (70, 70, 78, 255))
        save(name, side)
    window = Img(300, 150, PANEL)
    window.vgrad(0, 0, 300, 30, (52, 52, 58, 255), (30, 30, 34, 255))
    save("window.png", window)

    def face(w, h, top, bottom, border):
        img = Img(w, h, CLEAR)
        img.rounded(0, 0, w, h, 5, top, bottom, border)
        return img

    save("button_normal.png", face(40, 20, (70, 70, 78, 255), (44, 44, 50, 255), (96, 96, 104, 255)))
    save("button_hover.png", face(40, 20, (92, 92, 100, 255), (58, 58, 64, 255), (140, 140, 150, 255)))
    save("button_down.png", face(40, 20, (150, 20, 20, 255), (196, 34, 34, 255), (220, 80, 80, 255)))
    save("button_disabled.png", face(40, 20, (50, 50, 54, 255), (40, 40, 44, 255), (64, 64, 70, 255)))

    save("menu_button_inactive.png", face(120, 26, (40, 40, 46, 230), (26, 26, 30, 230), (64, 64, 72, 255)))
    save("menu_button_hover.png", face(120, 26, (64, 64, 72, 240), (36, 36, 42, 240), (110, 110, 120, 255)))
    save("menu_button_active.png", face(120, 26, (170, 28, 28, 255), (110, 14, 14, 255), (220, 70, 70, 255)))
    shadow = Img(120, 6, CLEAR)
    for j in range(6):
        shadow.rect(0, j, 120, 1, (0, 0, 0, 110 - j * 18))
    save("Tabshadow.png", shadow)

    icons = Img(20, 20, CLEAR)
    icons.rounded(1, 3, 18, 14, 3, LIGHT, LIGHT)
    icons.tri([(8, 6), (8, 14), (14, 10)], RED)
    save("videos.png", icons)
    star = Img(20, 20, CLEAR)
    pts = [(10 + 8 * math.cos(math.pi / 2 + k * 2 * math.pi / 5) * (1 if k % 2 == 0 else 1),
            10 - 8 * math.sin(math.pi / 2 + k * 2 * math.pi / 5)) for k in range(5)]
    for k in range(5):
        star.tri([(10, 10), pts[k], pts[(k + 2) % 5]], (236, 196, 40, 255))
    save("favourites.png", star)
    gear = Img(20, 20, CLEAR)
    gear.disc(10, 10, 8, LIGHT)
    gear.disc(10, 10, 3, CLEAR if False else (40, 40, 46, 255))
    save("Settings.png", gear)
    globe = Img(20, 20, CLEAR)
    globe.disc(10, 10, 8, (60, 130, 210, 255))
    globe.rect(2, 9, 16, 2, LIGHT)
    globe.rect(9, 2, 2, 16, LIGHT)
    save("Internet.png", globe)
    help_ = Img(20, 20, CLEAR)
    help_.disc(10, 10, 8, (60, 160, 80, 255))
    help_.rect(9, 5, 2, 7, LIGHT)
    help_.rect(9, 13, 2, 2, LIGHT)
    save("help.png", help_)
    info = Img(20, 20, CLEAR)
    info.disc(10, 10, 8, GREY)
    info.rect(9, 5, 2, 2, LIGHT)
    info.rect(9, 8, 2, 7, LIGHT)
    save("info.png", info)

    for name, top, bottom, border in (("search_button_inactive.png", (52, 52, 58, 255), (36, 36, 40, 255), (72, 72, 80, 255)),
                                      ("search_button_active.png", (210, 210, 214, 255), (240, 240, 242, 255), (255, 255, 255, 255))):
        tab = Img(100, 29, CLEAR)
        tab.rounded(0, 3, 100, 30, 6, top, bottom, border)
        save(name, tab)
    back = Img(10, 29, CLEAR)
    back.vgrad(0, 0, 10, 29, (28, 28, 32, 255), (22, 22, 24, 255))
    back.rect(0, 28, 10, 1, (80, 80, 88, 255))
    save("search_button_back.png", back)
    for name, c in (("add_tab_inactive.png", GREY), ("add_tab_active.png", LIGHT)):
        add = Img(29, 29, CLEAR)
        add.rect(9, 14, 11, 2, c)
        add.rect(14, 9, 2, 11, c)
        save(name, add)
    for side in ("l", "r"):
        for state, c in (("active", LIGHT), ("inactive", GREY), ("disabled", (60, 60, 64, 255))):
            arrow = Img(29, 29, CLEAR)
            if side == "l":
                arrow.tri([(18, 8), (18, 21), (10, 14.5)], c)
            else:
                arrow.tri([(11, 8), (11, 21), (19, 14.5)], c)
            save("scr_%s_tabs_%s.png" % (side, state), arrow)
    for name, c in (("active_close_inactive.png", GREY), ("active_close_active.png", RED),
                    ("inactive_close_inactive.png", (90, 90, 96, 255))):
        x = Img(12, 12, CLEAR)
        x.line(2, 2, 9, 9, c, 2)
        x.line(9, 2, 2, 9, c, 2)
        save(name, x)
    save("category_tab_active.png", face(100, 24, (200, 200, 204, 255), (236, 236, 238, 255), (255, 255, 255, 255)))
    save("category_tab_inactive.png", face(100, 24, (52, 52, 58, 255), (36, 36, 40, 255), (72, 72, 80, 255)))

    def title_button(kind, state):
        # The title controls are 18 x 18: a bigger picture would be cut at its right edge.
        img = Img(18, 18, CLEAR)
        c = {"active": RED, "inactive": (64, 64, 72, 255)}[state]
        img.rounded(0, 0, 18, 18, 4, c, c)
        if kind == "close":
            img.line(5, 5, 12, 12, LIGHT, 2)
            img.line(12, 5, 5, 12, LIGHT, 2)
        elif kind == "minimize":
            img.rect(4, 11, 10, 2, LIGHT)
        elif kind == "maximize":
            img.rect(4, 4, 10, 10, LIGHT)
            img.rect(6, 7, 6, 5, c)
        else:
            img.rect(6, 3, 8, 7, LIGHT)
            img.rect(3, 7, 8, 7, LIGHT)
            img.rect(5, 10, 4, 2, c)
        return img

    for kind in ("close", "minimize", "maximize", "restore"):
        for state in ("active", "inactive"):
            save("%s_%s.png" % (kind, state), title_button(kind, state))

    save("internet_btn_inactive.png", face(200, 40, (46, 46, 52, 255), (32, 32, 36, 255), (72, 72, 80, 255)))
    save("internet_btn_hover.png", face(200, 40, (70, 70, 78, 255), (44, 44, 50, 255), (120, 120, 130, 255)))
    save("internet_btn_active.png", face(200, 40, (150, 20, 20, 255), (100, 12, 12, 255), (220, 70, 70, 255)))
    colours = [(196, 24, 24, 255), (60, 130, 210, 255), (236, 196, 40, 255), (60, 160, 80, 255), (200, 110, 30, 255),
               (120, 80, 200, 255), (40, 170, 170, 255), (220, 220, 224, 255), (160, 160, 166, 255)]
    for name, c in zip(("recommend.png", "homepage.png", "products.png", "support.png", "offers.png", "update.png",
                        "translate.png", "news.png", "mytessaro.png"), colours):
        icon = Img(32, 32, CLEAR)
        icon.rounded(2, 2, 28, 28, 7, c, c)
        icon.disc(16, 16, 6, (255, 255, 255, 200))
        save(name, icon)

    settings = Img(700, 1000, PANEL)
    settings.vgrad(0, 0, 700, 40, (44, 44, 50, 255), (34, 34, 38, 255))
    save("settings_b.png", settings)
    area = Img(665, 168, CLEAR)
    area.rounded(0, 0, 665, 168, 8, (44, 44, 50, 255), (30, 30, 34, 255), (70, 70, 78, 255))
    area.rect(1, 34, 663, 1, (70, 70, 78, 255))
    save("searcharea.png", area)
    eye = Img(12, 8, CLEAR)
    eye.disc(6, 4, 4, LIGHT)
    eye.disc(6, 4, 2, (40, 40, 46, 255))
    save("viewers.png", eye)
    for i in range(10):
        load = Img(16, 16, CLEAR)
        for k in range(8):
            a = 2 * math.pi * k / 8
            alpha = 60 + ((k - i) % 8) * 24
            load.disc(8 + 5.5 * math.cos(a), 8 + 5.5 * math.sin(a), 1.6, (220, 220, 224, min(255, alpha)))
        save("load%d.png" % i, load)
        lock = Img(16, 16, CLEAR)
        lock.rounded(3, 7, 10, 8, 2, GREY, GREY)
        lock.rect(5, 2, 6, 2, GREY)
        lock.rect(5, 2, 2, 6, GREY)
        lock.rect(9, 2, 2, 6, GREY)
        lock.rect(7, 10, 2, 2 + (i % 2), (40, 40, 46, 255))
        save("lock%d.png" % i, lock)
    # The about window takes its shape from this picture, so it covers the whole 420 x 300
    # window: its close controls at the top right and the bottom must lie inside it.
    about = Img(420, 300, CLEAR)
    about.rounded(0, 0, 420, 300, 10, (34, 34, 38, 255), (30, 30, 34, 255), (70, 70, 78, 255))
    about.vgrad(1, 1, 418, 50, (60, 60, 68, 255), (34, 34, 38, 255))
    about.rect(15, 252, 390, 1, RED)
    about.disc(40, 25, 14, RED)
    about.tri([(35, 16), (35, 34), (50, 25)], LIGHT)
    save("About.png", about)

    ph = Img(300, 34, CLEAR)
    ph.vgrad(0, 0, 300, 34, (52, 52, 58, 255), (28, 28, 32, 255))
    save("player_head.png", ph)
    pb = Img(300, 42, CLEAR)
    pb.vgrad(0, 0, 300, 42, (28, 28, 32, 255), (46, 46, 52, 255))
    save("player_bottom.png", pb)
    for name in ("player_left.png", "player_right.png"):
        save(name, Img(7, 10, (30, 30, 34, 255)))
    fav = Img(24, 20, CLEAR)
    fav.tri([(12, 2), (5, 17), (19, 17)], (236, 196, 40, 255))
    save("favorites_s.png", fav)
    dl = Img(24, 20, CLEAR)
    dl.rect(10, 2, 4, 9, LIGHT)
    dl.tri([(5, 10), (19, 10), (12, 17)], LIGHT)
    save("download.png", dl)
    cp = Img(24, 20, CLEAR)
    cp.rect(5, 3, 10, 12, GREY)
    cp.rect(9, 6, 10, 12, LIGHT)
    save("copy.png", cp)
    save("video_inactive.png", face(110, 24, (52, 52, 58, 255), (36, 36, 40, 255), (72, 72, 80, 255)))
    save("video_hover.png", face(110, 24, (76, 76, 84, 255), (48, 48, 54, 255), (120, 120, 130, 255)))
    save("video_active.png", face(110, 24, (150, 20, 20, 255), (196, 34, 34, 255), (220, 80, 80, 255)))
    # The bar is drawn from a 50-row top, 110-row middle pieces and a 310-row bottom: 470 rows.
    for name, c, edge in (("Playlist_bar.png", (30, 30, 34, 255), (70, 70, 78, 255)),
                          ("Playlist_bar_hover.png", (44, 44, 50, 255), (120, 120, 130, 255))):
        bar = Img(44, 470, c)
        bar.rect(0, 0, 1, 470, edge)
        save(name, bar)
    save("Playlist_menu.png", Img(100, 20, (44, 44, 50, 255)))
    for kind in ("forward", "back", "stop"):
        for hover in ("", "_hover"):
            c = LIGHT if hover else GREY
            img = Img(20, 20, CLEAR)
            if kind == "forward":
                img.tri([(6, 4), (6, 16), (15, 10)], c)
            elif kind == "back":
                img.tri([(14, 4), (14, 16), (5, 10)], c)
            else:
                img.rect(5, 5, 10, 10, c)
            save("player_%s%s.png" % (kind, hover), img)
    # The strip takes its top 215 rows, its bottom 184 and repeats row 215 between them.
    area = Img(200, 400, (26, 26, 30, 255))
    area.vgrad(0, 0, 200, 24, (44, 44, 50, 255), (26, 26, 30, 255))
    save("playlist_area.png", area)
    save("playlist_line.png", Img(200, 1, (60, 60, 66, 255)))
    save("playlist_active.png", face(200, 20, (150, 20, 20, 255), (110, 14, 14, 255), (196, 34, 34, 255)))
    save("playlist_hover.png", face(200, 20, (60, 60, 66, 255), (44, 44, 50, 255), (90, 90, 98, 255)))
    pa = Img(300, 200, CLEAR)
    pa.rounded(0, 0, 300, 200, 8, (38, 38, 44, 255), (28, 28, 32, 255), (70, 70, 78, 255))
    save("previewarea.png", pa)
    pat = Img(300, 60, CLEAR)
    pat.rounded(0, 0, 300, 60, 8, (50, 50, 56, 255), (38, 38, 44, 255), (70, 70, 78, 255))
    save("previewareatab.png", pat)
    # The two small buttons of the current category row: its menu (three bars) and play (a
    # triangle), 19 and 22 pixels wide where the row leaves them room.
    for state, top, bottom, border in (("normal", (52, 52, 58, 255), (36, 36, 40, 255), (72, 72, 80, 255)),
                                       ("over", (76, 76, 84, 255), (48, 48, 54, 255), (120, 120, 130, 255)),
                                       ("active", (150, 20, 20, 255), (196, 34, 34, 255), (220, 80, 80, 255))):
        menu = face(19, 20, top, bottom, border)
        for y in (6, 9, 12):
            menu.rect(5, y, 9, 2, LIGHT)
        save("taboptions%s.png" % state, menu)
        play = face(22, 20, top, bottom, border)
        play.tri([(8, 5), (8, 15), (16, 10)], LIGHT)
        save("playlist%s.png" % state, play)

    preview = Img(156, 88, BG)
    preview.rect(0, 0, 156, 16, (46, 46, 52, 255))
    preview.rect(0, 88 - 10, 156, 10, (40, 40, 46, 255))
    preview.rect(8, 22, 140, 50, PANEL)
    preview.rect(8, 22, 140, 2, RED)
    preview.disc(14, 8, 4, RED)
    save("black_s.png", preview)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "data", "skins", "v1", "black"))
