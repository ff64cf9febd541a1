#!/usr/bin/python3
# Writes the AI raw test files (the camera DNG of scripts/fixtures): a
# two-lens camera DNG of a size the wide denoise variant takes (lens type
# 34), its variants the pipeline must refuse or fail on, and the colour
# tables (identity, and one that is not a table).
# Usage: make_airaw_fixtures.py OUT_DIR
import os, pathlib, struct, sys
import numpy as np

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[5] / 'scripts' / 'fixtures'))
from camera_dng import write_camera_dng  # noqa: E402

out = sys.argv[1]
os.makedirs(out, exist_ok=True)

W, H = 2048, 256          # wide variant: planes 1024 high once transposed
BLACK, WHITE = 256, 4095
# Version 0 two-lens text: radius, centre x, centre y, yaw, pitch, roll per
# lens, then the lens image size and the lens code (lens type 34).
OFFSET = '2_120.000_512.000_128.000_0.000_0.000_0.000_120.000_1536.000_128.000_180.000_0.000_0.000_%d_%d_34' % (W, H)
PATTERNS = {0: [1, 0, 2, 1], 1: [0, 1, 1, 2], 2: [2, 1, 1, 0], 3: [1, 2, 0, 1]}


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


def make(name, pattern=PATTERNS[1], iso=400, exposure=0.01, fnum=2.0, offset=OFFSET, bits=16, orientation=1,
         marks=False):
    raw = scene()
    if marks:
        # A bright block in the upper half of the left lens and a dark one in
        # the lower half of the right lens: no turn or mirror maps the
        # picture onto itself.
        raw[70:120, 430:560] = 3800
        raw[140:200, 1480:1600] = BLACK + 40
    shift = 0 if bits == 16 else 4
    if bits == 8:
        raw = (raw >> shift).astype(np.uint8)
    comment = offset + ' camera' if offset else None
    write_camera_dng(os.path.join(out, name + '.dng'), raw, BLACK >> shift, WHITE >> shift,
                     pattern=pattern, iso=iso, exposure=exposure, fnumber=fnum, comment=comment,
                     orientation=orientation)


make('airaw')
make('iso0', iso=0)
make('no_offset', offset=None)
make('no_exposure', exposure=0.0)
make('odd_cfa', pattern=[0, 0, 1, 2])
make('eight_bit', bits=8)
for value in range(1, 9):
    make('oriented_%d' % value, orientation=value, marks=True)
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
