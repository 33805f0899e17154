#!/usr/bin/python3
"""Draws the launcher's icon: a sigil (a crescent moon over a small branching
stem inside a ring) in the lantern colour on the night tone, as 32-bit PNGs in
the seven sizes the desktop and Windows ask for, plus the Windows .ico that
holds all seven.

    scripts/deps.sh assets && tools/icons/make_icons.py

Writes resources/icons/orvanel-launcher-<N>.png and
resources/windows/orvanel-launcher.ico. Run again after changing the drawing;
the outputs are committed.
"""
import io
import pathlib
import struct

import numpy as np
from PIL import Image, ImageChops, ImageDraw, ImageFilter

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIZES = (16, 24, 32, 48, 64, 128, 256)
NIGHT = (7, 13, 11)
LANTERN = (240, 178, 90)
GLOW_TEAL = (16, 52, 44)
WORK = 1024  # drawn large, then reduced: smooth edges at every size


def tile(size):
    """The night tile with a faint teal glow behind the sigil."""
    s = WORK
    yy, xx = np.mgrid[0:s, 0:s].astype(np.float32) / s
    d = np.sqrt((xx - 0.5) ** 2 + (yy - 0.46) ** 2) / 0.62
    t = np.clip(1.0 - d, 0.0, 1.0) ** 1.6
    rgb = np.zeros((s, s, 3), np.float32)
    for c in range(3):
        rgb[..., c] = NIGHT[c] + (GLOW_TEAL[c] - NIGHT[c]) * t
    img = Image.fromarray(rgb.round().astype(np.uint8), "RGB").convert("RGBA")
    # Rounded square: small icons get tighter corners so they read as a tile.
    radius = int(s * (0.14 if size <= 24 else 0.2))
    mask = Image.new("L", (s, s), 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, s - 1, s - 1), radius=radius, fill=255)
    img.putalpha(mask)
    return img


def sigil_mask(size):
    """White-on-black mask of the sigil; strokes thicken as the icon shrinks."""
    s = WORK
    weight = 0.030 if size >= 64 else 0.045 if size >= 32 else 0.07
    w = int(s * weight)
    m = Image.new("L", (s, s), 0)
    d = ImageDraw.Draw(m)
    c = s / 2
    ring = s * (0.39 if size > 24 else 0.41)
    d.ellipse((c - ring, c - ring, c + ring, c + ring), outline=255, width=w)
    if size >= 48:
        inner = ring - w * 2.2
        d.ellipse((c - inner, c - inner, c + inner, c + inner), outline=150, width=max(2, w // 3))

    # Crescent: a disc with an offset disc taken out, opening to the upper right.
    moon = Image.new("L", (s, s), 0)
    md = ImageDraw.Draw(moon)
    mx, my, mr = c, s * 0.39, s * 0.145
    md.ellipse((mx - mr, my - mr, mx + mr, my + mr), fill=255)
    cut = Image.new("L", (s, s), 0)
    ox, oy, orr = mx + mr * 0.42, my - mr * 0.30, mr * 0.86
    ImageDraw.Draw(cut).ellipse((ox - orr, oy - orr, ox + orr, oy + orr), fill=255)
    moon = ImageChops.subtract(moon, cut)

    # Stem with two pairs of branches, rising towards the moon.
    top, bottom = s * 0.56, s * 0.80
    d.line((c, top, c, bottom), fill=255, width=w)
    branches = [(0.70, 0.085, 0.62), (0.63, 0.065, 0.575)]
    if size < 32:
        branches = branches[:1]
    for y0, dx, y1 in branches:
        for sign in (-1, 1):
            d.line((c, s * y0, c + sign * s * dx, s * y1), fill=255, width=int(w * 0.85))
            r = w * 0.42
            ex, ey = c + sign * s * dx, s * y1
            d.ellipse((ex - r, ey - r, ex + r, ey + r), fill=255)
    r = w / 2
    for y in (top, bottom):
        d.ellipse((c - r, y - r, c + r, y + r), fill=255)
    return ImageChops.lighter(m, moon)


def icon(size):
    base = tile(size)
    mask = sigil_mask(size)
    glow = mask.filter(ImageFilter.GaussianBlur(WORK * 0.02)).point(lambda v: int(v * 0.45))
    lantern = Image.new("RGBA", (WORK, WORK), LANTERN + (255,))
    halo = Image.new("RGBA", (WORK, WORK), LANTERN + (255,))
    out = base.copy()
    out.paste(halo, (0, 0), ImageChops.multiply(glow, base.getchannel("A")))
    out.paste(lantern, (0, 0), ImageChops.multiply(mask, base.getchannel("A")))
    out.putalpha(base.getchannel("A"))
    return out.resize((size, size), Image.LANCZOS)


def write_ico(images, path):
    """ICO with one PNG entry per size (Windows Vista and later read these)."""
    blobs = []
    for img in images:
        buf = io.BytesIO()
        img.save(buf, "PNG", optimize=True)
        blobs.append((img.width, buf.getvalue()))
    header = struct.pack("<HHH", 0, 1, len(blobs))
    offset = 6 + 16 * len(blobs)
    entries = b""
    for size, data in blobs:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    path.write_bytes(header + entries + b"".join(d for _, d in blobs))


def main():
    icons_dir = ROOT / "resources" / "icons"
    win_dir = ROOT / "resources" / "windows"
    icons_dir.mkdir(parents=True, exist_ok=True)
    win_dir.mkdir(parents=True, exist_ok=True)
    images = []
    for size in SIZES:
        img = icon(size)
        img.save(icons_dir / f"orvanel-launcher-{size}.png", "PNG", optimize=True)
        images.append(img)
    write_ico(sorted(images, key=lambda i: -i.width), win_dir / "orvanel-launcher.ico")


if __name__ == "__main__":
    main()
