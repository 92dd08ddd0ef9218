#!/usr/bin/python3
"""Writes correction_tables.h: inputs and expected pixels of the correction
images, computed here with numpy alone, for test_correction_tables.cpp.

    /usr/bin/python3 correction_tables.py > correction_tables.h
"""
import numpy as np

rng = np.random.default_rng(23)


def c_array(name, values, ctype="uint16_t"):
    flat = [int(v) for v in np.asarray(values).ravel()]
    rows = [", ".join(str(v) for v in flat[i:i + 16]) for i in range(0, len(flat), 16)]
    body = ",\n    ".join(rows)
    return f"constexpr {ctype} {name}[] = {{\n    {body}}};\n"


out = ["// Made by correction_tables.py (numpy); do not edit by hand.\n#pragma once\n\n#include <cstdint>\n\nnamespace tables {\n"]

# --- flat apply: 8 x 6, maximum 4095, margin rows 1, threshold 100 ---------
W, H, M = 8, 6, 4095
flat = rng.integers(0, 4000, size=(H, W)).astype(np.int64)
flat[0, 0] = 0            # a flat pixel of 0 leaves the image pixel alone
image = rng.integers(0, 4096, size=(H, W)).astype(np.int64)
image[1, 1] = 100         # at the threshold: unchanged
image[1, 2] = 4095        # at the maximum: unchanged
image[2, 3] = 101


def flat_apply(image, flat, margin, threshold, cap):
    mean = flat[margin:H - margin, :].astype(np.float64).sum() / ((H - 2 * margin) * W)
    ceiling = cap if cap != 0 else M
    result = image.copy()
    for (y, x), v in np.ndenumerate(image):
        f = flat[y, x]
        if threshold < v < ceiling and f > 0:
            c = np.float64(v) * mean / np.float64(f)
            result[y, x] = int(min(c, np.float64(ceiling)))
    return result


out.append(f"constexpr int kApplyWidth = {W};\nconstexpr int kApplyHeight = {H};\n")
out.append(c_array("kApplyFlat", flat))
out.append(c_array("kApplyImage", image))
out.append(c_array("kApplyMargin1Cap0", flat_apply(image, flat, 1, 100, 0)))
out.append(c_array("kApplyMargin0Cap3000", flat_apply(image, flat, 0, 100, 3000)))

# --- dark subtraction: 8 x 4, maximum 4095 ----------------------------------
W, H = 8, 4
dark = rng.integers(0, 600, size=(H, W)).astype(np.int64)
light = rng.integers(0, 1200, size=(H, W)).astype(np.int64)
light[0, 0] = 4095        # saturated: unchanged
light[0, 1] = 4094
dark[0, 1] = 0


def dark_unscaled(v, d, offset):
    c = v + offset - d
    r = np.where(c < 0, -c, np.minimum(c, M))
    return np.where(v >= M, v, np.minimum(r, M))


def dark_scaled(v, d, offset, exposure, reference):
    s = np.float64(exposure) / np.float64(reference)
    g = v.astype(np.float64) + offset - s * d.astype(np.float64)
    r = np.where(g < 0, -g, np.minimum(g, M))
    r = np.minimum(r, M).astype(np.int64)   # truncation toward zero of a non-negative value
    return np.where(v >= M, v, r)


out.append(f"constexpr int kDarkWidth = {W};\nconstexpr int kDarkHeight = {H};\n")
out.append(c_array("kDark", dark))
out.append(c_array("kDarkImage", light))
out.append(c_array("kDarkUnscaled", dark_unscaled(light, dark, 0)))
out.append(c_array("kDarkUnscaledOffset50", dark_unscaled(light, dark, 50)))
out.append(c_array("kDarkScaled2500Of10000", dark_scaled(light, dark, 0, 2500, 10000)))
out.append(c_array("kDarkScaled3333Of1000Offset7", dark_scaled(light, dark, 7, 3333, 1000)))

# --- subsampled decode: 20 x 12, cell 8, maximum 65535 ----------------------
W, H, D = 20, 12, 8
gc, gr = W // D + 1, H // D + 1
grid = rng.integers(0, 256, size=gr * gc).astype(np.uint8)
header_max, header_min = 3900, 1100
data = np.concatenate([np.array([header_max & 255, header_max >> 8, header_min & 255, header_min >> 8], np.uint8), grid])

f32 = np.float32
mx, mn = f32(header_max), f32(header_min)
scale = f32((mx - mn) / f32(255.0))
decoded = np.zeros((H, W), np.int64)
cr, cc = H // D, W // D
g = grid.reshape(gr, gc)
for i in range(cr):
    for j in range(cc):
        last = i == cr - 1 and j == cc - 1
        p00 = f32(mn + f32(g[i, j]) * scale)
        p01 = f32(mn + f32(g[i, j + 1]) * scale)
        p10 = f32(mn + f32(g[i + 1, j]) * scale)
        p11 = f32(mn + f32(g[i + 1, j] if last else g[i + 1, j + 1]) * scale)
        for r in range(D):
            ky = f32(f32(r) / f32(D - 1))
            for c in range(D):
                kx = f32(f32(c) / f32(D - 1))
                v = f32(f32(f32(p00 + f32(kx * f32(p01 - p00))) + f32(ky * f32(p10 - p00)))
                        + f32(f32(kx * ky) * f32(f32(f32(p11 + p00) - p01) - p10)))
                v = min(max(v, mn), mx)
                decoded[D * i + r, D * j + c] = int(v)
covered_w, covered_h = cc * D, cr * D
decoded[:covered_h, covered_w:] = decoded[:covered_h, covered_w - 1:covered_w]
decoded[covered_h:, :] = decoded[covered_h - 1, :]

kernel = np.array([0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 1, 2, 3, 3, 3, 2, 1, 0, 1, 2, 3, 6, 7, 6, 3, 2, 1,
                   1, 3, 6, 9, 11, 9, 6, 3, 1, 1, 3, 7, 11, 12, 11, 7, 3, 1, 1, 3, 6, 9, 11, 9, 6, 3, 1,
                   1, 2, 3, 6, 7, 6, 3, 2, 1, 0, 1, 2, 3, 3, 3, 2, 1, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0],
                  np.int64).reshape(9, 9)
smoothed = decoded.copy()
for y in range(4, H - 4):
    for x in range(4, W - 4):
        smoothed[y, x] = (kernel * decoded[y - 4:y + 5, x - 4:x + 5]).sum() // kernel.sum()

out.append(f"constexpr int kDecodeWidth = {W};\nconstexpr int kDecodeHeight = {H};\n")
out.append(c_array("kDecodeData", data, "uint8_t"))
out.append(c_array("kDecodeBeforeSmoothing", decoded))
out.append(c_array("kDecoded", smoothed))

# --- subsampled encode: 20 x 12, cell 8 -------------------------------------
enc_flat = (2000 + 40 * np.add.outer(np.arange(H), np.arange(W)) + rng.integers(0, 300, size=(H, W))).astype(np.int64)
enc_flat[5, 7] = 4000     # a bright defect the closing and the mean spread out


def disk(r):
    return [(dy, dx) for dy in range(-r, r + 1) for dx in range(-r, r + 1) if dy * dy + dx * dx <= r * (r + 1)]


def disk_filter(img, r, how):
    p = np.pad(img, r, mode="edge")
    stack = np.stack([p[r + dy:r + dy + img.shape[0], r + dx:r + dx + img.shape[1]] for dy, dx in disk(r)])
    if how == "min":
        return stack.min(axis=0)
    if how == "max":
        return stack.max(axis=0)
    scale = 1.0 / len(disk(r))
    return (stack.sum(axis=0).astype(np.float64) * scale).astype(np.int64)


sm = disk_filter(disk_filter(disk_filter(enc_flat, 1, "max"), 1, "min"), 5, "mean")
lo, hi = int(sm.min()), int(sm.max())


def enc(v):
    return (int(v) - lo) * 255 // (hi - lo)


encoded = [hi & 255, hi >> 8, lo & 255, lo >> 8]
for y in [D * k for k in range(H // D)] + [H - 1]:
    encoded += [enc(sm[y, D * j]) for j in range(W // D)] + [enc(sm[y, W - 1])]
out.append(c_array("kEncodeFlat", enc_flat))
out.append(c_array("kEncodeSmoothed", sm))
out.append(c_array("kEncoded", encoded, "uint8_t"))

# --- zoom blend: 6 x 4 -------------------------------------------------------
W, H = 6, 4
lower = rng.integers(500, 4096, size=(H, W)).astype(np.int64)
upper = rng.integers(500, 4096, size=(H, W)).astype(np.int64)


def blend(zoom):
    step = 10.0 * np.floor(zoom / 10.0)
    w = (zoom - step) / 10.0
    return ((1.0 - w) * lower.astype(np.float64) + w * upper.astype(np.float64)).astype(np.int64)


out.append(f"constexpr int kBlendWidth = {W};\nconstexpr int kBlendHeight = {H};\n")
out.append(c_array("kBlendLower", lower))
out.append(c_array("kBlendUpper", upper))
out.append(c_array("kBlendZoom41", blend(41.0)))
out.append(c_array("kBlendZoom45", blend(45.0)))
out.append(c_array("kBlendZoom53_7", blend(53.7)))

# --- binning: 7 x 5 ----------------------------------------------------------
W, H = 7, 5
bin_flat = rng.integers(0, 65536, size=(H, W)).astype(np.int64)


def binned(g):
    h, w = H // g, W // g
    return bin_flat[:h * g, :w * g].reshape(h, g, w, g).sum(axis=(1, 3)) // (g * g)


out.append(f"constexpr int kBinWidth = {W};\nconstexpr int kBinHeight = {H};\n")
out.append(c_array("kBinFlat", bin_flat))
out.append(c_array("kBinned2", binned(2)))
out.append(c_array("kBinned3", binned(3)))

out.append("} // namespace tables\n")
print("\n".join(out), end="")
