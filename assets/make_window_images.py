#!/usr/bin/env python3
"""Draws the main window's images into assets/images/.

Run with Debian's Python and its imaging library (python3-pil):
    /usr/bin/python3 assets/make_window_images.py

    emblem.png   215x215 emblem sheet: 25 frames of 43x43 in a grid of five by five,
                 numbered row by row. Frames 0..23 turn the jade ring once round; frame 24
                 is the resting picture the backward run starts from. The corners are
                 see-through: the emblem sits on the window's banner.
    emblem_2x.png 430x430, the same sheet drawn anew with frames of 86x86 for screens of
                 twice the density.
"""

import math
import os

from PIL import Image, ImageDraw

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images")
SS = 4          # drawn large, then reduced
CELL = 43


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def frame(n, cell=CELL, scale=1):
    """One frame of cell pixels; scale 2 draws it anew with twice the pixels, outlines included."""
    unit = SS * scale  # drawing pixels per image pixel
    s = cell * unit
    img = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(img)
    c = s / 2
    r_out, r_in = s * 0.46, s * 0.30
    # the jade ring: a band whose light turns with the frame
    turn = 2 * math.pi * (n % 24) / 24
    steps = 180
    for k in range(steps):
        a0 = 2 * math.pi * k / steps
        a1 = 2 * math.pi * (k + 1.5) / steps
        light = 0.5 + 0.5 * math.cos(a0 - turn)
        col = mix((20, 110, 70), (170, 240, 190), light)
        pts = [(c + r_in * math.cos(a0), c + r_in * math.sin(a0)),
               (c + r_out * math.cos(a0), c + r_out * math.sin(a0)),
               (c + r_out * math.cos(a1), c + r_out * math.sin(a1)),
               (c + r_in * math.cos(a1), c + r_in * math.sin(a1))]
        d.polygon(pts, fill=col)
    d.ellipse([c - r_out, c - r_out, c + r_out, c + r_out], outline=(10, 70, 50), width=unit)
    # the water inside the ring
    d.ellipse([c - r_in, c - r_in, c + r_in, c + r_in], fill=(235, 248, 255), outline=(10, 70, 50), width=unit)
    # the boat: hull and sail, rocking a little with the ring's turn
    tilt = 0.12 * math.sin(turn)

    def rot(x, y):
        x, y = x - c, y - c
        return (c + x * math.cos(tilt) - y * math.sin(tilt), c + x * math.sin(tilt) + y * math.cos(tilt))

    hull = [rot(c - s * 0.20, c + s * 0.06), rot(c + s * 0.20, c + s * 0.06),
            rot(c + s * 0.13, c + s * 0.15), rot(c - s * 0.13, c + s * 0.15)]
    d.polygon(hull, fill=(120, 60, 20))
    sail = [rot(c - s * 0.01, c - s * 0.22), rot(c - s * 0.01, c + s * 0.04), rot(c - s * 0.17, c + s * 0.04)]
    d.polygon(sail, fill=(225, 70, 50))
    jib = [rot(c + s * 0.02, c - s * 0.17), rot(c + s * 0.02, c + s * 0.04), rot(c + s * 0.14, c + s * 0.04)]
    d.polygon(jib, fill=(250, 200, 60))
    d.line([rot(c, c - s * 0.24), rot(c, c + s * 0.06)], fill=(80, 40, 10), width=unit)
    # a wave under the hull
    for k in range(3):
        y = c + s * (0.19 + 0.035 * k)
        if y < c + r_in - unit:
            half = math.sqrt(max(0.0, r_in * r_in - (y - c) ** 2)) - unit
            d.line([(c - half, y), (c + half, y)], fill=(90, 160, 220), width=unit)
    # reduced premultiplied, so the see-through edge keeps no dark fringe
    return img.convert("RGBa").resize((cell * scale, cell * scale), Image.LANCZOS).convert("RGBA")


def emblem_sheet(scale=1):
    n_px = CELL * scale
    sheet = Image.new("RGBA", (n_px * 5, n_px * 5), (0, 0, 0, 0))
    for n in range(25):
        sheet.paste(frame(n, scale=scale), ((n % 5) * n_px, (n // 5) * n_px))
    return sheet


def main():
    os.makedirs(OUT, exist_ok=True)
    emblem_sheet().save(os.path.join(OUT, "emblem.png"), optimize=True)
    emblem_sheet(2).save(os.path.join(OUT, "emblem_2x.png"), optimize=True)


if __name__ == "__main__":
    main()
