# Draws the compact tray imager's pictures for its wizards: the instrument, and
# the instrument with each tray sliding into its drawer.
import os, zlib, struct
here = os.path.dirname(os.path.abspath(__file__))
def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(sum((px(x, y) for x in range(w)), ())) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                           + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
glass = {'UV': (120, 60, 200), 'White': (235, 235, 228), 'Blue': (40, 110, 220), 'NM': (150, 70, 170)}
def instrument(w, h, tray=None, mac=False):
    body = (208, 210, 214) if not mac else (225, 227, 232)
    def px(x, y):
        # the housing: a rounded box on the upper two thirds
        top, bottom, left, right = h // 10, h * 7 // 10, w // 8, w * 7 // 8
        if left <= x < right and top <= y < bottom:
            if y < top + 3 or x < left + 3 or x >= right - 3:
                return (120, 122, 128, 255)
            # the drawer slot and the status light
            if bottom - h // 6 <= y < bottom - h // 6 + 6 and left + w // 10 <= x < right - w // 10:
                return (40, 40, 45, 255)
            if (x - (right - w // 12)) ** 2 + (y - (top + h // 10)) ** 2 < 25:
                return (40, 200, 60, 255)
            return body + (255,)
        # the tray coming out of the slot, in perspective
        if tray and bottom - h // 6 + 6 <= y < bottom + h // 5:
            depth = (y - (bottom - h // 6)) / (h // 5 + h // 6)
            inset = int((1 - depth) * w // 10) + w // 6
            if left + inset <= x < right - inset:
                edge = x < left + inset + 4 or x >= right - inset - 4
                return (90, 90, 95, 255) if edge else tuple(int(c * (0.8 + 0.2 * depth)) for c in glass[tray]) + (255,)
        return (0, 0, 0, 0)
    return px
png(os.path.join(here, 'Pendrel.png'), 200, 160, instrument(200, 160))
png(os.path.join(here, 'PendrelMac.png'), 200, 160, instrument(200, 160, mac=True))
for name in glass:
    png(os.path.join(here, f'Insert{name}Tray.png'), 200, 160, instrument(200, 160, tray=name))
