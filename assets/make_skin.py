#!/usr/bin/env python3
"""Draws the skin of the main window's drawing area into assets/images/skin.png, and at
twice the size into skin_2x.png for screens of twice the density.

Run with Debian's Python and its imaging library (python3-pil):
    /usr/bin/python3 assets/make_skin.py

The PNG is committed and compiled into qjb_content through src/content/skin.qrc
(":/content/skin.png"). The window copies pieces of it, stretched where sizes differ,
so each region is laid out for the piece that takes it:

    y 0..54     teal top band: emblem at the left (x 10..53, y 1..43), the plate of the address
                label (its text is drawn by the window) and the box (x 74..342, y 29..49),
                room for four small buttons at the right
    y 55..83    light-blue title bar; at the right a filter label (x 283..322) and box
                (x 325..436, y 59..80)
    y 84..191   x 0..276: body, a blue-to-white gradient running left to right inside a
                rounded frame: left line at x 7, top line at y 92, bottom line at y 181;
                the strip y 88..102 is used for both the top and the bottom edge
                x 277..443: the green-framed list panel; top edge at y 84, sides from
                y 88 on, bottom edge in y 170..191 (line at y 187)
    x 170..229  of the two top bands is stretched across the window: no detail there
"""

import os

from PIL import Image, ImageDraw, ImageFont

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "images", "skin.png")
W, H = 444, 192

TEAL_TOP = (16, 140, 150)
TEAL_BOTTOM = (0, 104, 116)
TITLE_TOP = (214, 236, 252)
TITLE_BOTTOM = (178, 214, 244)
OUTSIDE = (178, 214, 244)
BODY_LEFT = (156, 198, 240)
BODY_RIGHT = (255, 255, 255)
FRAME = (88, 140, 200)
PANEL_FRAME = (60, 160, 72)
PANEL_FILL = (255, 255, 255)
BOX_BORDER = (0, 84, 96)
WHITE = (255, 255, 255)

FONTS = ["/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc",
         "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc"]


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def font(size):
    for f in FONTS:
        if os.path.exists(f):
            return ImageFont.truetype(f, size)
    return None


def rounded_box(d, box, radius, fill, outline):
    d.rounded_rectangle(box, radius=radius, fill=fill, outline=outline)


def draw(S):
    """The skin at S times its size: every coordinate scaled, so that S = 2 is drawn anew
    (sharp on a screen of twice the density) rather than enlarged."""

    def c(*v):
        return [x * S for x in v]

    def box(x0, y0, x1, y1):
        # An inclusive box of whole 1x pixels covers S device pixels per pixel.
        return [x0 * S, y0 * S, x1 * S + S - 1, y1 * S + S - 1]

    img = Image.new("RGB", (W * S, H * S), OUTSIDE)
    d = ImageDraw.Draw(img)

    # Teal top band, shaded downwards so it stretches cleanly sideways.
    for y in range(55 * S):
        d.line([(0, y), (W * S - 1, y)], fill=mix(TEAL_TOP, TEAL_BOTTOM, y / (55 * S - 1)))
    d.rectangle(box(0, 54, W - 1, 54), fill=(0, 80, 90))

    # Emblem: a folded note in a ring.
    d.ellipse(box(12, 3, 51, 42), fill=(232, 246, 248), outline=(250, 210, 90), width=3 * S)
    note = [(22, 12), (38, 12), (43, 17), (43, 34), (22, 34)]
    d.polygon([tuple(c(x, y)) for x, y in note], fill=WHITE, outline=(0, 104, 116), width=S)
    d.polygon([tuple(c(x, y)) for x, y in [(38, 12), (38, 17), (43, 17)]], fill=(190, 220, 226),
              outline=(0, 104, 116), width=S)
    for y in (19, 24, 29):
        d.rectangle(box(26, y, 39, y), fill=(0, 140, 158))

    # Address label and box. The label's text is drawn by the window, as text, so that it is sharp
    # at any scale; only its plate is here.
    f = font(13 * S)
    d.rounded_rectangle(box(74, 30, 108, 48), radius=4 * S, fill=(0, 84, 96), outline=(120, 200, 206), width=S)
    d.rectangle(box(110, 29, 342, 49), fill=WHITE, outline=BOX_BORDER, width=S)

    # Light-blue title bar.
    for y in range(55 * S, 84 * S):
        d.line([(0, y), (W * S - 1, y)], fill=mix(TITLE_TOP, TITLE_BOTTOM, (y - 55 * S) / (28 * S)))
    d.rectangle(box(0, 55, W - 1, 55), fill=WHITE)

    # Filter label and box at the right of the title bar.
    d.rounded_rectangle(box(283, 60, 322, 79), radius=4 * S, fill=(60, 160, 72), outline=(34, 110, 44), width=S)
    if f:
        d.text(c(289, 62), "过滤", font=f, fill=WHITE)
    d.rectangle(box(325, 59, 436, 80), fill=WHITE, outline=PANEL_FRAME, width=S)

    # Body: gradient left to right. The edge strip y 88..102 serves the top and the bottom
    # edge, so it is gradient all through, with the frame line in its row 92.
    for x in range(0, 277 * S):
        t = min(1.0, max(0.0, (x / S - 15) / 262))
        d.line([(x, 84 * S), (x, H * S - 1)], fill=mix(BODY_LEFT, BODY_RIGHT, t))
    d.rectangle(box(0, 84, 6, H - 1), fill=OUTSIDE)
    d.rectangle(box(11, 92, 276, 92), fill=FRAME)
    d.rectangle(box(11, 181, 276, 181), fill=FRAME)
    d.rectangle(box(7, 96, 7, 177), fill=FRAME)
    # Corners of radius 4, inside pieces 5 (y 88..102) and 6 (y 177..191).
    d.arc(box(7, 92, 15, 100), 180, 270, fill=FRAME, width=S)
    d.arc(box(7, 173, 15, 181), 90, 180, fill=FRAME, width=S)
    # Green-framed list panel at the right.
    d.rectangle(box(277, 84, W - 1, H - 1), fill=OUTSIDE)
    d.rounded_rectangle(box(280, 84, 440, 187), radius=5 * S, fill=PANEL_FILL, outline=PANEL_FRAME, width=2 * S)
    # The sides continue straight through y 88..169 so that the middle stretches cleanly.
    d.rectangle(box(282, 90, 438, 180), fill=PANEL_FILL)
    return img


def main():
    # The 1x skin and a 2x one drawn anew; the window takes the one that suits the screen.
    draw(1).save(OUT)
    draw(2).save(OUT.replace("skin.png", "skin_2x.png"))


if __name__ == "__main__":
    main()
