#!/usr/bin/python3
"""Independent TIFF reader and writer for the TIFF tests (Python's tifffile).

  tiff_crosscheck.py dump FILE     prints the first page's tags, shape, dtype,
                                   byte order and every stride-th pixel value
                                   (all of them for small images) as JSON
  tiff_crosscheck.py make FOLDER   writes TIFF files of several layouts with,
                                   beside each, NAME.expected: the 16-bit grey
                                   values the program's reader must give
                                   (little-endian), and prints their names
"""
import json
import os
import sys

import numpy
import tifffile


def dump(path):
    with tifffile.TiffFile(path) as tif:
        page = tif.pages[0]
        tags = {}
        for tag in page.tags.values():
            value = tag.value
            if isinstance(value, bytes):
                value = value.decode("latin-1")
            elif isinstance(value, tuple) and len(value) > 8:
                value = {"count": len(value), "first": list(value[:4]), "last": value[-1]}
            elif isinstance(value, numpy.ndarray):
                value = {"count": int(value.size), "first": value[:4].tolist(), "last": int(value[-1])}
            elif hasattr(value, "value"):  # enums
                value = int(value.value)
            elif isinstance(value, tuple):
                value = list(value)
            tags[str(tag.code)] = value
        data = page.asarray()
        flat = data.astype(numpy.uint32).ravel()
        stride = max(1, flat.size // 4096)
        print(json.dumps({
            "tags": tags,
            "shape": list(data.shape),
            "dtype": str(data.dtype),
            "byteorder": tif.byteorder,
            "pages": len(tif.pages),
            "stride": stride,
            "pixels": flat[::stride].tolist(),
        }))


def grey_from_rgb(rgb):
    r, g, b = (rgb[..., i].astype(numpy.float64) for i in range(3))
    return numpy.trunc(0.33 * r + 0.45 * g + 0.22 * b).astype(numpy.int64)


def make(folder):
    rng = numpy.random.default_rng(20)
    made = []

    def save(name, data, expected, **kwargs):
        path = os.path.join(folder, name + ".tif")
        tifffile.imwrite(path, data, **kwargs)
        numpy.asarray(expected, dtype="<u2").tofile(os.path.join(folder, name + ".expected"))
        made.append(name)

    grey8 = rng.integers(0, 256, size=(37, 53), dtype=numpy.uint8)
    save("grey8", grey8, grey8, photometric="minisblack")
    save("grey8_strips", grey8, grey8, photometric="minisblack", rowsperstrip=5)

    grey16 = rng.integers(0, 65536, size=(41, 29), dtype=numpy.uint16)
    save("grey16_le", grey16, grey16, photometric="minisblack", byteorder="<")
    save("grey16_be", grey16, grey16, photometric="minisblack", byteorder=">", rowsperstrip=3)
    # Zero is white: the values stay as they are.
    save("grey16_white", grey16, grey16, photometric="miniswhite", byteorder="<")

    rgb = rng.integers(0, 256, size=(23, 31, 3), dtype=numpy.uint8)
    save("rgb", rgb, 255 - grey_from_rgb(rgb), photometric="rgb", planarconfig="contig")

    index = rng.integers(0, 256, size=(19, 27), dtype=numpy.uint8)
    colormap = rng.integers(0, 65536, size=(3, 256), dtype=numpy.uint16)
    grey = numpy.floor(0.33 * colormap[0].astype(numpy.float64) + 0.45 * colormap[1] + 0.22 * colormap[2] + 0.5).astype(numpy.int64)
    table = grey & 0xFF if grey.max() < 256 else (grey >> 8) & 0xFF
    save("palette", index, 255 - table[index], photometric="palette", colormap=colormap)

    for name in made:
        print(name)


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("dump", "make"):
        sys.exit(__doc__)
    (dump if sys.argv[1] == "dump" else make)(sys.argv[2])
