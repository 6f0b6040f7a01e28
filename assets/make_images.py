#!/usr/bin/env python3
"""Draws the images of the owner-drawn controls into assets/images/.

Run with Debian's Python and its imaging library (python3-pil):
    /usr/bin/python3 assets/make_images.py

The PNGs are committed and compiled into qjb_controls through src/controls/images.qrc;
call qjb::initControlImages() (graphics.h) once before loading them. Resource paths:

    :/images/vscroll.png        68x107 scroll-bar sprite; columns normal, hover, pressed,
                                disabled at x 0/17/34/51; rows up 0, down 17, double-up 34,
                                double-down 51 (17 high each), track 70 (15), thumb 85 (17:
                                caps 85-87 and 99-101, middle 88-98), grip 102 (5)
    :/images/vscroll_2x.png     the same sprite drawn anew at twice the size, every place doubled
    :/images/icons.png          320x576 icon strip, 32x32 cells, 10 a row; 0 folder,
                                1 locked folder, 2..179 file icons; RGB(255,0,255) = transparent
    :/images/icons_2x.png       the same strip with 64x64 cells, for screens of twice the density
    :/images/progress_fill.png  8x14 fill of the progress bar, stretched horizontally
    :/images/cursor_hand.png    32x32 hand cursor, hot spot (9, 1)
    :/images/cursor_drag.png    32x32 drag cursor, hot spot (1, 1)
    :/images/button_back.png    16x16 picture buttons of the resource area (transparent
    :/images/button_up.png      background): back, previous folder, keep on top,
    :/images/button_pin.png     list style
    :/images/button_style.png
    :/images/button_*_2x.png    the same four at 32x32, drawn anew for screens of twice the density
"""

import math
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
MAGENTA = (255, 0, 255)
SS = 4  # drawn at four times the size, then reduced: smooth yet hard-edged shapes


def shrink(img, size):
    """Reduces a supersampled RGBA picture without dark fringes."""
    return img.convert("RGBa").resize(size, Image.LANCZOS).convert("RGBA")


def harden(img, key=MAGENTA, threshold=110):
    """Turns alpha into the key colour: the icon strip has no alpha channel."""
    out = Image.new("RGB", img.size, key)
    px, po = img.load(), out.load()
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            r, g, b, a = px[x, y]
            if a >= threshold:
                c = (r, g, b)
                if c == key:  # never let a drawn pixel become see-through
                    c = (254, 0, 254)
                po[x, y] = c
    return out


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def darker(c, f=0.55):
    return tuple(int(v * f) for v in c)


def lighter(c, f=0.5):
    return mix(c, (255, 255, 255), f)


# ---------------------------------------------------------------- scroll-bar sprite

def scroll_sprite():
    img = Image.new("RGB", (68, 107), (255, 255, 255))
    d = ImageDraw.Draw(img)
    looks = [  # face top, face bottom, border, glyph
        ((236, 243, 253), (196, 214, 243), (147, 171, 214), (77, 97, 133)),   # normal
        ((253, 255, 255), (214, 232, 255), (120, 160, 230), (30, 60, 130)),   # hover
        ((170, 190, 230), (200, 215, 245), (90, 115, 170), (20, 35, 80)),     # pressed
        ((244, 244, 244), (226, 226, 226), (196, 196, 196), (165, 165, 165)),  # disabled
    ]
    track = [((228, 234, 244), (246, 248, 252)), ((222, 230, 246), (244, 247, 253)),
             ((206, 216, 236), (232, 238, 248)), ((240, 240, 240), (248, 248, 248))]

    def face(x0, y0, h, look, rounded=True):
        top, bottom, border, _ = look
        for i in range(h):
            d.line([(x0 + 1, y0 + i), (x0 + 15, y0 + i)], fill=mix(top, bottom, i / max(1, h - 1)))
        d.rectangle([x0, y0, x0 + 16, y0 + h - 1], outline=border)
        if rounded:
            for cx, cy in ((x0, y0), (x0 + 16, y0), (x0, y0 + h - 1), (x0 + 16, y0 + h - 1)):
                d.point((cx, cy), fill=mix(border, (255, 255, 255), 0.6))

    def arrow(x0, y0, up, glyph, double=False):
        cx = x0 + 8
        rows = [(0, 1), (1, 2), (2, 3), (3, 4)]
        starts = [y0 + 7] if not double else [y0 + 4, y0 + 9]
        for s in starts:
            for k, (dy, half) in enumerate(rows):
                y = s + dy if up else s + 3 - dy
                d.line([(cx - half + 1, y), (cx + half - 1, y)], fill=glyph)
                if k:
                    d.point((cx - half, y), fill=mix(glyph, (255, 255, 255), 0.5))
                    d.point((cx + half, y), fill=mix(glyph, (255, 255, 255), 0.5))

    for col, look in enumerate(looks):
        x0 = col * 17
        glyph = look[3]
        face(x0, 0, 17, look)
        arrow(x0, 0, True, glyph)
        face(x0, 17, 17, look)
        arrow(x0, 17, False, glyph)
        face(x0, 34, 17, look)
        arrow(x0, 34, True, glyph, double=True)
        face(x0, 51, 17, look)
        arrow(x0, 51, False, glyph, double=True)
        # track: shaded across, even down so that it stretches cleanly
        edge, mid = track[col]
        for x in range(17):
            t = abs(x - 8) / 8.0
            d.line([(x0 + x, 70), (x0 + x, 84)], fill=mix(mid, edge, t))
        # thumb: caps of 3, middle of 11; the middle carries no detail (it is stretched)
        top, bottom, border, glyph = look
        for i in range(17):
            y = 85 + i
            for x in range(1, 16):
                tx = x / 16.0
                d.point((x0 + x, y), fill=mix(top, bottom, tx))
            d.point((x0, y), fill=border)
            d.point((x0 + 16, y), fill=border)
        d.line([(x0 + 1, 85), (x0 + 15, 85)], fill=border)
        d.line([(x0 + 1, 101), (x0 + 15, 101)], fill=border)
        for cx, cy in ((x0, 85), (x0 + 16, 85), (x0, 101), (x0 + 16, 101)):
            d.point((cx, cy), fill=(255, 255, 255))
        d.line([(x0 + 2, 86), (x0 + 14, 86)], fill=mix(top, (255, 255, 255), 0.7))
        # grip: three ribs on the thumb's colours
        for x in range(17):
            d.line([(x0 + x, 102), (x0 + x, 106)], fill=mix(top, bottom, x / 16.0))
        d.point((x0, 102), fill=border)
        d.line([(x0, 102), (x0, 106)], fill=border)
        d.line([(x0 + 16, 102), (x0 + 16, 106)], fill=border)
        for y in (102, 104, 106):
            d.line([(x0 + 5, y), (x0 + 11, y)], fill=glyph)
    # the two unused rows between the buttons and the track
    d.rectangle([0, 68, 67, 69], fill=(255, 255, 255))
    return img


def scroll_sprite_2x():
    """The scroll-bar sprite drawn anew at twice the size (136x214, every place doubled):
    borders of two pixels, finer corners, arrows as smooth triangles and finer grip ribs."""
    img = Image.new("RGB", (136, 214), (255, 255, 255))
    d = ImageDraw.Draw(img)
    looks = [
        ((236, 243, 253), (196, 214, 243), (147, 171, 214), (77, 97, 133)),
        ((253, 255, 255), (214, 232, 255), (120, 160, 230), (30, 60, 130)),
        ((170, 190, 230), (200, 215, 245), (90, 115, 170), (20, 35, 80)),
        ((244, 244, 244), (226, 226, 226), (196, 196, 196), (165, 165, 165)),
    ]
    track = [((228, 234, 244), (246, 248, 252)), ((222, 230, 246), (244, 247, 253)),
             ((206, 216, 236), (232, 238, 248)), ((240, 240, 240), (248, 248, 248))]
    white = (255, 255, 255)

    def face(x0, y0, h, look):
        top, bottom, border, _ = look
        for i in range(h):
            d.line([(x0 + 2, y0 + i), (x0 + 31, y0 + i)], fill=mix(top, bottom, i / (h - 1)))
        d.rectangle([x0, y0, x0 + 33, y0 + h - 1], outline=border, width=2)
        for cx, cy in ((x0, y0), (x0 + 33, y0), (x0, y0 + h - 1), (x0 + 33, y0 + h - 1)):
            d.point((cx, cy), fill=mix(border, white, 0.75))
        for cx, cy in ((x0 + 1, y0 + 1), (x0 + 32, y0 + 1), (x0 + 1, y0 + h - 2), (x0 + 32, y0 + h - 2)):
            d.point((cx, cy), fill=mix(border, white, 0.3))

    def arrows(x0, glyph):
        # the triangles of one column, supersampled, then laid on in the glyph colour
        mask = Image.new("L", (34 * SS, 136 * SS), 0)
        m = ImageDraw.Draw(mask)
        cx = 17 * SS

        def tri(top, up):
            a, b = top * SS, (top + 7) * SS
            if up:
                m.polygon([(cx, a), (cx + 7.5 * SS, b), (cx - 7.5 * SS, b)], fill=255)
            else:
                m.polygon([(cx - 7.5 * SS, a), (cx + 7.5 * SS, a), (cx, b)], fill=255)

        tri(14, True)
        tri(34 + 14, False)
        tri(68 + 8, True)
        tri(68 + 18, True)
        tri(102 + 8, False)
        tri(102 + 18, False)
        small = mask.resize((34, 136), Image.LANCZOS)
        img.paste(Image.new("RGB", (34, 136), glyph), (x0, 0), small)

    for col, look in enumerate(looks):
        x0 = col * 34
        top, bottom, border, glyph = look
        for y0 in (0, 34, 68, 102):
            face(x0, y0, 34, look)
        arrows(x0, glyph)
        edge, mid = track[col]
        for x in range(34):
            t = abs(x - 16.5) / 16.5
            d.line([(x0 + x, 140), (x0 + x, 169)], fill=mix(mid, edge, t))
        # thumb: caps of 6, middle of 22 even down (it is stretched)
        for x in range(2, 32):
            d.line([(x0 + x, 170), (x0 + x, 203)], fill=mix(top, bottom, x / 33.0))
        d.rectangle([x0, 170, x0 + 33, 203], outline=border, width=2)
        for cx, cy in ((x0, 170), (x0 + 33, 170), (x0, 203), (x0 + 33, 203)):
            d.point((cx, cy), fill=white)
        for cx, cy in ((x0 + 1, 171), (x0 + 32, 171), (x0 + 1, 202), (x0 + 32, 202)):
            d.point((cx, cy), fill=mix(border, white, 0.5))
        d.line([(x0 + 4, 172), (x0 + 29, 172)], fill=mix(top, white, 0.7))
        # grip: three fine ribs, each with a light line under it
        for x in range(34):
            d.line([(x0 + x, 204), (x0 + x, 213)], fill=mix(top, bottom, x / 33.0))
        d.line([(x0, 204), (x0, 213)], fill=border, width=1)
        d.line([(x0 + 1, 204), (x0 + 1, 213)], fill=border, width=1)
        d.line([(x0 + 32, 204), (x0 + 32, 213)], fill=border, width=1)
        d.line([(x0 + 33, 204), (x0 + 33, 213)], fill=border, width=1)
        for y in (205, 208, 211):
            d.line([(x0 + 10, y), (x0 + 23, y)], fill=glyph)
            d.line([(x0 + 11, y + 1), (x0 + 24, y + 1)], fill=mix(top, white, 0.8))
    d.rectangle([0, 136, 135, 139], fill=white)
    return img


# ---------------------------------------------------------------- icon strip

class Pen:
    """Coordinates in 32-pixel units; mono mode draws white shapes lined in one colour."""

    def __init__(self, draw, mono=None, scale=SS, dx=0.0, dy=0.0, k=1.0):
        self.d, self.mono, self.s, self.dx, self.dy, self.k = draw, mono, scale, dx, dy, k

    def p(self, x, y):
        return ((self.dx + x * self.k) * self.s, (self.dy + y * self.k) * self.s)

    def box(self, x0, y0, x1, y1):
        a, b = self.p(x0, y0), self.p(x1, y1)
        return [a[0], a[1], b[0], b[1]]

    def col(self, c):
        if self.mono is None or c is None:
            return c
        return (255, 255, 255)

    def line_col(self):
        return self.mono if self.mono else (40, 40, 48)

    def w(self, px=1.4):
        return max(1, int(round(px * self.s * self.k)))

    def rect(self, x0, y0, x1, y1, fill, r=0, line=True):
        o = self.line_col() if line else None
        if r:
            self.d.rounded_rectangle(self.box(x0, y0, x1, y1), radius=r * self.s * self.k,
                                     fill=self.col(fill), outline=o, width=self.w())
        else:
            self.d.rectangle(self.box(x0, y0, x1, y1), fill=self.col(fill), outline=o, width=self.w())

    def ellipse(self, x0, y0, x1, y1, fill, line=True):
        self.d.ellipse(self.box(x0, y0, x1, y1), fill=self.col(fill),
                       outline=self.line_col() if line else None, width=self.w())

    def poly(self, pts, fill, line=True):
        pts = [self.p(x, y) for x, y in pts]
        self.d.polygon(pts, fill=self.col(fill))
        if line:
            self.d.line(pts + [pts[0]], fill=self.line_col(), width=self.w(), joint="curve")

    def stroke(self, pts, width=1.4, colour=None):
        c = self.line_col() if colour is None or self.mono else colour
        self.d.line([self.p(x, y) for x, y in pts], fill=c, width=self.w(width), joint="curve")

    def arc(self, x0, y0, x1, y1, a0, a1, width=1.4, colour=None):
        c = self.line_col() if colour is None or self.mono else colour
        self.d.arc(self.box(x0, y0, x1, y1), a0, a1, fill=c, width=self.w(width))

    def pie(self, x0, y0, x1, y1, a0, a1, fill):
        self.d.pieslice(self.box(x0, y0, x1, y1), a0, a1, fill=self.col(fill),
                        outline=self.line_col(), width=self.w())


def folder(pen, lid=(255, 214, 90), body=(247, 190, 50)):
    pen.poly([(2, 7), (12, 7), (15, 10), (30, 10), (30, 27), (2, 27)], lid)
    pen.poly([(2, 13), (30, 13), (30, 27), (2, 27)], body)


def locked_folder(pen):
    folder(pen)
    pen.rect(15, 18, 27, 29, (250, 200, 40), r=1)
    pen.arc(17, 11, 25, 21, 180, 360, width=2.2)
    pen.ellipse(20, 21.5, 22.5, 24, (40, 40, 48), line=False)
    pen.stroke([(21.2, 23), (21.2, 26.5)], width=1.6)


# Pictograms: each draws into the 32x32 square.

def p_text(pen):
    pen.rect(6, 3, 26, 29, (255, 255, 255))
    for y in (9, 13, 17, 21, 25):
        pen.stroke([(10, y), (22 if y != 25 else 17, y)], width=1.6, colour=(70, 90, 160))


def p_phone(pen):
    pen.poly([(5, 10), (10, 5), (14, 10), (11, 13), (19, 21), (22, 18), (27, 22), (22, 27),
              (15, 25), (7, 17)], (60, 170, 80))


def p_mail(pen):
    pen.rect(3, 8, 29, 25, (250, 246, 225))
    pen.stroke([(3.5, 8.5), (16, 18), (28.5, 8.5)], width=1.6)


def p_globe(pen):
    pen.ellipse(4, 4, 28, 28, (90, 160, 230))
    pen.arc(10, 4, 22, 28, 0, 360, width=1.2)
    pen.stroke([(4.5, 16), (27.5, 16)], width=1.2)
    pen.stroke([(6.5, 10), (25.5, 10)], width=1.0)
    pen.stroke([(6.5, 22), (25.5, 22)], width=1.0)


def p_house(pen):
    pen.poly([(16, 3), (30, 15), (26, 15), (26, 28), (6, 28), (6, 15), (2, 15)], (235, 120, 80))
    pen.rect(13, 19, 19, 28, (150, 90, 50))


def p_star(pen):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        r = 14 if i % 2 == 0 else 6
        pts.append((16 + r * math.cos(a), 17 + r * math.sin(a)))
    pen.poly(pts, (255, 205, 40))


def p_heart(pen):
    pts = []
    for i in range(60):
        t = 2 * math.pi * i / 60
        x = 16 * math.sin(t) ** 3
        y = 13 * math.cos(t) - 5 * math.cos(2 * t) - 2 * math.cos(3 * t) - math.cos(4 * t)
        pts.append((16 + x * 0.82, 15 - y * 0.82))
    pen.poly(pts, (230, 60, 80))


def p_music(pen):
    pen.ellipse(4, 21, 12, 28, (120, 80, 200))
    pen.ellipse(19, 18, 27, 25, (120, 80, 200))
    pen.stroke([(11, 24), (11, 6), (26, 3), (26, 21)], width=2.0)
    pen.stroke([(11, 10), (26, 7)], width=2.4)


def p_key(pen):
    pen.ellipse(3, 5, 15, 17, (230, 180, 40))
    pen.ellipse(7, 9, 11, 13, (255, 255, 255))
    pen.poly([(13, 14), (15, 12), (29, 26), (27, 28)], (230, 180, 40))
    pen.poly([(21, 24), (23, 22), (26, 25), (24, 27)], (230, 180, 40))


def p_clock(pen):
    pen.ellipse(3, 3, 29, 29, (250, 250, 240))
    pen.stroke([(16, 16), (16, 8)], width=2.0)
    pen.stroke([(16, 16), (22, 19)], width=2.0)
    for i in range(12):
        a = i * math.pi / 6
        pen.stroke([(16 + 11 * math.cos(a), 16 + 11 * math.sin(a)),
                    (16 + 12.2 * math.cos(a), 16 + 12.2 * math.sin(a))], width=1.0)


def p_camera(pen):
    pen.rect(3, 9, 29, 27, (110, 115, 130), r=2)
    pen.rect(11, 5, 21, 9, (110, 115, 130))
    pen.ellipse(10, 12, 22, 24, (170, 210, 240))
    pen.ellipse(14, 16, 18, 20, (40, 40, 48), line=False)


def p_book(pen):
    pen.rect(5, 3, 27, 29, (200, 60, 60), r=1)
    pen.rect(9, 3, 27, 26, (255, 250, 235))
    pen.rect(5, 3, 9, 29, (160, 40, 40))
    pen.stroke([(13, 10), (23, 10)], width=1.2, colour=(120, 120, 120))
    pen.stroke([(13, 14), (23, 14)], width=1.2, colour=(120, 120, 120))


def p_calendar(pen):
    pen.rect(3, 6, 29, 28, (255, 255, 255), r=1)
    pen.rect(3, 6, 29, 12, (220, 60, 60))
    pen.stroke([(9, 3), (9, 8)], width=2.0)
    pen.stroke([(23, 3), (23, 8)], width=2.0)
    for x in (8, 13, 18, 23):
        for y in (16, 20, 24):
            pen.rect(x - 1, y - 1, x + 1.5, y + 1.5, (90, 90, 110), line=False)


def p_person(pen):
    pen.ellipse(10, 3, 22, 15, (250, 205, 160))
    pen.poly([(4, 29), (6, 20), (11, 16), (21, 16), (26, 20), (28, 29)], (70, 120, 200))


def p_gear(pen):
    pts = []
    for i in range(32):
        a = i * 2 * math.pi / 32
        r = 14 if (i // 2) % 2 == 0 else 10.5
        pts.append((16 + r * math.cos(a + math.pi / 32), 16 + r * math.sin(a + math.pi / 32)))
    pen.poly(pts, (140, 150, 165))
    pen.ellipse(11, 11, 21, 21, (255, 255, 255))


def p_bulb(pen):
    pen.ellipse(6, 2, 26, 22, (255, 235, 90))
    pen.rect(11, 20, 21, 25, (255, 235, 90), line=False)
    pen.stroke([(11, 19), (11, 24)], width=1.4)
    pen.stroke([(21, 19), (21, 24)], width=1.4)
    pen.rect(11, 24, 21, 29, (160, 160, 170))


def p_flag(pen):
    pen.stroke([(7, 3), (7, 30)], width=2.4)
    pen.poly([(8, 4), (27, 4), (22, 10.5), (27, 17), (8, 17)], (230, 70, 50))


def p_pencil(pen):
    pen.poly([(22, 3), (29, 10), (11, 28), (4, 28), (4, 21)], (250, 190, 50))
    pen.poly([(4, 21), (11, 28), (4, 28)], (250, 225, 190))
    pen.stroke([(18, 7), (25, 14)], width=1.4)


def p_gift(pen):
    pen.rect(4, 12, 28, 29, (220, 70, 120))
    pen.rect(3, 8, 29, 13, (240, 100, 150))
    pen.rect(14, 8, 18, 29, (255, 220, 80))
    pen.ellipse(9, 2, 16, 9, None)
    pen.ellipse(16, 2, 23, 9, None)


def p_cup(pen):
    pen.poly([(5, 9), (23, 9), (21, 27), (7, 27)], (160, 100, 60))
    pen.arc(18, 12, 29, 22, 270, 90, width=2.2)
    pen.stroke([(11, 2), (10, 6)], width=1.2)
    pen.stroke([(16, 2), (15, 6)], width=1.2)


def p_tree(pen):
    pen.rect(14, 21, 18, 30, (140, 90, 50))
    pen.poly([(16, 2), (27, 14), (22, 14), (29, 23), (3, 23), (10, 14), (5, 14)], (70, 170, 70))


def p_sun(pen):
    for i in range(8):
        a = i * math.pi / 4
        pen.stroke([(16 + 10 * math.cos(a), 16 + 10 * math.sin(a)),
                    (16 + 14.5 * math.cos(a), 16 + 14.5 * math.sin(a))], width=2.4,
                   colour=(240, 150, 20))
    pen.ellipse(8, 8, 24, 24, (255, 200, 40))


def p_moon(pen):
    pts = []
    for i in range(41):
        a = math.radians(60 + 240 * i / 40)
        pts.append((16 + 13 * math.cos(a), 16 + 13 * math.sin(a)))
    for i in range(41):
        a = math.radians(300 - 240 * i / 40)
        pts.append((21 + 9.5 * math.cos(a), 13.5 + 9.5 * math.sin(a)))
    pen.poly(pts, (250, 220, 110))


def p_cloud(pen):
    c = (200, 220, 245)
    pen.ellipse(3, 13, 15, 25, c)
    pen.ellipse(9, 6, 23, 20, c)
    pen.ellipse(17, 11, 29, 25, c)
    pen.rect(8, 16, 24, 25, c, line=False)
    pen.stroke([(8, 25), (24, 25)], width=1.4)


def p_bolt(pen):
    pen.poly([(18, 2), (6, 18), (15, 18), (12, 30), (26, 12), (17, 12), (21, 2)], (255, 210, 30))


def p_bell(pen):
    pen.poly([(16, 3), (22, 6), (24, 13), (25, 21), (29, 25), (3, 25), (7, 21), (8, 13), (10, 6)],
             (250, 195, 50))
    pen.ellipse(13, 24, 19, 30, (250, 195, 50))


def p_chat(pen):
    pen.rect(3, 4, 29, 22, (120, 200, 240), r=4)
    pen.poly([(9, 21), (17, 21), (8, 29)], (120, 200, 240))
    for x in (10, 16, 22):
        pen.ellipse(x - 1.5, 11.5, x + 1.5, 14.5, (40, 40, 48), line=False)


def p_monitor(pen):
    pen.rect(2, 4, 30, 22, (70, 75, 90), r=1)
    pen.rect(5, 7, 27, 19, (110, 180, 240), line=False)
    pen.poly([(13, 22), (19, 22), (21, 27), (11, 27)], (150, 155, 165))
    pen.rect(8, 27, 24, 29, (150, 155, 165))


def p_search(pen):
    pen.stroke([(19, 19), (28, 28)], width=4.0, colour=(90, 70, 50))
    pen.ellipse(3, 3, 22, 22, (210, 235, 255))
    pen.arc(3, 3, 22, 22, 0, 360, width=2.4)


def p_pin(pen):
    pen.ellipse(6, 2, 26, 22, (230, 60, 60))
    pen.poly([(8, 16), (24, 16), (16, 30)], (230, 60, 60), line=False)
    pen.stroke([(8.3, 16.5), (16, 29.5), (23.7, 16.5)], width=1.4)
    pen.ellipse(12, 8, 20, 16, (255, 255, 255))


def p_coin(pen):
    pen.ellipse(3, 3, 29, 29, (245, 190, 40))
    pen.ellipse(7, 7, 25, 25, (255, 215, 90))
    pen.stroke([(11, 9), (16, 15), (21, 9)], width=2.0)
    pen.stroke([(16, 15), (16, 24)], width=2.0)
    pen.stroke([(12, 16), (20, 16)], width=1.6)
    pen.stroke([(12, 20), (20, 20)], width=1.6)


def p_chart(pen):
    pen.stroke([(3, 3), (3, 29), (30, 29)], width=1.6)
    pen.rect(7, 17, 12, 28, (80, 160, 230))
    pen.rect(14, 9, 19, 28, (240, 120, 60))
    pen.rect(21, 13, 26, 28, (90, 190, 90))


def p_tag(pen):
    pen.poly([(3, 5), (14, 3), (29, 18), (18, 29), (3, 14)], (250, 160, 60))
    pen.ellipse(7, 6, 11, 10, (255, 255, 255))


def p_check(pen):
    pen.ellipse(2, 2, 30, 30, (70, 180, 90))
    pen.stroke([(8, 16), (14, 22), (24, 10)], width=3.6, colour=(255, 255, 255))


PICTOGRAMS = [p_text, p_phone, p_mail, p_globe, p_house, p_star, p_heart, p_music, p_key, p_clock,
              p_camera, p_book, p_calendar, p_person, p_gear, p_bulb, p_flag, p_pencil, p_gift, p_cup,
              p_tree, p_sun, p_moon, p_cloud, p_bolt, p_bell, p_chat, p_monitor, p_search, p_pin]

TILES = [(45, 110, 200), (40, 150, 70), (200, 55, 55), (220, 120, 20)]


def canvas():
    img = Image.new("RGBA", (32 * SS, 32 * SS), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def icon_plain(fn):
    img, d = canvas()
    fn(Pen(d))
    return img


def icon_sheet(fn):
    img, d = canvas()
    pen = Pen(d)
    pen.poly([(4, 1), (21, 1), (28, 8), (28, 31), (4, 31)], (255, 255, 255))
    pen.poly([(21, 1), (21, 8), (28, 8)], (215, 220, 230))
    fn(Pen(d, dx=6.5, dy=9.5, k=0.62))
    return img


def icon_tile(fn, tile):
    img, d = canvas()
    pen = Pen(d)
    pen.rect(1, 1, 31, 31, tile, r=5, line=False)
    d.rounded_rectangle(pen.box(1, 1, 31, 31), radius=5 * SS, outline=darker(tile), width=pen.w(1.2))
    fn(Pen(d, mono=darker(tile, 0.45), dx=4, dy=4, k=0.75))
    return img


def icon_strip(scale=1):
    """The 180 icons in cells of 32 pixels; scale 2 reduces the same supersampled drawings to
    cells of 64 for screens of twice the density."""
    img0, d0 = canvas()
    folder(Pen(d0))
    img1, d1 = canvas()
    locked_folder(Pen(d1))
    cells = [img0, img1]
    cells += [icon_plain(fn) for fn in PICTOGRAMS]
    cells += [icon_sheet(fn) for fn in PICTOGRAMS]
    for tile in TILES:
        cells += [icon_tile(fn, tile) for fn in PICTOGRAMS]
    cells = cells[:180]
    assert len(cells) == 180
    n = 32 * scale
    strip = Image.new("RGB", (10 * n, 18 * n), MAGENTA)
    for k, cell in enumerate(cells):
        strip.paste(harden(shrink(cell, (n, n))), ((k % 10) * n, (k // 10) * n))
    return strip


# ---------------------------------------------------------------- small pictures

def progress_fill():
    img = Image.new("RGB", (8, 14))
    top, mid, bottom = (214, 240, 255), (120, 190, 245), (70, 150, 225)
    for y in range(14):
        c = mix(top, mid, y / 6) if y <= 6 else mix(mid, bottom, (y - 6) / 7)
        for x in range(8):
            img.putpixel((x, y), c)
    return img


def cursor_hand():
    img = Image.new("RGBA", (32 * SS, 32 * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    pen = Pen(d)
    white = (255, 255, 255)
    # forefinger up, three fingers folded, thumb to the left
    pen.rect(7.5, 1, 11.5, 16, white, r=2)
    pen.rect(11.5, 8, 15.5, 17, white, r=2)
    pen.rect(15.5, 9, 19.5, 18, white, r=2)
    pen.rect(19.5, 10, 23.5, 19, white, r=2)
    pen.poly([(7.5, 14), (3, 11.5), (1.5, 13.5), (6, 21), (9, 27), (22, 27), (23.5, 18), (7.5, 18)], white)
    pen.rect(7.6, 14, 23.4, 18.5, white, line=False)
    pen.stroke([(11.5, 10), (11.5, 16)], width=1.0)
    pen.stroke([(15.5, 11), (15.5, 16)], width=1.0)
    pen.stroke([(19.5, 12), (19.5, 17)], width=1.0)
    small = shrink(img, (32, 32))
    return crisp(small)


def cursor_drag():
    img = Image.new("RGBA", (32 * SS, 32 * SS), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    pen = Pen(d)
    pen.rect(11, 15, 27, 28, (255, 255, 255))
    pen.stroke([(14, 19), (24, 19)], width=1.2, colour=(90, 110, 170))
    pen.stroke([(14, 23), (21, 23)], width=1.2, colour=(90, 110, 170))
    pen.poly([(1, 1), (1, 18), (5, 14), (8, 21), (11, 20), (8, 13), (13, 13)], (255, 255, 255))
    return crisp(shrink(img, (32, 32)))


def crisp(img):
    """Cursors look best with alpha either on or off."""
    px = img.load()
    for y in range(img.size[1]):
        for x in range(img.size[0]):
            r, g, b, a = px[x, y]
            px[x, y] = (r, g, b, 255) if a >= 110 else (0, 0, 0, 0)
    return img


def button(draw_fn, scale=1):
    """16x16 at scale 1; scale 2 draws the same shapes with twice the pixels, strokes included."""
    img = Image.new("RGBA", (32 * SS * scale, 32 * SS * scale), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    draw_fn(Pen(d, scale=SS * scale))
    return crisp(shrink(img, (16 * scale, 16 * scale)))


def b_back(pen):
    pen.poly([(2, 16), (14, 4), (14, 11), (29, 11), (29, 21), (14, 21), (14, 28)], (70, 170, 80))


def b_up(pen):
    folder(pen)
    pen.poly([(16, 12), (24, 20), (19, 20), (19, 28), (13, 28), (13, 20), (8, 20)], (70, 170, 80))


def b_pin(pen):
    pen.poly([(12, 3), (20, 3), (19, 12), (24, 17), (8, 17), (13, 12)], (60, 120, 220))
    pen.stroke([(16, 17), (16, 30)], width=2.2)


def b_style(pen):
    for y in (4, 12, 20):
        pen.rect(3, y, 10, y + 6, (240, 180, 50))
        pen.stroke([(13, y + 3), (29, y + 3)], width=2.2, colour=(60, 90, 160))


def main():
    os.makedirs(OUT, exist_ok=True)
    scroll_sprite().save(os.path.join(OUT, "vscroll.png"), optimize=True)
    scroll_sprite_2x().save(os.path.join(OUT, "vscroll_2x.png"), optimize=True)
    icon_strip().save(os.path.join(OUT, "icons.png"), optimize=True)
    icon_strip(2).save(os.path.join(OUT, "icons_2x.png"), optimize=True)
    progress_fill().save(os.path.join(OUT, "progress_fill.png"), optimize=True)
    cursor_hand().save(os.path.join(OUT, "cursor_hand.png"), optimize=True)
    cursor_drag().save(os.path.join(OUT, "cursor_drag.png"), optimize=True)
    for name, fn in (("back", b_back), ("up", b_up), ("pin", b_pin), ("style", b_style)):
        button(fn).save(os.path.join(OUT, "button_%s.png" % name), optimize=True)
        button(fn, 2).save(os.path.join(OUT, "button_%s_2x.png" % name), optimize=True)


if __name__ == "__main__":
    main()
