#!/usr/bin/python3
"""The sweep cases: each input, one at a time, over its whole range on a fine
grid, through the typical case, the three gear-position presets, and the
corner of the thinnest slab on soft ground with the weakest joints, where the
stresses peak. Prints one line "case base input x y k t ltex ltey" per case."""

BASES = [("Typical", [40, 50, 300, 15, 50, 50]), ("Edge", [0, 115, 300, 15, 50, 50]),
         ("Center", [85, 115, 300, 15, 50, 50]), ("Corner", [0, 0, 300, 15, 50, 50]),
         ("Corner-thin-soft", [0, 0, 100, 12, 25, 25])]
# name, low, high, step: 1 in. in the gear position (the kinks near the
# joints are a few inches wide), 10 psi/in., 0.25 in. of thickness, 1 % of LTE.
GRID = [("x", 0, 85, 1), ("y", 0, 115, 1), ("k", 50, 500, 10), ("t", 12, 24, 0.25),
        ("ltex", 25, 90, 1), ("ltey", 25, 90, 1)]


def main():
    n = 0
    for name, base in BASES:
        for i, (key, lo, hi, step) in enumerate(GRID):
            count = round((hi - lo) / step)
            for s in range(count + 1):
                v = list(base)
                v[i] = round(lo + s * step, 6)
                print(n, name, key, *(f"{u:g}" for u in v))
                n += 1


if __name__ == "__main__":
    main()
