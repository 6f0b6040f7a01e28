#!/usr/bin/env python3
"""Draws the about window's pictures into assets/images/.

Run with Debian's Python and its imaging library (python3-pil):
    /usr/bin/python3 assets/make_about_images.py

The PNGs are committed and compiled into qjb_online through src/online/online_images.qrc:

    :/online/about_background.png  380x329 background: white, a pale sky band at the top with
                                   waves along its foot, a thin frame round the text box
                                   (18, 74; 347x101)
    :/online/about_frames.png      400x400 frame sheet: 25 frames of 75x75 in 5 columns and
                                   5 rows, 80 pixels apart; a small boat rocking on the waves
                                   under a turning sun
"""

import math
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
SS = 4  # drawn at four times the size, then reduced


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


SKY_TOP = (205, 226, 250)
SKY_FOOT = (255, 255, 255)
SEA = (96, 150, 214)
DEEP = (52, 98, 170)


def background():
    w, h = 380, 329
    img = Image.new("RGB", (w * SS, h * SS), (255, 255, 255))
    d = ImageDraw.Draw(img)
    band = 66 * SS
    for y in range(band):
        d.line([(0, y), (w * SS, y)], fill=mix(SKY_TOP, SKY_FOOT, y / band))
    # two soft wave lines along the foot of the band
    for k, (amp, base, colour) in enumerate(((3.0, 60, mix(SEA, SKY_FOOT, 0.55)), (2.0, 64, mix(SEA, SKY_FOOT, 0.75)))):
        pts = []
        for x in range(0, w * SS + 1, SS):
            y = (base + amp * math.sin(x / SS / 14.0 + k * 1.7)) * SS
            pts.append((x, y))
        d.line(pts, fill=colour, width=SS)
    # the frame round the scrolling text
    d.rounded_rectangle([17 * SS, 73 * SS, 366 * SS, 176 * SS], radius=4 * SS, outline=(170, 196, 232), width=SS)
    # a faint line above the buttons
    d.line([(12 * SS, 304 * SS), (366 * SS, 304 * SS)], fill=(214, 226, 244), width=SS)
    # a pale sail mark in the lower right corner
    d.polygon([(330 * SS, 258 * SS), (330 * SS, 296 * SS), (356 * SS, 296 * SS)], fill=(236, 242, 252))
    d.polygon([(326 * SS, 266 * SS), (326 * SS, 296 * SS), (306 * SS, 296 * SS)], fill=(242, 246, 253))
    return img.resize((w, h), Image.LANCZOS)


def frame(k):
    """Frame k of 25: the sun turns a full circle while the boat rocks once."""
    s = 75 * SS
    img = Image.new("RGB", (s, s), (255, 255, 255))
    d = ImageDraw.Draw(img)
    for y in range(s):
        d.line([(0, y), (s, y)], fill=mix(SKY_TOP, SKY_FOOT, min(1.0, y / (s * 0.6))))
    t = k / 25.0
    # sun with turning rays
    cx, cy, r = 54 * SS, 18 * SS, 7 * SS
    for i in range(8):
        a = 2 * math.pi * (i / 8.0 + t / 4.0)
        d.line([(cx + math.cos(a) * (r + 2 * SS), cy + math.sin(a) * (r + 2 * SS)),
                (cx + math.cos(a) * (r + 6 * SS), cy + math.sin(a) * (r + 6 * SS))], fill=(246, 176, 40), width=2 * SS)
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(252, 200, 60), outline=(236, 160, 30), width=SS)
    # sea
    phase = 2 * math.pi * t
    sea = []
    for x in range(0, s + 1, SS):
        sea.append((x, (52 + 2.2 * math.sin(x / SS / 9.0 + phase)) * SS))
    d.polygon(sea + [(s, s), (0, s)], fill=SEA)
    deep = [(x, y + 9 * SS) for x, y in sea]
    d.polygon(deep + [(s, s), (0, s)], fill=DEEP)
    # boat: hull and sail, rocking
    angle = 0.12 * math.sin(phase)
    bx, by = 30 * SS, (50 + 1.5 * math.sin(phase + 0.8)) * SS

    def rot(px, py):
        return (bx + px * math.cos(angle) - py * math.sin(angle), by + px * math.sin(angle) + py * math.cos(angle))

    hull = [rot(-15 * SS, -2 * SS), rot(15 * SS, -2 * SS), rot(10 * SS, 5 * SS), rot(-10 * SS, 5 * SS)]
    d.polygon(hull, fill=(150, 82, 40), outline=(96, 48, 20))
    d.line([rot(0, -2 * SS), rot(0, -30 * SS)], fill=(96, 48, 20), width=SS)
    d.polygon([rot(SS, -29 * SS), rot(SS, -4 * SS), rot(14 * SS, -4 * SS)], fill=(255, 255, 255), outline=(120, 140, 170))
    d.polygon([rot(-SS, -26 * SS), rot(-SS, -4 * SS), rot(-11 * SS, -4 * SS)], fill=(236, 92, 72), outline=(170, 60, 50))
    return img.resize((75, 75), Image.LANCZOS)


def frame_sheet():
    sheet = Image.new("RGB", (400, 400), (255, 255, 255))
    for k in range(25):
        sheet.paste(frame(k), ((k % 5) * 80, (k // 5) * 80))
    return sheet


def main():
    os.makedirs(OUT, exist_ok=True)
    background().save(os.path.join(OUT, "about_background.png"), optimize=True)
    frame_sheet().save(os.path.join(OUT, "about_frames.png"), optimize=True)


if __name__ == "__main__":
    main()
