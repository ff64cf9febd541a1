#!/usr/bin/python3
# Writes the AI raw test files with tifffile (an independent TIFF writer): a
# two-lens camera DNG of a size the wide denoise variant takes (lens type
# 34), its variants the pipeline must refuse or fail on, and the colour
# tables (identity, and one that is not a table).
# Usage: make_airaw_fixtures.py OUT_DIR
import os, struct, sys
import numpy as np
import tifffile

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

W, H = 2048, 256          # wide variant: planes 1024 high once transposed
BLACK, WHITE = 256, 4095
# Version 0 two-lens text: radius, centre x, centre y, yaw, pitch, roll per
# lens, then the lens image size and the lens code (lens type 34).
OFFSET = '2_120.000_512.000_128.000_0.000_0.000_0.000_120.000_1536.000_128.000_180.000_0.000_0.000_%d_%d_34' % (W, H)
PATTERNS = {0: [1, 0, 2, 1], 1: [0, 1, 1, 2], 2: [2, 1, 1, 0], 3: [1, 2, 0, 1]}


def append_exif(path, exif):
    data = bytearray(open(path, 'rb').read())
    ifd0 = struct.unpack('<I', data[4:8])[0]
    n = struct.unpack('<H', data[ifd0:ifd0 + 2])[0]
    at = next(ifd0 + 2 + 12 * k + 8 for k in range(n)
              if struct.unpack('<H', data[ifd0 + 2 + 12 * k:ifd0 + 4 + 12 * k])[0] == 34665)
    if len(data) % 2:
        data += b'\0'
    start = len(data)
    ifd = struct.pack('<H', len(exif))
    extra = bytearray()
    extra_at = start + 2 + 12 * len(exif) + 4
    for tag, typ, count, value in sorted(exif):
        if len(value) <= 4:
            ifd += struct.pack('<HHI', tag, typ, count) + value.ljust(4, b'\0')
        else:
            ifd += struct.pack('<HHII', tag, typ, count, extra_at + len(extra))
            extra += value
            if len(extra) % 2:
                extra += b'\0'
    ifd += struct.pack('<I', 0)
    data += ifd + extra
    data[at:at + 4] = struct.pack('<I', start)
    open(path, 'wb').write(bytes(data))


def scene():
    # A smooth colour scene with mild noise and a few hot pixels.
    y, x = np.mgrid[0:H, 0:W].astype(np.float64)
    base = 600 + 2400 * (0.5 + 0.5 * np.sin(x / 97.0) * np.cos(y / 41.0))
    cell = ((y.astype(int) & 1) * 2 + (x.astype(int) & 1))
    base *= np.choose(cell, [0.9, 1.0, 1.0, 0.7])
    rng = np.random.default_rng(166)
    raw = np.clip(base + rng.normal(0, 25, base.shape), BLACK, WHITE).astype(np.uint16)
    raw[100, 300] = WHITE
    raw[37, 1201] = WHITE
    return raw


def make(name, pattern=PATTERNS[1], iso=400, exposure=0.01, fnum=2.0, offset=OFFSET, bits=16):
    raw = scene()
    shift = 0 if bits == 16 else 4
    if bits == 8:
        raw = (raw >> shift).astype(np.uint8)
    tags = [(50706, 'B', 4, (1, 4, 0, 0), True), (50707, 'B', 4, (1, 1, 0, 0), True),
            (50708, 's', 0, 'Corvana Test Camera', True), (274, 'H', 1, 1, True),
            (50728, '2I', 3, (5000, 10000, 10000, 10000, 7500, 10000), True), (34665, 'I', 1, 0, True),
            (50721, '2i', 9, [v for m in (0.9, -0.2, -0.05, -0.4, 1.3, 0.1, -0.1, 0.25, 0.6)
                              for v in (int(round(m * 10000)), 10000)], True),
            (50778, 'H', 1, 21, True),
            (33421, 'H', 2, (2, 2), True), (33422, 'B', 4, tuple(pattern), True),
            (50710, 'B', 3, (0, 1, 2), True), (50713, 'H', 2, (1, 1), True),
            (50714, "2I", 1, (BLACK >> shift, 1), True), (50717, "H", 1, WHITE >> shift, True),
            (50829, 'I', 4, (0, 0, H, W), True)]
    path = os.path.join(out, name + '.dng')
    with tifffile.TiffWriter(path, byteorder='<') as t:
        t.write(raw, photometric='cfa', subfiletype=0, extratags=tags)
    exif = [(34855, 3, 1, struct.pack('<H', iso)),
            (33434, 5, 1, struct.pack('<II', int(exposure * 100000), 100000)),
            (33437, 5, 1, struct.pack('<II', int(fnum * 100), 100))]
    if offset:
        comment = b'ASCII\0\0\0' + offset.encode() + b' camera'
        exif.append((37510, 7, len(comment), comment))
    append_exif(path, exif)


make('airaw')
make('iso0', iso=0)
make('no_offset', offset=None)
make('no_exposure', exposure=0.0)
make('odd_cfa', pattern=[0, 0, 1, 2])
make('eight_bit', bits=8)
open(os.path.join(out, 'not_a_dng.dng'), 'wb').write(b'II*\0' + b'\0' * 60)

# Identity colour table of 33 points (step 8).
step = 8
n = (256 - 2 + step) // step + 1
g = np.minimum(np.arange(n) * step, 255).astype(np.uint8)
table = np.empty((n, n, n, 3), np.uint8)
table[..., 0] = g[:, None, None]
table[..., 1] = g[None, :, None]
table[..., 2] = g[None, None, :]
with open(os.path.join(out, 'identity.ilut'), 'wb') as f:
    f.write(struct.pack('<iii', 16, 256, step) + table.tobytes())
with open(os.path.join(out, 'bad.ilut'), 'wb') as f:
    f.write(struct.pack('<iii', 16, 256, 0))
