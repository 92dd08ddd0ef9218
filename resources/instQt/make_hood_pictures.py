# Draws the pictures of the hood calibration pages and the accessory tips.
import os, zlib, struct
here = os.path.dirname(os.path.abspath(__file__))
def png(path, w, h, px):
    raw = b''.join(b'\x00' + bytes(sum((px(x, y) for x in range(w)), ())) for y in range(h))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
                           + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
CLEAR = (0, 0, 0, 0)
def box(x, y, x0, y0, x1, y1): return x0 <= x < x1 and y0 <= y < y1
def frame(x, y, x0, y0, x1, y1, t=2): return box(x, y, x0, y0, x1, y1) and not box(x, y, x0 + t, y0 + t, x1 - t, y1 - t)

# The hood: a grey cabinet with a dark door window and a camera on top.
def hood(x, y):
    if box(x, y, 60, 20, 100, 50): return (60, 60, 66, 255)
    if frame(x, y, 20, 50, 140, 290, 3): return (70, 70, 78, 255)
    if box(x, y, 38, 80, 122, 200): return (35, 38, 52, 255)
    if box(x, y, 20, 50, 140, 290): return (205, 207, 212, 255)
    return CLEAR
png(os.path.join(here, 'Ombrion.png'), 160, 300, hood)

W, H = 200, 130
SCALE = 0.6
def small(px):
    return lambda x, y: px(int(x / SCALE), int(y / SCALE))
def spng(name, px): png(os.path.join(here, name), int(W * SCALE), int(H * SCALE), small(px))
def plate(color, border=(70, 70, 70)):
    def px(x, y):
        if frame(x, y, 30, 25, 170, 105): return border + (255,)
        if box(x, y, 30, 25, 170, 105): return color + (255,)
        return CLEAR
    return px
spng('WhiteLightConversion.png', plate((238, 238, 232)))
spng('OrangeFlat.png', plate((240, 140, 40)))
spng('QuendaBlue.png', plate((40, 100, 215)))
def trans(x, y):
    if frame(x, y, 20, 30, 180, 110): return (60, 60, 60, 255)
    if box(x, y, 35, 40, 165, 100): return (250, 250, 240, 255)
    if box(x, y, 20, 30, 180, 110): return (120, 120, 125, 255)
    return CLEAR
spng('WhiteLightTrans.png', trans)
# The focus target: a black and white chequer board.
def target(x, y):
    if frame(x, y, 40, 5, 160, 125): return (40, 40, 40, 255)
    if box(x, y, 40, 5, 160, 125): return (20, 20, 20, 255) if ((x - 40) // 15 + (y - 5) // 15) % 2 else (250, 250, 250, 255)
    return CLEAR
spng('LensFocusTarget.png', target)
# The lens flat disc: a milky round disc in a slider frame.
def disc(x, y):
    d = (x - 100) ** 2 + (y - 65) ** 2
    if d <= 45 ** 2: return (245, 245, 245, 255) if d <= 42 ** 2 else (90, 90, 90, 255)
    if frame(x, y, 20, 10, 180, 120, 3): return (60, 60, 60, 255)
    if box(x, y, 20, 10, 180, 120): return (170, 172, 178, 255)
    return CLEAR
spng('WhiteLensFlat.png', disc)
