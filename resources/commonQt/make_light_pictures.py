# Draws the light-source pictures of the hood imaging page (156 x 60) and the
# plus and minus icons of the camera zoom (16 x 16).
import os, zlib, struct
here = os.path.dirname(os.path.abspath(__file__))
def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(sum((px(x, y) for x in range(w)), ())) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                           + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
# screen colour, whether a lamp row glows under it (transilluminator)
pictures = {'WhiteLightTrans': ((245, 245, 238), True), 'WhiteLightConversion': ((236, 236, 230), False),
            'QuendaBlue': ((60, 120, 225), False)}
W, H = 156, 60
for name, (glass, lamps) in pictures.items():
    def px(x, y):
        # a flat box seen from the front: the screen on top, the body below
        if 6 <= x < W - 6 and 8 <= y < 30:
            shade = 1.0 - 0.2 * (y - 8) / 22
            return tuple(int(c * shade) for c in glass) + (255,)
        if 2 <= x < W - 2 and 30 <= y < H - 4:
            if lamps and 36 <= y < 42 and (x // 12) % 2 == 0:
                return (255, 250, 200, 255)
            edge = 70 if (x < 4 or x > W - 5 or y > H - 7) else 110
            return (edge, edge, edge + 6, 255)
        return (0, 0, 0, 0)
    png(os.path.join(here, f'{name}.png'), W, H, px)
for name, vertical in (('PlusIcon', True), ('MinusIcon', False)):
    def px(x, y):
        bar = 6 <= y < 10 and 2 <= x < 14
        if vertical:
            bar = bar or (6 <= x < 10 and 2 <= y < 14)
        return (30, 30, 30, 255) if bar else (0, 0, 0, 0)
    png(os.path.join(here, f'{name}.png'), 16, 16, px)
