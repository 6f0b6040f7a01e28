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
    :/online/about_background_2x.png, :/online/about_frames_2x.png
                                   the same two drawn anew at twice the size, every place
                                   doubled, for screens of twice the density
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


def background(scale=1):
    """scale 2 draws the same picture anew with twice the pixels, lines included."""
    U = SS * scale  # drawing pixels per 1x pixel
    w, h = 380, 329
    img = Image.new("RGB", (w * U, h * U), (255, 255, 255))
    d = ImageDraw.Draw(img)
    band = 66 * U
    for y in range(band):
        d.line([(0, y), (w * U, y)], fill=mix(SKY_TOP, SKY_FOOT, y / band))
    # two soft wave lines along the foot of the band
    for k, (amp, base, colour) in enumerate(((3.0, 60, mix(SEA, SKY_FOOT, 0.55)), (2.0, 64, mix(SEA, SKY_FOOT, 0.75)))):
        pts = []
        for x in range(0, w * U + 1, U):
            y = (base + amp * math.sin(x / U / 14.0 + k * 1.7)) * U
            pts.append((x, y))
        d.line(pts, fill=colour, width=U)
    # the frame round the scrolling text
    d.rounded_rectangle([17 * U, 73 * U, 366 * U, 176 * U], radius=4 * U, outline=(170, 196, 232), width=U)
    # a faint line above the buttons
    d.line([(12 * U, 304 * U), (366 * U, 304 * U)], fill=(214, 226, 244), width=U)
    # a pale sail mark in the lower right corner
    d.polygon([(330 * U, 258 * U), (330 * U, 296 * U), (356 * U, 296 * U)], fill=(236, 242, 252))
    d.polygon([(326 * U, 266 * U), (326 * U, 296 * U), (306 * U, 296 * U)], fill=(242, 246, 253))
    return img.resize((w * scale, h * scale), Image.LANCZOS)


def frame(k, scale=1):
    """Frame k of 25: the sun turns a full circle while the boat rocks once."""
    U = SS * scale  # drawing pixels per 1x pixel
    s = 75 * U
    img = Image.new("RGB", (s, s), (255, 255, 255))
    d = ImageDraw.Draw(img)
    for y in range(s):
        d.line([(0, y), (s, y)], fill=mix(SKY_TOP, SKY_FOOT, min(1.0, y / (s * 0.6))))
    t = k / 25.0
    # sun with turning rays
    cx, cy, r = 54 * U, 18 * U, 7 * U
    for i in range(8):
        a = 2 * math.pi * (i / 8.0 + t / 4.0)
        d.line([(cx + math.cos(a) * (r + 2 * U), cy + math.sin(a) * (r + 2 * U)),
                (cx + math.cos(a) * (r + 6 * U), cy + math.sin(a) * (r + 6 * U))], fill=(246, 176, 40), width=2 * U)
    d.ellipse([cx - r, cy - r, cx + r, cy + r], fill=(252, 200, 60), outline=(236, 160, 30), width=U)
    # sea
    phase = 2 * math.pi * t
    sea = []
    for x in range(0, s + 1, U):
        sea.append((x, (52 + 2.2 * math.sin(x / U / 9.0 + phase)) * U))
    d.polygon(sea + [(s, s), (0, s)], fill=SEA)
    deep = [(x, y + 9 * U) for x, y in sea]
    d.polygon(deep + [(s, s), (0, s)], fill=DEEP)
    # boat: hull and sail, rocking
    angle = 0.12 * math.sin(phase)
    bx, by = 30 * U, (50 + 1.5 * math.sin(phase + 0.8)) * U

    def rot(px, py):
        return (bx + px * math.cos(angle) - py * math.sin(angle), by + px * math.sin(angle) + py * math.cos(angle))

    hull = [rot(-15 * U, -2 * U), rot(15 * U, -2 * U), rot(10 * U, 5 * U), rot(-10 * U, 5 * U)]
    d.polygon(hull, fill=(150, 82, 40), outline=(96, 48, 20))
    d.line([rot(0, -2 * U), rot(0, -30 * U)], fill=(96, 48, 20), width=U)
    d.polygon([rot(U, -29 * U), rot(U, -4 * U), rot(14 * U, -4 * U)], fill=(255, 255, 255), outline=(120, 140, 170))
    d.polygon([rot(-U, -26 * U), rot(-U, -4 * U), rot(-11 * U, -4 * U)], fill=(236, 92, 72), outline=(170, 60, 50))
    return img.resize((75 * scale, 75 * scale), Image.LANCZOS)


def frame_sheet(scale=1):
    sheet = Image.new("RGB", (400 * scale, 400 * scale), (255, 255, 255))
    for k in range(25):
        sheet.paste(frame(k, scale), ((k % 5) * 80 * scale, (k // 5) * 80 * scale))
    return sheet


def main():
    os.makedirs(OUT, exist_ok=True)
    background().save(os.path.join(OUT, "about_background.png"), optimize=True)
    frame_sheet().save(os.path.join(OUT, "about_frames.png"), optimize=True)
    background(2).save(os.path.join(OUT, "about_background_2x.png"), optimize=True)
    frame_sheet(2).save(os.path.join(OUT, "about_frames_2x.png"), optimize=True)


if __name__ == "__main__":
    main()
