# Draws the tray pictures of the compact tray imager (medium and large).
import os, zlib, struct
here = os.path.dirname(os.path.abspath(__file__))
def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(sum((px(x, y) for x in range(w)), ())) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                           + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
colors = {'UV': (120, 60, 200), 'White': (235, 235, 228), 'Blue': (40, 110, 220), 'NM': (150, 70, 170)}
for name, glass in colors.items():
    for size, (w, h) in (('Medium', (120, 80)), ('Large', (240, 160))):
        m = w // 12; r = w // 16
        def px(x, y):
            # rounded tray body
            cx = min(max(x, r), w - 1 - r); cy = min(max(y, r), h - 1 - r)
            if (x - cx) ** 2 + (y - cy) ** 2 > r * r:
                return (0, 0, 0, 0)
            if m <= x < w - m and m <= y < h - m:
                # the glass, with a faint lane pattern on the Nimbra tray
                if name == 'NM' and ((x - m) // (w // 10)) % 2 == 1 and y < h // 2:
                    return (230, 140, 60, 255)
                shade = 1.0 - 0.25 * (y - m) / (h - 2 * m)
                return tuple(int(c * shade) for c in glass) + (255,)
            edge = 70 if (x < 2 or y < 2 or x > w - 3 or y > h - 3) else 105
            return (edge, edge, edge + 5, 255)
        png(os.path.join(here, f'{name}Tray{size}.png'), w, h, px)
