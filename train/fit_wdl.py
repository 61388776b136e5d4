#!/usr/bin/env python3
"""Fits the engine's win/draw/loss model (UCI_ShowWDL) to its own games.

    train/fit_wdl.py [--max-lines N] [--min-count N] FILE...

Each FILE holds one position a line, as torvik_datagen writes them:
`FEN | score | result`, the score in centipawns and the result (1.0, 0.5, 0.0),
both from white's side.

The model: with x the score and m the material on the board (pawn 1, knight and
bishop 3, rook 5, queen 9, both sides, within 17 and 78, taken as m / 58),

    win  = 1 / (1 + exp((a(m) - x) / b(m)))
    loss = 1 / (1 + exp((a(m) + x) / b(m)))
    draw = 1 - win - loss

where a and b are cubic polynomials of m / 58: a is the score that wins half
the games, b how fast the chance grows around it. The positions are binned by
material and score; for each material a and b are fitted by maximum likelihood,
the two cubics are fitted to those by least squares weighted by the positions,
and all eight coefficients are then refined together by gradient descent on the
likelihood of every bin. It prints the coefficients as src/session/wdl.cpp
takes them, and the model's fit (log-likelihood per position, and the predicted
and seen shares of wins, draws and losses by score).

Python 3 alone, no packages.
"""
import argparse
import math
import sys

MATERIAL_MIN, MATERIAL_MAX, MATERIAL_SCALE = 17, 78, 58.0
SCORE_LIMIT = 1000  # centipawns; positions scored beyond it are left out
SCORE_BIN = 5
VALUES = {"p": 1, "n": 3, "b": 3, "r": 5, "q": 9}


def material(fen_board):
    m = sum(VALUES.get(ch.lower(), 0) for ch in fen_board)
    return min(max(m, MATERIAL_MIN), MATERIAL_MAX)


def read_bins(paths, max_lines):
    """{(material, score bin): [wins, draws, losses]} from white's side."""
    bins = {}
    read = kept = 0
    for path in paths:
        with open(path, errors="replace") as f:
            for line in f:
                if max_lines and read >= max_lines:
                    return bins, read, kept
                parts = line.split("|")
                if len(parts) != 3:
                    continue  # a line still being written, or not a position
                read += 1
                try:
                    score = int(parts[1])
                    result = float(parts[2])
                except ValueError:
                    continue
                if abs(score) > SCORE_LIMIT or result not in (0.0, 0.5, 1.0):
                    continue
                key = (material(parts[0].split()[0]), round(score / SCORE_BIN) * SCORE_BIN)
                counts = bins.setdefault(key, [0, 0, 0])
                counts[0 if result == 1.0 else 1 if result == 0.5 else 2] += 1
                kept += 1
    return bins, read, kept


def sigmoid(t):
    if t >= 0:
        return 1.0 / (1.0 + math.exp(-t))
    e = math.exp(t)
    return e / (1.0 + e)


def probabilities(a, b, x):
    w = sigmoid((x - a) / b)
    l = sigmoid((-x - a) / b)
    return w, max(1.0 - w - l, 1e-12), l


def bin_gradient(a, b, x, counts):
    """Log-likelihood of one bin and its derivatives by a and b."""
    wins, draws, losses = counts
    u, v = (x - a) / b, (-x - a) / b
    w, l = sigmoid(u), sigmoid(v)
    d = max(1.0 - w - l, 1e-12)
    # d(sigma(t))/dt = sigma (1 - sigma); du/da = -1/b, dv/da = -1/b; du/db = -u/b, dv/db = -v/b.
    dw, dl = w * (1 - w), l * (1 - l)
    ll = wins * math.log(max(w, 1e-12)) + draws * math.log(d) + losses * math.log(max(l, 1e-12))
    g_u = wins * (1 - w) - draws * dw / d  # d ll / du
    g_v = losses * (1 - l) - draws * dl / d  # d ll / dv
    return ll, (g_u + g_v) * (-1 / b), (g_u * -u + g_v * -v) / b


def polynomial(coeffs, t):
    return ((coeffs[0] * t + coeffs[1]) * t + coeffs[2]) * t + coeffs[3]


def fit_one(rows, a=100.0, b=60.0, steps=3000, rate=0.05):
    """a, b of one material by gradient ascent (Adam) on the likelihood."""
    total = sum(sum(c) for _, c in rows)
    params, m1, m2 = [a, b], [0.0, 0.0], [0.0, 0.0]
    for step in range(1, steps + 1):
        ga = gb = 0.0
        for x, counts in rows:
            _, da, db = bin_gradient(params[0], params[1], x, counts)
            ga += da
            gb += db
        for i, g in enumerate((ga / total, gb / total)):
            m1[i] = 0.9 * m1[i] + 0.1 * g
            m2[i] = 0.999 * m2[i] + 0.001 * g * g
            params[i] += rate * 10 * (m1[i] / (1 - 0.9**step)) / (math.sqrt(m2[i] / (1 - 0.999**step)) + 1e-9)
        params[0] = max(params[0], 1.0)
        params[1] = max(params[1], 5.0)
    return params


def solve(matrix, rhs):
    n = len(rhs)
    m = [row[:] + [rhs[i]] for i, row in enumerate(matrix)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(m[r][c]))
        m[c], m[p] = m[p], m[c]
        for r in range(n):
            if r != c:
                f = m[r][c] / m[c][c]
                m[r] = [x - f * y for x, y in zip(m[r], m[c])]
    return [m[i][n] / m[i][i] for i in range(n)]


def fit_cubic(points):
    """Weighted least squares of (t, value, weight): coefficients, t^3 first."""
    powers = lambda t: [t**3, t**2, t, 1.0]
    ata = [[0.0] * 4 for _ in range(4)]
    aty = [0.0] * 4
    for t, y, w in points:
        p = powers(t)
        for i in range(4):
            aty[i] += w * p[i] * y
            for j in range(4):
                ata[i][j] += w * p[i] * p[j]
    return solve(ata, aty)


def log_likelihood(bins, ca, cb):
    total = 0.0
    for (m, x), counts in bins.items():
        t = m / MATERIAL_SCALE
        w, d, l = probabilities(polynomial(ca, t), polynomial(cb, t), x)
        total += counts[0] * math.log(max(w, 1e-12)) + counts[1] * math.log(d) + counts[2] * math.log(max(l, 1e-12))
    return total


def refine(bins, ca, cb, steps, rate=0.02):
    """All eight coefficients together by gradient ascent (Adam)."""
    params = ca + cb
    total = sum(sum(c) for c in bins.values())
    m1, m2 = [0.0] * 8, [0.0] * 8
    for step in range(1, steps + 1):
        grad = [0.0] * 8
        for (m, x), counts in bins.items():
            t = m / MATERIAL_SCALE
            a, b = polynomial(params[:4], t), polynomial(params[4:], t)
            if a < 1.0 or b < 5.0:
                continue
            _, da, db = bin_gradient(a, b, x, counts)
            powers = (t**3, t**2, t, 1.0)
            for i in range(4):
                grad[i] += da * powers[i]
                grad[4 + i] += db * powers[i]
        for i in range(8):
            g = grad[i] / total
            m1[i] = 0.9 * m1[i] + 0.1 * g
            m2[i] = 0.999 * m2[i] + 0.001 * g * g
            params[i] += rate * (m1[i] / (1 - 0.9**step)) / (math.sqrt(m2[i] / (1 - 0.999**step)) + 1e-9)
    return params[:4], params[4:]


def report(bins, ca, cb):
    """Seen and predicted shares of wins, draws and losses by score."""
    rows = {}
    for (m, x), counts in bins.items():
        t = m / MATERIAL_SCALE
        w, d, l = probabilities(polynomial(ca, t), polynomial(cb, t), x)
        n = sum(counts)
        key = max(-400, min(400, int(round(x / 100.0)) * 100))
        r = rows.setdefault(key, [0, 0, 0, 0, 0.0, 0.0, 0.0])
        for i in range(3):
            r[i] += counts[i]
        r[3] += n
        r[4] += w * n
        r[5] += d * n
        r[6] += l * n
    print("score   positions   seen W/D/L (%)      model W/D/L (%)", file=sys.stderr)
    for key in sorted(rows):
        w, d, l, n, pw, pd, pl = rows[key]
        print(f"{key:+5d} {n:11d}   {100*w/n:5.1f} {100*d/n:5.1f} {100*l/n:5.1f}"
              f"   {100*pw/n:5.1f} {100*pd/n:5.1f} {100*pl/n:5.1f}", file=sys.stderr)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("files", nargs="+")
    ap.add_argument("--max-lines", type=int, default=4000000, help="positions read at most (0: all)")
    ap.add_argument("--min-count", type=int, default=2000, help="positions a material needs for its own fit")
    ap.add_argument("--refine-steps", type=int, default=300)
    args = ap.parse_args()

    bins, read, kept = read_bins(args.files, args.max_lines)
    print(f"{read} positions read, {kept} within +-{SCORE_LIMIT} cp, {len(bins)} bins", file=sys.stderr)
    by_material = {}
    for (m, x), counts in bins.items():
        by_material.setdefault(m, []).append((x, counts))
    points_a, points_b = [], []
    for m in sorted(by_material):
        rows = by_material[m]
        n = sum(sum(c) for _, c in rows)
        if n < args.min_count:
            continue
        a, b = fit_one(rows, steps=600)
        points_a.append((m / MATERIAL_SCALE, a, n))
        points_b.append((m / MATERIAL_SCALE, b, n))
        print(f"material {m:2d}: {n:8d} positions, a {a:7.1f}, b {b:6.1f}", file=sys.stderr)
    ca, cb = fit_cubic(points_a), fit_cubic(points_b)
    before = log_likelihood(bins, ca, cb) / kept
    ca, cb = refine(bins, ca, cb, args.refine_steps)
    after = log_likelihood(bins, ca, cb) / kept
    print(f"log-likelihood per position: {before:.5f} by the cubics, {after:.5f} refined", file=sys.stderr)
    report(bins, ca, cb)
    fmt = lambda c: ", ".join(f"{v:.3f}" for v in c)
    print(f"a: {fmt(ca)}")
    print(f"b: {fmt(cb)}")


if __name__ == "__main__":
    main()
