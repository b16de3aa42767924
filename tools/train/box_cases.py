#!/usr/bin/python3
"""The box's 64 corners and points on its 192 edges, a quarter and three
quarters along (the three-level training grid holds the edges' midpoints).
Prints one line "case kind x y k t ltex ltey" per case."""

LOW = [0, 0, 50, 12, 25, 25]
HIGH = [85, 115, 500, 24, 90, 90]


def main():
    n = 0
    corners = [[LOW[d] if (c >> d) & 1 == 0 else HIGH[d] for d in range(6)] for c in range(64)]
    for c in corners:
        print(n, "corner", *(f"{v:g}" for v in c))
        n += 1
    for free in range(6):
        for c in corners:
            if c[free] != LOW[free]:
                continue
            for f in (0.25, 0.75):
                v = list(c)
                v[free] = LOW[free] + f * (HIGH[free] - LOW[free])
                print(n, "edge", *(f"{u:g}" for u in v))
                n += 1


if __name__ == "__main__":
    main()
