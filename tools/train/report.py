#!/usr/bin/python3
"""Accuracy report of the shipped network, measured through PAVNET.

Reads the trainer's predictions on the test set (pavtrain predict), the
records PAVNET wrote for the same inputs, and the preset cases; writes
docs/accuracy.md, the parity plots, the error-by-input plot and
docs/reported-values.csv (the preset records the shipped-network test
checks).
"""
import argparse
import csv
import os
from decimal import ROUND_HALF_UP, Decimal

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

OUTPUTS = [("sigma_x", "maximum stress in x", "psi"),
           ("sigma_y", "maximum stress in y", "psi"),
           ("deflection", "maximum deflection", "in.")]
INPUTS = [("x", "x-distance, in.", 0, 85), ("y", "y-distance, in.", 0, 115), ("k", "k, psi/in.", 50, 500),
          ("t", "thickness, in.", 12, 24), ("ltex", "LTE x, %", 25, 90), ("ltey", "LTE y, %", 25, 90)]
RECORD_HALF_STEP = 0.0005  # the records carry three decimals
TARGETS = (0.01, 0.03, 0.08)


def read_records(path):
    with open(path, "rb") as f:
        return [line.strip().decode() for line in f.read().split(b"\r\n") if line.strip()]


def stats(errors):
    e = np.sort(np.asarray(errors))
    rank = int(np.ceil(0.95 * len(e)))
    return e.mean(), e[max(rank, 1) - 1], e.max()


def record(text):
    """The record PAVNET writes for a 4-byte real: its exact value to three
    decimals, halves away from zero."""
    q = Decimal(float(np.float32(float(text)))).quantize(Decimal("0.001"), rounding=ROUND_HALF_UP)
    return float(q)


def pct(v):
    return f"{100 * v:.2f}"


def relative_errors(engine, fe, output):
    """Relative error of the engine's records; for the deflection only the
    part beyond the record's own rounding counts."""
    diff = np.abs(engine - fe)
    if output == "deflection":
        diff = np.maximum(diff - RECORD_HALF_STEP, 0.0)
    return diff / fe


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--pred", required=True)
    ap.add_argument("--records", required=True)
    ap.add_argument("--design-count", type=int, required=True)
    ap.add_argument("--presets", required=True, help="name,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection from slabfe solve")
    ap.add_argument("--preset-records", required=True)
    ap.add_argument("--corner-records", required=True)
    ap.add_argument("--runs-info", required=True)
    ap.add_argument("--search", required=True, help="the search table pavtrain fit printed")
    ap.add_argument("--facts", required=True, help="markdown lines on data sets and timing")
    ap.add_argument("--docs", required=True)
    a = ap.parse_args()

    with open(a.pred) as f:
        rows = [r for r in csv.DictReader(f)]
    records = read_records(a.records)
    if len(records) != 3 * (len(rows) + 1):
        raise SystemExit(f"expected {3 * (len(rows) + 1)} records, found {len(records)}")
    engine_all = np.array([float(v) for v in records[3:]]).reshape(-1, 3)
    keep = np.array([int(r["case"]) < a.design_count for r in rows])
    rows = [r for r, k in zip(rows, keep) if k]
    engine = engine_all[keep]
    fe = np.array([[float(r[o]) for o, _, _ in OUTPUTS] for r in rows])
    net = np.array([[float(r["net_" + o]) for o, _, _ in OUTPUTS] for r in rows])
    inputs = np.array([[float(r[i]) for i, _, _, _ in INPUTS] for r in rows])
    model = np.array([[record(r["engine_" + o]) for o, _, _ in OUTPUTS] for r in rows])

    lines = ["# Accuracy of the shipped network", ""]
    lines += open(a.facts).read().splitlines() + [""]
    lines += ["## Test set, through PAVNET", "",
              f"{len(rows)} test cases (their own slab-model seed, never seen in training or selection). "
              "Errors relative to the slab model's response; PAVNET's records compared, after the default "
              "pass's three records. For the deflection only the error beyond the record's own rounding "
              f"(±{RECORD_HALF_STEP} in.) counts: a 0.020 in. deflection is already rounded by up to 2.5 %.", "",
              "| output | mean | 95th percentile | worst | targets met (1 / 3 / 8 %) "
              "| PAVNET − trainer, worst | records off the trainer by more than 0.001 |",
              "|---|---|---|---|---|---|---|"]
    errors = {}
    for j, (o, name, unit) in enumerate(OUTPUTS):
        errors[o] = relative_errors(engine[:, j], fe[:, j], o)
        m, p, w = stats(errors[o])
        met = "/".join("yes" if v <= t else "no" for v, t in zip((m, p, w), TARGETS))
        gap = np.abs(engine[:, j] - net[:, j])
        lines.append(f"| {name} ({unit}) | {pct(m)} % | {pct(p)} % | {pct(w)} % | {met} "
                     f"| {gap.max():.4f} {unit} | {(gap > 0.001).sum()} of {len(gap)} |")
    same = int((engine == model).sum())
    lines += ["", "PAVNET − trainer: the largest difference between PAVNET's record and the trainer's own "
              "double-precision prediction of the same network (the records carry 0.001, so their rounding "
              "alone accounts for up to 0.0005). "
              f"PAVNET's records equal the trainer's 4-byte model of the engine in {same} of {engine.size} values.", "",
              "The trainer's double-precision prediction against the slab model, without any allowance "
              "for the records' rounding:", "",
              "| output | mean | 95th percentile | worst |", "|---|---|---|---|"]
    for j, (o, name, unit) in enumerate(OUTPUTS):
        m, p, w = stats(np.abs(net[:, j] - fe[:, j]) / fe[:, j])
        lines.append(f"| {name} ({unit}) | {pct(m)} % | {pct(p)} % | {pct(w)} % |")
    lines.append("")

    lines += ["## Where in the box the network is weakest", "",
              "Mean / worst relative error (%) through PAVNET, by fifths of each input's range.", ""]
    header = "| input | fifth | " + " | ".join(n for _, n, _ in OUTPUTS) + " |"
    lines += [header, "|---|---|---|---|---|"]
    fig, axes = plt.subplots(3, 6, figsize=(18, 8), sharey="row")
    for i, (key, label, lo, hi) in enumerate(INPUTS):
        edges = np.linspace(lo, hi, 6)
        for b in range(5):
            sel = (inputs[:, i] >= edges[b]) & (inputs[:, i] <= edges[b + 1])
            cells = []
            for o, _, _ in OUTPUTS:
                e = errors[o][sel]
                cells.append(f"{pct(e.mean())} / {pct(e.max())}" if len(e) else "–")
            lines.append(f"| {key} | {edges[b]:g}–{edges[b + 1]:g} | " + " | ".join(cells) + " |")
        for j, (o, name, _) in enumerate(OUTPUTS):
            ax = axes[j, i]
            ax.scatter(inputs[:, i], 100 * errors[o], s=3, alpha=0.5)
            ax.set_xlabel(label)
            if i == 0:
                ax.set_ylabel(f"{o} error, %")
            ax.grid(alpha=0.3)
    fig.suptitle("Relative error through PAVNET against each input (test set)")
    fig.tight_layout()
    fig.savefig(os.path.join(a.docs, "error-by-input.png"), dpi=90)
    plt.close(fig)
    lines += ["", "![error by input](error-by-input.png)", ""]

    lines += ["## Parity plots", ""]
    for j, (o, name, unit) in enumerate(OUTPUTS):
        fig, ax = plt.subplots(figsize=(5.5, 5.5))
        ax.scatter(fe[:, j], engine[:, j], s=4, alpha=0.6)
        lo, hi = fe[:, j].min(), fe[:, j].max()
        ax.plot([lo, hi], [lo, hi], "k-", lw=0.8)
        ax.set_xlabel(f"slab model, {unit}")
        ax.set_ylabel(f"PAVNET, {unit}")
        ax.set_title(f"{name}: PAVNET against the slab model")
        ax.grid(alpha=0.3)
        fig.tight_layout()
        fig.savefig(os.path.join(a.docs, f"parity-{o}.png"), dpi=90)
        plt.close(fig)
        lines.append(f"![{name}](parity-{o}.png)")
    lines.append("")

    with open(a.presets) as f:
        presets = list(csv.DictReader(f))
    preset_records = read_records(a.preset_records)[3:]
    lines += ["## Typical case and presets", "",
              "k 300 psi/in., thickness 15 in., LTE 50 % and 50 %; PAVNET's records against the slab model.", "",
              "| case | x | y | σx PAVNET | σx model | σy PAVNET | σy model | deflection PAVNET | deflection model |",
              "|---|---|---|---|---|---|---|---|---|"]
    reported = []
    for n, p in enumerate(presets):
        rec = preset_records[3 * n:3 * n + 3]
        lines.append(f"| {p['name']} | {p['x']} | {p['y']} | " +
                     " | ".join(f"{rec[j]} | {float(p[o]):.{5 if o == 'deflection' else 3}f}"
                                for j, (o, _, _) in enumerate(OUTPUTS)) + " |")
        reported.append([p["name"]] + [p[i] for i, _, _, _ in INPUTS] + rec)
    with open(os.path.join(a.docs, "reported-values.csv"), "w", newline="") as f:
        w = csv.writer(f, lineterminator="\n")
        w.writerow(["name"] + [i for i, _, _, _ in INPUTS] + [o for o, _, _ in OUTPUTS])
        w.writerows(reported)
    lines += ["", "(The typical case and the presets are also cases of the training data set.)", ""]

    ranges = open(a.runs_info, "rb").read().split(b"\r\n")
    out_ranges = [tuple(map(float, line.split())) for line in ranges[-4:-1]]
    corners = np.array([float(v) for v in read_records(a.corner_records)[3:]]).reshape(-1, 3)
    lines += ["## Output ranges over the box", "",
              "The 64 corners of the input box through PAVNET, as network outputs in the 0.1–0.9 domain "
              "(0.1 + 0.8 (value − min) / (max − min)).", "",
              "| output | min, max of the range | lowest corner output | highest corner output |", "|---|---|---|---|"]
    for j, (o, name, unit) in enumerate(OUTPUTS):
        lo, hi = out_ranges[j]
        scaled = 0.1 + 0.8 * (corners[:, j] - lo) / (hi - lo)
        lines.append(f"| {name} | {lo:g}, {hi:g} {unit} | {scaled.min():.3f} | {scaled.max():.3f} |")
    lines += ["", "## Architecture search (validation set)", "",
              "The search as tools/train/regenerate.sh runs it; the experiments that fixed its settings are "
              "in [training-history.md](training-history.md).", ""]
    lines += open(a.search).read().strip().splitlines() + [""]

    with open(os.path.join(a.docs, "accuracy.md"), "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
