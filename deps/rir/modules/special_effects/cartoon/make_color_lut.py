#!/usr/bin/python3
"""Writes the cartoon look's colour table (src/cartoon_color_lut.inc).

The table has 16 x 16 x 16 cells; cell (i0, i1, i2) holds the three bytes a
pixel whose upper four bits of bytes 0, 1, 2 (B, G, R) are i0, i1, i2 turns
into. The look is a cool grade: black becomes a dark purple, greys blues of
rising lightness, white a pale blue-white; saturated blue, green and red keep
roughly their hue.

A cell's colour is the grade of its grey level g (the mean of the cell's
coordinates, a monotone cubic through the grey anchors) plus a chroma term
linear in the cell's distance from the grey axis, fitted so that the three
primary corners land on their anchors, plus a saturation term. Values are
clamped to each byte's range. The output is three text tables (byte 0, 1, 2
of every entry, entry 256 i0 + 16 i1 + i2), each integer followed by a tab.

Run with no arguments, it prints the file to standard output.
"""
import sys

# Grey anchors: cell (i, i, i) -> (byte 0, byte 1, byte 2).
GREY = [(0, (40, 22, 75)), (4, (147, 101, 87)), (8, (230, 184, 142)), (12, (248, 234, 211)), (15, (251, 239, 214))]
# Primary corners.
PRIMARY = {(15, 0, 0): (252, 48, 61), (0, 15, 0): (155, 231, 183), (0, 0, 15): (63, 32, 254)}
RANGES = [(7, 255), (0, 239), (19, 255)]
DARK_BOOST = (2.5, 1.5, 6.0)


def pchip(xs, ys):
    """A monotone cubic through (xs, ys) (Fritsch and Carlson)."""
    n = len(xs)
    h = [xs[i + 1] - xs[i] for i in range(n - 1)]
    delta = [(ys[i + 1] - ys[i]) / h[i] for i in range(n - 1)]
    m = [0.0] * n
    m[0], m[-1] = delta[0], delta[-1]
    for i in range(1, n - 1):
        if delta[i - 1] * delta[i] <= 0:
            m[i] = 0.0
        else:
            w1, w2 = 2 * h[i] + h[i - 1], h[i] + 2 * h[i - 1]
            m[i] = (w1 + w2) / (w1 / delta[i - 1] + w2 / delta[i])

    def f(x):
        i = 0
        while i < n - 2 and x > xs[i + 1]:
            i += 1
        t = (x - xs[i]) / h[i]
        h00, h10 = 2 * t ** 3 - 3 * t ** 2 + 1, t ** 3 - 2 * t ** 2 + t
        h01, h11 = -2 * t ** 3 + 3 * t ** 2, t ** 3 - t ** 2
        return h00 * ys[i] + h10 * h[i] * m[i] + h01 * ys[i + 1] + h11 * h[i] * m[i + 1]

    return f


def table():
    xs = [i / 15 for i, _ in GREY]
    curves = [pchip(xs, [float(c[n]) for _, c in GREY]) for n in range(3)]

    def grey(g):
        return [curves[n](g) for n in range(3)]

    # Residuals of the primaries against the grey at their level (1/3), their
    # mean (the saturation term) and the chroma matrix A = sum_k e_k d_k^T:
    # since the three d_k sum to 0 and d_j . d_k is 2/3 or -1/3, A d_j = e_j.
    corners = list(PRIMARY.items())
    residual = [[PRIMARY[c][n] - grey(1 / 3)[n] for n in range(3)] for c, _ in corners]
    mean = [sum(r[n] for r in residual) / 3 for n in range(3)]
    e = [[r[n] - mean[n] for n in range(3)] for r in residual]
    d = [[c[m] / 15 - 1 / 3 for m in range(3)] for c, _ in corners]
    A = [[sum(e[k][n] * d[k][m] for k in range(3)) for m in range(3)] for n in range(3)]

    entries = []
    for i0 in range(16):
        for i1 in range(16):
            for i2 in range(16):
                t = [i0 / 15, i1 / 15, i2 / 15]
                g = sum(t) / 3
                dev = [t[m] - g for m in range(3)]
                sat = max(dev) - min(dev)
                base = grey(g)
                # Dark colourful cells are graded more strongly (none of the
                # anchors is one: greys have no chroma, the primaries sit at
                # g = 1/3), down to each byte's floor.
                dark = max(0.0, 1 / 3 - g) * 3
                out = []
                for n in range(3):
                    chroma = sum(A[n][m] * dev[m] for m in range(3)) + mean[n] * sat
                    v = base[n] + (1 + DARK_BOOST[n] * dark) * chroma
                    lo, hi = RANGES[n]
                    out.append(min(hi, max(lo, int(round(v)))))
                entries.append(out)
    return entries


def render(entries):
    lines = ["// The cartoon look's colour table: three texts of 4096 integers (byte 0, 1",
             "// and 2 of entry 256 i0 + 16 i1 + i2), each followed by a tab.",
             "// Written by make_color_lut.py beside this folder; do not edit.", ""]
    for n in range(3):
        lines.append(f"static const char kColorLutText{n}[] =")
        values = [f"{entry[n]}\\t" for entry in entries]
        for row in range(0, 4096, 32):
            lines.append('    "' + "".join(values[row:row + 32]) + '"')
        lines[-1] += ";"
        lines.append("")
    return "\n".join(lines)


if __name__ == "__main__":
    sys.stdout.write(render(table()))
