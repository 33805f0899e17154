#!/usr/bin/python3
"""Paints renderer/assets/senmire-forest.png: a misty night forest in dark teal
greens, a winding path through ferns and old trees towards a lit castle on a
cliff, a full moon at the upper right.

Everything is procedural and seeded, so a run always gives the same picture:
    /usr/bin/python3 tools/assets/paint_forest.py [out.png]
Needs python3-numpy and python3-pil (scripts/deps.sh assets).

The picture is built back to front as colour layers with alpha masks.
Silhouettes are drawn at twice the size and reduced, for clean edges; fog is
fractal noise; a final pass of brush texture and grading gives the painted
look. The left third stays calm and dark because the page puts its news board
and title there; the castle sits above the page's seal button.
"""
import math
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter

W, H = 1672, 941
SS = 2  # supersampling of silhouettes
rng = np.random.default_rng(20241215)


# ---------------------------------------------------------------- helpers

def noise(w, h, scale, octaves=5, persistence=0.55, seed=0):
    """Fractal value noise in 0..1, smooth at `scale` pixels per cell."""
    r = np.random.default_rng(seed)
    out = np.zeros((h, w), np.float32)
    amp, total = 1.0, 0.0
    s = scale
    for _ in range(octaves):
        gw, gh = max(2, int(w / s) + 2), max(2, int(h / s) + 2)
        grid = (r.random((gh, gw)) * 255).astype(np.uint8)
        img = Image.fromarray(grid, 'L').resize((int(gw * s), int(gh * s)), Image.BICUBIC)
        a = np.asarray(img, np.float32)[:h, :w] / 255.0
        out += a * amp
        total += amp
        amp *= persistence
        s /= 2.0
    return out / total


def mask_canvas():
    return Image.new('L', (W * SS, H * SS), 0)


def finish(mask_img, blur=0.0):
    m = mask_img.resize((W, H), Image.LANCZOS)
    if blur:
        m = m.filter(ImageFilter.GaussianBlur(blur))
    return np.asarray(m, np.float32) / 255.0


def over(base, color, alpha):
    """Composite a colour (rgb triple or HxWx3 array) over base with alpha HxW."""
    c = np.asarray(color, np.float32)
    a = alpha[..., None]
    return base * (1 - a) + c * a


def add(base, color, amount):
    return base + np.asarray(color, np.float32) * amount[..., None]


def hexrgb(h):
    h = h.lstrip('#')
    return np.array([int(h[i:i + 2], 16) for i in (0, 2, 4)], np.float32) / 255.0


def radial(cx, cy, r):
    y, x = np.mgrid[0:H, 0:W].astype(np.float32)
    return np.sqrt((x - cx) ** 2 + (y - cy) ** 2) / r


def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0, 1)
    return t * t * (3 - 2 * t)


yy, xx = np.mgrid[0:H, 0:W].astype(np.float32)

# ---------------------------------------------------------------- sky

MOON = (1372.0, 168.0, 60.0)  # centre x, y, radius

top = hexrgb('#040b0b')
mid = hexrgb('#0c2a28')
low = hexrgb('#1a4540')
t = yy / H
sky = np.where(
    (t < 0.55)[..., None],
    top + (mid - top) * smoothstep(0, 0.55, t)[..., None],
    mid + (low - mid) * smoothstep(0.55, 1.0, t)[..., None],
)
# moonlight washes the right of the sky
d = radial(MOON[0], MOON[1], 1.0)
sky = add(sky, hexrgb('#5fa99a'), 0.55 * np.exp(-(d / 360.0) ** 2))
sky = add(sky, hexrgb('#9fd8c6'), 0.35 * np.exp(-(d / 130.0) ** 2))
# slow clouds
clouds = noise(W, H, 260, 6, 0.55, seed=3)
band = smoothstep(0.05, 0.55, t) * (1 - smoothstep(0.55, 0.8, t))
cl = smoothstep(0.48, 0.75, clouds) * band
sky = over(sky, hexrgb('#0a1f1e'), cl * 0.55)
rim = cl * np.exp(-(d / 420.0) ** 2)
sky = add(sky, hexrgb('#4f8f83'), rim * 0.35)

# stars, faint, away from the moon
stars = np.zeros((H, W), np.float32)
for _ in range(520):
    sx, sy = rng.random() * W, rng.random() * H * 0.55
    if math.hypot(sx - MOON[0], sy - MOON[1]) < 260:
        continue
    b = rng.random() ** 3
    stars[int(sy), int(sx)] = 0.25 + 0.75 * b
stars_img = Image.fromarray((stars * 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(0.7))
st = np.asarray(stars_img, np.float32) / 255.0 * 3.0
img = add(sky, hexrgb('#cfeee4'), np.clip(st, 0, 1) * (1 - cl) * 0.8)

# moon disc with soft maria
md = radial(MOON[0], MOON[1], MOON[2])
disc = 1 - smoothstep(0.96, 1.02, md)
maria = noise(W, H, 28, 4, 0.6, seed=11)
moon_col = hexrgb('#eef3e4')[None, None, :] * (0.9 + 0.1 * maria[..., None])
moon_col = moon_col * (1 - 0.16 * smoothstep(0.52, 0.7, maria))[..., None]
limb = 1 - 0.18 * md ** 2
img = over(img, moon_col * limb[..., None], disc)
img = add(img, hexrgb('#d8efe2'), 0.3 * np.exp(-((md - 1) / 0.5) ** 2) * (md > 1))


# ---------------------------------------------------------------- silhouettes

def ridge(x0, x1, base, amp, scale, seed):
    r = np.random.default_rng(seed)
    xs = np.arange(x0, x1 + 1, 4, dtype=np.float32)
    n = np.zeros_like(xs)
    a, s = 1.0, scale
    for _ in range(5):
        ph = r.random() * 1000
        n += a * np.sin(xs / s + ph) * (0.6 + 0.4 * np.sin(xs / (s * 2.7) + ph * 2))
        a *= 0.5
        s /= 2.1
    return xs, base - amp * n


def draw_pine(dr, x, y, h, w):
    """A fir from its foot (x, y): tiers of drooping, ragged boughs."""
    tiers = max(5, int(h / 14))
    pts_l, pts_r = [], []
    for i in range(tiers + 1):
        f = i / tiers
        ty = y - h * f
        tw = w * (1 - f) ** 1.1 * (0.75 + 0.25 * rng.random())
        droop = h / tiers * 0.55
        pts_l += [(x - tw, ty + droop * 0.2), (x - tw * 0.35, ty - droop * 0.6)]
        pts_r += [(x + tw * 0.35, ty - droop * 0.6), (x + tw, ty + droop * 0.2)]
    poly = pts_l + [(x, y - h * 1.04)] + pts_r[::-1]
    dr.polygon([(px * SS, py * SS) for px, py in poly], fill=255)
    dr.rectangle([(x - w * 0.06) * SS, (y - h * 0.1) * SS, (x + w * 0.06) * SS, (y + 4) * SS], fill=255)


def tree_line(x0, x1, base_y, hmin, hmax, density, seed, ridge_amp=18, ridge_scale=160):
    r = np.random.default_rng(seed)
    m = mask_canvas()
    dr = ImageDraw.Draw(m)
    xs, ys = ridge(x0, x1, base_y, ridge_amp, ridge_scale, seed)
    poly = [(x * SS, y * SS) for x, y in zip(xs, ys)] + [(x1 * SS, H * SS), (x0 * SS, H * SS)]
    dr.polygon(poly, fill=255)
    x = x0
    while x < x1:
        yb = float(np.interp(x, xs, ys))
        h = hmin + (hmax - hmin) * r.random() ** 1.5
        draw_pine(dr, x, yb + 6, h, h * (0.2 + 0.08 * r.random()))
        x += density * (0.4 + r.random())
    return m


def fog_band(y0, y1, strength, scale, seed, colour, fade_left=0.0):
    n = noise(W, H, scale, 5, 0.6, seed=seed)
    yc = (y0 + y1) / 2
    hw = (y1 - y0) / 2
    prof = np.exp(-((yy - yc) / hw) ** 2)
    a = np.clip((n - 0.28) * 1.8, 0, 1) * prof * strength
    if fade_left:
        a *= 1 - fade_left * (1 - smoothstep(0, W * 0.45, xx))
    return colour, a


def glow_light(cx, cy, r, colour, amount):
    return colour, amount * np.exp(-(radial(cx, cy, 1.0) / r) ** 2)


# ---- far hills and the cliff with the castle

m = mask_canvas()
dr = ImageDraw.Draw(m)
xs, ys = ridge(0, W, 500, 26, 220, 5)
dr.polygon([(x * SS, y * SS) for x, y in zip(xs, ys)] + [(W * SS, H * SS), (0, H * SS)], fill=255)
far = finish(m, 1.2)
img = over(img, hexrgb('#1d4a44'), far * 0.95)
c, a = fog_band(440, 560, 0.75, 180, 21, hexrgb('#5d9a8e'))
img = over(img, c, a)

# The cliff: a rocky spur rising to the right, its face lit by the moon.
m = mask_canvas()
dr = ImageDraw.Draw(m)
cliff = [(930, 600), (985, 540), (1030, 500), (1072, 455), (1098, 420), (1130, 395), (1160, 360),
         (1188, 352), (1222, 344), (1262, 346), (1300, 340), (1332, 348), (1362, 362), (1390, 392),
         (1412, 430), (1440, 470), (1480, 520), (1540, 560), (1620, 585), (1672, 600), (1672, 941), (930, 941)]
jag = []
for i in range(len(cliff) - 2):
    (x0, y0), (x1, y1) = cliff[i], cliff[i + 1]
    for k in range(6):
        f = k / 6
        jag.append((x0 + (x1 - x0) * f + rng.normal(0, 2.5), y0 + (y1 - y0) * f + rng.normal(0, 3.5)))
jag += cliff[-2:]
dr.polygon([(x * SS, y * SS) for x, y in jag], fill=255)
cliff_m = finish(m, 0.6)
rock = noise(W, H, 40, 5, 0.6, seed=8)
strata = 0.5 + 0.5 * np.sin(yy / 9.0 + rock * 6.0)
cliff_col = hexrgb('#12302c')[None, None, :] * (0.75 + 0.5 * rock[..., None])
lit = smoothstep(1150, 1420, xx) * (1 - smoothstep(360, 640, yy))
cliff_col = cliff_col + hexrgb('#3f7a6f')[None, None, :] * (lit * (0.35 + 0.25 * strata))[..., None]
img = over(img, cliff_col, cliff_m)

# The castle on the cliff top: keep, towers with conical roofs, a curtain wall.
m = mask_canvas()
dr = ImageDraw.Draw(m)


def rect(x0, y0, x1, y1):
    dr.rectangle([x0 * SS, y0 * SS, x1 * SS, y1 * SS], fill=255)


def cone(x, y, w, h):
    dr.polygon([((x - w / 2 - 2) * SS, y * SS), ((x + w / 2 + 2) * SS, y * SS), (x * SS, (y - h) * SS)], fill=255)


def crenels(x0, x1, y, step=6):
    x = x0
    while x < x1 - 2:
        rect(x, y - 5, min(x + step * 0.55, x1), y)
        x += step


# curtain wall
rect(1168, 318, 1352, 356)
crenels(1168, 1352, 318)
# towers: (centre x, top y, width, roof height)
towers = [(1172, 262, 22, 34), (1214, 238, 26, 42), (1262, 190, 34, 58), (1300, 228, 24, 40), (1346, 270, 22, 32),
          (1238, 276, 16, 22)]
for tx, ty, tw, rh in towers:
    rect(tx - tw / 2, ty, tx + tw / 2, 350)
    cone(tx, ty, tw, rh)
    dr.line([tx * SS, (ty - rh) * SS, tx * SS, (ty - rh - 9) * SS], fill=255, width=2 * SS)
# keep hall with a pitched roof
rect(1228, 262, 1300, 330)
dr.polygon([(1224 * SS, 262 * SS), (1304 * SS, 262 * SS), (1264 * SS, 236 * SS)], fill=255)
castle_m = finish(m, 0.4)
# stone courses and a moonlit right side keep the castle from reading as a cut-out
courses = 0.85 + 0.15 * (np.sin(yy * 1.9) > 0.6)
castle_col = hexrgb('#0f2826')[None, None, :] * ((0.75 + 0.45 * rock) * courses)[..., None]
castle_col = castle_col + hexrgb('#2f5f57')[None, None, :] * (smoothstep(1180, 1360, xx) * 0.35)[..., None]
img = over(img, castle_col, castle_m)
# moonlit edges of the castle (the moon is up and to the right)
shifted = np.roll(np.roll(castle_m, -2, axis=1), 2, axis=0)
edge = np.clip(castle_m - shifted, 0, 1)
img = add(img, hexrgb('#7fc7b6'), edge * 0.5)

# lit windows
win = np.zeros((H, W), np.float32)
windows = [(1262, 214, 4, 7), (1262, 236, 4, 7), (1214, 262, 3, 6), (1300, 250, 3, 6), (1172, 284, 3, 5),
           (1346, 292, 3, 5), (1248, 292, 3, 6), (1264, 292, 3, 6), (1280, 292, 3, 6), (1214, 290, 3, 5),
           (1300, 276, 3, 5), (1196, 334, 3, 4), (1320, 334, 3, 4), (1238, 300, 2, 4)]
for wx, wy, ww, wh in windows:
    win[wy:wy + wh, wx:wx + ww] = 1.0
warm = hexrgb('#ffc46b')
img = over(img, warm, win)
halo = np.asarray(Image.fromarray((win * 255).astype(np.uint8)).filter(ImageFilter.GaussianBlur(6)), np.float32) / 255
img = add(img, hexrgb('#f0a040'), np.clip(halo * 3.0, 0, 1) * 0.55)
c, a = glow_light(1262, 290, 120, hexrgb('#f0b25a'), 0.16)
img = add(img, c, a)

# mist around the cliff foot
c, a = fog_band(470, 640, 0.8, 150, 31, hexrgb('#6aa99b'))
img = over(img, c, a)

# ---- forest layers, far to near

layers = [
    # x0, x1, base y, min h, max h, spacing, seed, colour, fog after (y0, y1, strength)
    (-40, W + 40, 590, 50, 120, 16, 41, '#163f3a', (560, 660, 0.65)),
    (-40, W + 40, 650, 80, 190, 22, 42, '#10302d', (620, 720, 0.55)),
    (-40, 820, 700, 140, 330, 30, 43, '#0a2220', (680, 770, 0.45)),
]
for x0, x1, base, hmin, hmax, spacing, seed, col, fog in layers:
    m = tree_line(x0, x1, base, hmin, hmax, spacing, seed)
    a = finish(m, 0.5)
    img = over(img, hexrgb(col), a)
    c, fa = fog_band(fog[0], fog[1], fog[2], 170, seed + 100, hexrgb('#5f9d90'), fade_left=0.35)
    img = over(img, c, fa)
# right-hand wood below the cliff, leaving the path's end in view
m = tree_line(1380, W + 40, 700, 120, 260, 28, 44)
img = over(img, hexrgb('#0a2220'), finish(m, 0.5))

# ---- the ground and the winding path

ground = hexrgb('#071512')
gn = noise(W, H, 60, 5, 0.6, seed=51)
gy = smoothstep(690, 941, yy)
img = over(img, ground[None, None, :] * (0.8 + 0.4 * gn[..., None]), gy * 0.96)


def bezier(p0, p1, p2, p3, n):
    ts = np.linspace(0, 1, n)
    pts = []
    for t in ts:
        u = 1 - t
        x = u ** 3 * p0[0] + 3 * u * u * t * p1[0] + 3 * u * t * t * p2[0] + t ** 3 * p3[0]
        y = u ** 3 * p0[1] + 3 * u * u * t * p1[1] + 3 * u * t * t * p2[1] + t ** 3 * p3[1]
        pts.append((x, y))
    return pts


# from the bottom centre, sweeping left, then back right towards the cliff foot
centre = bezier((760, 960), (380, 860), (1120, 790), (860, 720), 60) + \
    bezier((860, 720), (700, 680), (960, 640), (1010, 612), 40)[1:]
m = mask_canvas()
dr = ImageDraw.Draw(m)
left, right = [], []
for i, (x, y) in enumerate(centre):
    j = min(i + 1, len(centre) - 1)
    k = max(i - 1, 0)
    dx, dy = centre[j][0] - centre[k][0], centre[j][1] - centre[k][1]
    ln = math.hypot(dx, dy) or 1
    nx, ny = -dy / ln, dx / ln
    depth = (y - 600) / 360.0
    wdt = 6 + 170 * max(depth, 0) ** 1.6
    wob = 1 + 0.12 * math.sin(i * 0.9)
    left.append(((x + nx * wdt * wob) * SS, (y + ny * wdt * wob * 0.5) * SS))
    right.append(((x - nx * wdt) * SS, (y - ny * wdt * 0.5) * SS))
dr.polygon(left + right[::-1], fill=255)
path_m = finish(m, 2.5)
pn = noise(W, H, 14, 4, 0.6, seed=61)
path_col = hexrgb('#3c6b60')[None, None, :] * (0.55 + 0.6 * pn[..., None])
path_light = 0.6 + 0.4 * smoothstep(941, 620, yy)
img = over(img, path_col * path_light[..., None], path_m * 0.9)
# a soft moon glow along the far path
c, a = glow_light(960, 640, 140, hexrgb('#7dbfae'), 0.22)
img = add(img, c, a)
# two lanterns where the path leaves the wood for the cliff
for lx, ly in ((1004, 606), (952, 628)):
    c, a = glow_light(lx, ly, 16, hexrgb('#f0a84a'), 0.55)
    img = add(img, c, a)
    c, a = glow_light(lx, ly, 2.2, hexrgb('#ffe2a8'), 1.0)
    img = add(img, c, a)

# low mist over the ground, thicker far away
c, a = fog_band(620, 760, 0.55, 120, 71, hexrgb('#6fae9f'), fade_left=0.2)
img = over(img, c, a)


# ---- old trees in the foreground

def branch(dr, x, y, ang, length, width, depth, r):
    if depth == 0 or width < 1.2:
        return
    segs = 5
    px, py = x, y
    a = ang
    for _ in range(segs):
        a += r.normal(0, 0.12)
        nx = px + math.cos(a) * length / segs
        ny = py - math.sin(a) * length / segs
        dr.line([px * SS, py * SS, nx * SS, ny * SS], fill=255, width=max(1, int(width * SS)))
        dr.ellipse([(nx - width / 2) * SS, (ny - width / 2) * SS, (nx + width / 2) * SS, (ny + width / 2) * SS],
                   fill=255)
        px, py = nx, ny
        width *= 0.9
    kids = 2 + (r.random() < 0.4)
    for k in range(kids):
        da = (k - (kids - 1) / 2) * (0.5 + 0.3 * r.random()) + r.normal(0, 0.15)
        branch(dr, px, py, a + da, length * (0.62 + 0.15 * r.random()), width * 0.72, depth - 1, r)


def old_tree(x, base, height, width, lean, seed, canopy=None):
    r = np.random.default_rng(seed)
    m = mask_canvas()
    dr = ImageDraw.Draw(m)
    # trunk with flared roots
    pts_l, pts_r = [], []
    n = 24
    for i in range(n + 1):
        f = i / n
        yv = base - height * 0.55 * f
        xc = x + lean * f * height * 0.2 + 6 * math.sin(f * 5 + seed)
        wv = width * (1 - 0.45 * f) * (1 + 1.1 * max(0, 0.12 - f) / 0.12)
        pts_l.append(((xc - wv / 2) * SS, yv * SS))
        pts_r.append(((xc + wv / 2) * SS, yv * SS))
    dr.polygon(pts_l + pts_r[::-1], fill=255)
    top_x = x + lean * height * 0.11
    top_y = base - height * 0.55
    for k in range(4):
        ang = math.pi / 2 + lean * 0.3 + (k - 1.5) * 0.55 + r.normal(0, 0.1)
        branch(dr, top_x, top_y + k * 8, ang, height * 0.28, width * 0.42, 4, r)
    mask = finish(m, 0.4)
    leaves = None
    if canopy:
        # Foliage: soft clusters eroded by fine noise, so the edges break
        # into leaves instead of showing the clusters' round shapes.
        x0, x1, y0, y1 = canopy
        lm = mask_canvas()
        ld = ImageDraw.Draw(lm)
        for _ in range(70):
            cx = x0 + (x1 - x0) * r.random()
            cy = y0 + (y1 - y0) * r.random() ** 0.7
            rr = 18 + 40 * r.random()
            ld.ellipse([(cx - rr) * SS, (cy - rr * 0.6) * SS, (cx + rr) * SS, (cy + rr * 0.6) * SS], fill=255)
        soft = finish(lm, 14)
        fine = noise(W, H, 5, 3, 0.55, seed=seed + 7)
        leaves = np.clip((soft + (fine - 0.5) * 0.9 - 0.45) * 4.0, 0, 1)
    return mask, leaves


trunk_col = hexrgb('#050f0d')
bark = noise(W, H, 8, 3, 0.6, seed=81)
TREES = [
    # foot x, foot y, height, width, lean, seed, canopy box (x0, x1, y0, y1) or None
    (60, 990, 1000, 110, 0.15, 91, (-60, 470, -40, 230)),
    (250, 985, 430, 24, 0.25, 92, None),
    (1615, 990, 760, 84, -0.12, 93, (1500, 1720, -40, 150)),
    (1470, 990, 380, 20, -0.2, 94, None),
]
for x, base, hgt, wid, lean, seed, canopy in TREES:
    mask, leaves = old_tree(x, base, hgt, wid, lean, seed, canopy)
    if leaves is not None:
        img = over(img, hexrgb('#081a17'), leaves * 0.92)
    col = trunk_col[None, None, :] * (0.7 + 0.6 * bark[..., None])
    img = over(img, col, mask)
    # moonlight catches the right edge of each trunk
    sh = np.roll(mask, -3, axis=1)
    rimlight = np.clip(mask - sh, 0, 1) * smoothstep(300, 900, yy) * (1 - smoothstep(900, 941, yy))
    img = add(img, hexrgb('#3d7468'), rimlight * 0.45)


# ---- ferns along the path and the bottom edge

def fern(dr, x, y, length, ang, curl, r):
    n = 30
    px, py = x, y
    a = ang
    for i in range(n):
        f = i / n
        seg = length / n
        a -= curl * seg / length * 1.6
        nx = px + math.cos(a) * seg
        ny = py - math.sin(a) * seg
        dr.line([px * SS, py * SS, nx * SS, ny * SS], fill=255, width=max(1, int(1.8 * (1 - f) * SS)))
        leaf = length * 0.15 * math.sin(math.pi * min(1, f * 1.05 + 0.06))
        for side in (-1, 1):
            la = a + side * (0.95 + 0.2 * r.random())
            lx = nx + math.cos(la) * leaf
            ly = ny - math.sin(la) * leaf * 0.8 + leaf * 0.25
            mx, my = (nx + lx) / 2, (ny + ly) / 2
            w2 = leaf * 0.1
            ox, oy = -math.sin(la) * w2, -math.cos(la) * w2
            dr.polygon([(nx * SS, ny * SS), ((mx + ox) * SS, (my + oy) * SS), (lx * SS, ly * SS),
                        ((mx - ox) * SS, (my - oy) * SS)], fill=255)
        px, py = nx, ny


def fern_clump(cx, cy, size, count, seed, spread=1.0):
    r = np.random.default_rng(seed)
    m = mask_canvas()
    dr = ImageDraw.Draw(m)
    for _ in range(count):
        ang = math.pi / 2 + r.normal(0, 0.75) * spread
        curl = (0.4 + 0.5 * r.random()) * (1 if ang > math.pi / 2 else -1)
        fern(dr, cx + r.normal(0, size * 0.15), cy + r.normal(0, 6), size * (0.6 + 0.5 * r.random()), ang, curl, r)
    return finish(m, 0.4)


fern_col_far = hexrgb('#0d2723')
fern_col = hexrgb('#0a1c17')
clumps_far = [(560, 815, 120, 16, 201), (1160, 790, 110, 15, 202), (1300, 820, 130, 16, 204), (380, 840, 140, 16, 205)]
for cx, cy, s, n, seed in clumps_far:
    a = fern_clump(cx, cy, s, n, seed) * 0.85
    img = over(img, fern_col_far, a)
    sh = np.roll(a, -2, axis=1)
    img = add(img, hexrgb('#4d8a7c'), np.clip(a - sh, 0, 1) * 0.35)
clumps_near = [(120, 950, 260, 16, 211), (420, 960, 220, 13, 212), (1000, 965, 200, 12, 213),
               (1290, 955, 240, 15, 214), (1560, 960, 260, 16, 215), (760, 975, 160, 10, 216)]
for cx, cy, s, n, seed in clumps_near:
    a = fern_clump(cx, cy, s, n, seed)
    img = over(img, fern_col, a)
    sh = np.roll(np.roll(a, -3, axis=1), 2, axis=0)
    img = add(img, hexrgb('#4f9484'), np.clip(a - sh, 0, 1) * 0.65)

# ---- atmosphere: god rays from the moon through the mist, fireflies of light

ang = np.arctan2(yy - MOON[1], xx - MOON[0])
rays = noise(720, 1, 10, 2, 0.5, seed=301)[0]
ray_idx = ((ang + math.pi) / (2 * math.pi) * 719).astype(np.int32)
ray = rays[ray_idx]
dist = radial(MOON[0], MOON[1], 1.0)
ray_a = smoothstep(0.55, 0.85, ray) * np.exp(-(dist / 700) ** 2) * smoothstep(80, 260, dist) * 0.035
img = add(img, hexrgb('#a8dccd'), ray_a)

# overall low mist veil and vignette
veil = noise(W, H, 300, 5, 0.55, seed=401)
img = over(img, hexrgb('#3d7469'), np.clip(veil - 0.35, 0, 1) * 0.25 * smoothstep(380, 760, yy))
vig = radial(W * 0.58, H * 0.42, 1.0) / (W * 0.62)
img = img * (1 - 0.45 * smoothstep(0.55, 1.25, vig))[..., None]
# keep the left third calm and dark behind the page's text
img = img * (1 - 0.28 * (1 - smoothstep(0, W * 0.42, xx)))[..., None]

# ---- painted finish: brush grain, gentle posterising of tones, grading

def kuwahara(a, r):
    """Each pixel takes the mean of the calmest of its four neighbouring
    windows: flat areas become daubs, edges stay crisp, like oil paint."""
    k = r + 1
    pad = np.pad(a, ((r, r), (r, r), (0, 0)), mode='edge')
    lum = pad.mean(axis=2)

    def box(x):
        c = np.cumsum(np.cumsum(x, axis=0), axis=1)
        c = np.pad(c, ((1, 0), (1, 0)) + ((0, 0),) * (x.ndim - 2))
        return (c[k:, k:] - c[:-k, k:] - c[k:, :-k] + c[:-k, :-k]) / (k * k)

    mean_c = box(pad)
    mean_l = box(lum)
    var_l = box(lum * lum) - mean_l ** 2
    h, w = a.shape[:2]
    best = None
    best_var = None
    for oy in (0, r):
        for ox in (0, r):
            m = mean_c[oy:oy + h, ox:ox + w]
            v = var_l[oy:oy + h, ox:ox + w]
            if best is None:
                best, best_var = m.copy(), v.copy()
            else:
                sel = v < best_var
                best[sel] = m[sel]
                best_var[sel] = v[sel]
    return best


img = np.clip(img, 0, 1)
img = kuwahara(img.astype(np.float64), 3).astype(np.float32)
out = Image.fromarray((np.clip(img, 0, 1) * 255).astype(np.uint8), 'RGB')
# brush strokes: a mode filter merges neighbouring tones into daubs
out = out.filter(ImageFilter.ModeFilter(3)).filter(ImageFilter.SMOOTH_MORE)
arr = np.asarray(out, np.float32) / 255.0
canvas = noise(W, H, 3, 2, 0.5, seed=501)
streak = noise(W, H // 4 + 1, 6, 3, 0.6, seed=502)
streak = np.asarray(Image.fromarray((streak * 255).astype(np.uint8)).resize((W, H), Image.BICUBIC), np.float32) / 255
arr = arr * (0.94 + 0.06 * canvas[..., None]) * (0.96 + 0.08 * streak[..., None])
# teal grading: lift shadows toward teal, keep highlights warm where lit
lum = arr.mean(axis=2, keepdims=True)
arr = arr + (hexrgb('#0b2a26') - arr) * 0.12 * (1 - lum)
# the castle windows are points of light: set them after the brush passes
arr = over(arr, warm, win * 0.95)
arr = add(arr, hexrgb('#f0a040'), np.clip(halo * 2.0, 0, 1) * 0.3)
arr = np.clip(arr, 0, 1)
final = Image.fromarray((arr * 255 + 0.5).astype(np.uint8), 'RGB')

dest = sys.argv[1] if len(sys.argv) > 1 else 'renderer/assets/senmire-forest.png'
final.save(dest, optimize=True)
print(dest, final.size)
