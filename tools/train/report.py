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
import sys
from decimal import ROUND_HALF_UP, Decimal

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from data_files import COLUMNS, read_table  # noqa: E402

OUTPUTS = [("sigma_x", "maximum stress in x", "psi"),
           ("sigma_y", "maximum stress in y", "psi"),
           ("deflection", "maximum deflection", "in.")]
INPUTS = [("x", "x-distance, in.", 0, 85), ("y", "y-distance, in.", 0, 115), ("k", "k, psi/in.", 50, 500),
          ("t", "thickness, in.", 12, 24), ("ltex", "LTE x, %", 25, 90), ("ltey", "LTE y, %", 25, 90)]
RECORD_HALF_STEP = 0.0005  # the records carry three decimals
# pavtrain predict's columns: the data set's, the trainer's prediction and
# its model of the engine.
PREDICTION = COLUMNS + tuple(p + o for p in ("net_", "engine_") for o, _, _ in OUTPUTS)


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


TEST_TARGETS = (0.003, 0.03)  # mean, worst
HIGH_STRESS = 800.0            # psi: the governing stresses held to tighter targets
HIGH_TARGETS = (0.003, 0.015)  # |mean signed|, worst


def read_test_set(name, pred, records_path, design_count):
    """One test file: the slab model's responses, PAVNET's records, the
    trainer's double prediction and its 4-byte model of the engine, for the
    design cases (the presets left out)."""
    rows = read_table(pred, PREDICTION)
    records = read_records(records_path)
    if len(records) != 3 * (len(rows) + 1):
        raise SystemExit(f"{name}: expected {3 * (len(rows) + 1)} records, found {len(records)}")
    engine_all = np.array([float(v) for v in records[3:]]).reshape(-1, 3)
    keep = np.array([int(r["case"]) < design_count for r in rows])
    rows = [r for r, k in zip(rows, keep) if k]
    return {
        "name": name,
        "engine": engine_all[keep],
        "fe": np.array([[float(r[o]) for o, _, _ in OUTPUTS] for r in rows]),
        "net": np.array([[float(r["net_" + o]) for o, _, _ in OUTPUTS] for r in rows]),
        "inputs": np.array([[float(r[i]) for i, _, _, _ in INPUTS] for r in rows]),
        "model": np.array([[record(r["engine_" + o]) for o, _, _ in OUTPUTS] for r in rows]),
    }


def signed_errors(engine, fe, output):
    """Signed relative error; for the deflection only the part beyond the
    record's own rounding counts."""
    diff = engine - fe
    if output == "deflection":
        diff = np.sign(diff) * np.maximum(np.abs(diff) - RECORD_HALF_STEP, 0.0)
    return diff / fe


def file_errors(test_set):
    """Each output's unsigned errors through PAVNET on one test file."""
    return [np.abs(signed_errors(test_set["engine"][:, j], test_set["fe"][:, j], o))
            for j, (o, _, _) in enumerate(OUTPUTS)]


def extrema(values, tolerance):
    """Indices of the interior turning points of a sampled curve, ignoring
    wiggles smaller than tolerance (relative). A turning point is the
    extreme itself: on a flat top, the last point that rose by more than
    the tolerance can lie many steps before it."""
    turns, direction, extreme = [], 0, 0
    for i in range(1, len(values)):
        change = values[i] - values[extreme]
        if direction * change > 0:
            extreme = i
            continue
        if abs(change) <= tolerance * abs(values[extreme]):
            continue
        if direction:
            turns.append(extreme)
        direction, extreme = (1 if change > 0 else -1), i
    return turns


def depth(values, turns, t):
    """How far a curve turns back at its turning point turns[t] before it
    turns again (or ends): the size of a bump or dip."""
    ends = [0] + turns + [len(values) - 1]
    v = values[turns[t]]
    return min(abs(v - values[ends[t]]), abs(v - values[ends[t + 2]]))


def sweep_section(a, docs):
    """Each input swept through the typical case and the presets: PAVNET
    against the slab model on a fine grid, as plots and a table of the
    largest error and the turning points of each curve."""
    rows = read_table(a.sweeps, COLUMNS + ("base", "input"), words=("base", "input"))
    records = read_records(a.sweep_records)[3:]
    if len(records) != 3 * len(rows):
        raise SystemExit(f"sweeps: expected {3 * len(rows)} records, found {len(records)}")
    engine = np.array([float(v) for v in records]).reshape(-1, 3)
    net = {int(r["case"]): [float(r["net_" + o]) for o, _, _ in OUTPUTS]
           for r in read_table(a.sweep_pred, PREDICTION)}
    bases = list(dict.fromkeys(r["base"] for r in rows))
    lines = ["## Sweeps against the slab model", "",
             "Each input swept over its whole range, one at a time, through the typical case (40, 50) and the "
             "presets Edge (0, 115), Center (85, 115) and Corner (0, 0), all at k 300 psi/in., thickness 15 in. "
             "and LTE 50/50 %, on a fine grid (1 in. in x and y, 10 psi/in. in k, 0.25 in. in thickness, "
             "1 % in LTE), each point solved by the slab model. Worst: the largest relative error of PAVNET's "
             "records along the sweep (deflection beyond the record's rounding). Turning points: the local "
             "maxima and minima of each curve (changes below 0.1 % ignored; the network's from its "
             "double-precision prediction, since the records' three decimals make a staircase of the small "
             "deflections); \"extra\" counts the network's turning points with no turning point of the slab "
             "model within 3 grid steps: a bump or dip that the slab model does not have, its depth (in "
             "brackets, the deepest of the curve) how far the curve turns back before it turns again or ends, "
             "relative to the slab model's response there.", "",
             "| base | input | σx worst | σy worst | deflection worst | turning points model / network / extra |",
             "|---|---|---|---|---|---|"]
    extra_total, deepest = 0, {}
    for base in bases:
        fig, axes = plt.subplots(3, 6, figsize=(18, 8))
        for i, (key, label, _, _) in enumerate(INPUTS):
            idx = [n for n, r in enumerate(rows) if r["base"] == base and r["input"] == key]
            xs = np.array([float(rows[n][key]) for n in idx])
            cells, turns = [], []
            for j, (o, name, unit) in enumerate(OUTPUTS):
                fe = np.array([float(rows[n][o]) for n in idx])
                en = engine[idx, j]
                dn = np.array([net[int(rows[n]["case"])][j] for n in idx])
                cells.append(f"{pct(np.abs(signed_errors(en, fe, o)).max())} %")
                tm, tn = extrema(fe, 0.001), extrema(dn, 0.001)
                extra = [w for w, t in enumerate(tn) if not any(abs(t - u) <= 3 for u in tm)]
                extra_total += len(extra)
                cell = f"{o}: {len(tm)} / {len(tn)} / {len(extra)}"
                if extra:
                    # Relative to the slab model's response, which the data checks keep positive.
                    sizes = [(depth(dn, tn, w), fe[tn[w]]) for w in extra]
                    d, size = max((turn / model, turn) for turn, model in sizes)
                    cell += f" ({pct(d)} %)"
                    if d > deepest.get(o, (0,))[0]:
                        deepest[o] = (d, size, base, key)
                turns.append(cell)
                ax = axes[j, i]
                ax.plot(xs, fe, "k-", lw=1.2, label="slab model")
                ax.plot(xs, en, "r.", ms=2.5, label="PAVNET")
                for w in extra:
                    ax.axvline(xs[tn[w]], color="orange", lw=0.8)
                ax.set_xlabel(label)
                if i == 0:
                    ax.set_ylabel(f"{name}, {unit}")
                ax.grid(alpha=0.3)
            lines.append(f"| {base} | {key} | " + " | ".join(cells) + " | " + "; ".join(turns) + " |")
        axes[0, 0].legend(fontsize=8)
        fig.suptitle(f"Sweeps through {base}: PAVNET (dots) against the slab model (line)")
        fig.tight_layout()
        fig.savefig(os.path.join(docs, f"sweeps-{base.lower()}.png"), dpi=80)
        plt.close(fig)
    summary = f"Turning points of the network that the slab model does not have, over all sweeps: {extra_total}"
    if deepest:
        summary += "; the deepest " + ", ".join(
            f"{pct(d)} % of the {name} ({size:.2g} {unit}) against {key} through {base}"
            for o, name, unit in OUTPUTS if o in deepest for d, size, base, key in [deepest[o]])
    lines += ["", summary + " (the records carry three decimals).", ""]
    lines += [f"![sweeps through {b}](sweeps-{b.lower()}.png)" for b in bases] + [""]
    return lines


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--test", nargs=4, action="append", required=True, metavar=("NAME", "PRED", "RECORDS", "N"),
                    help="a test file: name, pavtrain predict output, PAVNET's records, design case count")
    ap.add_argument("--sweeps", required=True, help="the sweep cases with the slab model's responses")
    ap.add_argument("--sweep-pred", required=True, help="pavtrain predict on the sweep cases")
    ap.add_argument("--sweep-records", required=True)
    ap.add_argument("--presets", required=True, help="name,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection from slabfe solve")
    ap.add_argument("--preset-records", required=True)
    ap.add_argument("--corner-records", required=True)
    ap.add_argument("--runs-info", required=True)
    ap.add_argument("--search", required=True, help="the search table pavtrain fit printed")
    ap.add_argument("--facts", required=True, help="markdown lines on data sets and timing")
    ap.add_argument("--adversarial", required=True, help="the report of tools/train/search.py on this network")
    ap.add_argument("--docs", required=True)
    a = ap.parse_args()

    sets = [read_test_set(n, p, r, int(c)) for n, p, r, c in a.test]
    engine = np.vstack([s["engine"] for s in sets])
    fe = np.vstack([s["fe"] for s in sets])
    net = np.vstack([s["net"] for s in sets])
    inputs = np.vstack([s["inputs"] for s in sets])
    model = np.vstack([s["model"] for s in sets])
    targeted = sum(len(s["fe"]) for s in sets[1:])

    lines = ["# Accuracy of the shipped network", ""]
    lines += open(a.facts).read().splitlines() + [""]
    lines += ["## Test set, through PAVNET", "",
              f"{len(fe)} test cases, {targeted} of them targeted (near the joints, each joint at each pairing "
              "of low and high LTEs, thin slabs on soft and on stiff ground, thick slabs on soft ground, low "
              "LTEs, the corners and edges of the box, the points of a search for the worst error), all from "
              "their own slab-model seeds, never seen in training or selection (but for the box's corners, "
              "which the training grid holds too). Errors relative to the slab model's response; PAVNET's records compared, after the "
              "default pass's three records. For the deflection only the error beyond the record's own rounding "
              f"(±{RECORD_HALF_STEP} in.) counts: a 0.020 in. deflection is already rounded by up to 2.5 %.", "",
              "| output | mean | 95th percentile | worst | mean signed | targets met (mean 0.3 %, worst 3 %) "
              "| PAVNET − trainer, worst | records off the trainer by more than 0.001 |",
              "|---|---|---|---|---|---|---|---|"]
    signed = {}
    errors = {}
    for j, (o, name, unit) in enumerate(OUTPUTS):
        signed[o] = signed_errors(engine[:, j], fe[:, j], o)
        errors[o] = np.abs(signed[o])
        m, p, w = stats(errors[o])
        met = "/".join("yes" if v <= t else "no" for v, t in zip((m, w), TEST_TARGETS))
        gap = np.abs(engine[:, j] - net[:, j])
        lines.append(f"| {name} ({unit}) | {pct(m)} % | {pct(p)} % | {pct(w)} % | {pct(signed[o].mean())} % | {met} "
                     f"| {gap.max():.4f} {unit} | {(gap > 0.001).sum()} of {len(gap)} |")
    same = int((engine == model).sum())
    lines += ["", "PAVNET − trainer: the largest difference between PAVNET's record and the trainer's own "
              "double-precision prediction of the same network (the records carry 0.001, so their rounding "
              "alone accounts for up to 0.0005). "
              f"PAVNET's records equal the trainer's 4-byte model of the engine in {same} of {engine.size} values.", ""]
    # The targeted sets crowd the hard places, so the means' target, which
    # is for the box as a whole, is judged on the uniform set alone; three
    # decimals, so that a mean just beyond 0.3 % does not print as 0.30.
    uniform = sets[0]
    means = [e.mean() for e in file_errors(uniform)]
    lines += [f"On the {len(uniform['fe'])} cases of the uniform hypercube alone ({uniform['name']}), the mean "
              "errors are " + ", ".join(f"{100 * m:.3f} % for the {name}" for m, (_, name, _) in zip(means, OUTPUTS))
              + " (target 0.3 % met: " + "/".join("yes" if m <= TEST_TARGETS[0] else "no" for m in means) + ").", ""]

    governing = np.where(fe[:, 0] >= fe[:, 1], 0, 1)
    g_fe = fe[np.arange(len(fe)), governing]
    g_err = np.where(governing == 0, signed["sigma_x"], signed["sigma_y"])
    high = g_fe > HIGH_STRESS
    lines += [f"### The governing stress above {HIGH_STRESS:g} psi", "",
              "The larger of the two stresses, where the slab model puts it above "
              f"{HIGH_STRESS:g} psi (targets: mean signed error within ±0.3 %, worst 1.5 %).", "",
              "| cases | mean signed | worst | worst under-prediction | targets met |", "|---|---|---|---|---|"]
    if high.any():
        hm, hw, hu = g_err[high].mean(), np.abs(g_err[high]).max(), min(g_err[high].min(), 0.0)
        met = "/".join("yes" if v <= t else "no" for v, t in zip((abs(hm), hw), HIGH_TARGETS))
        lines.append(f"| {int(high.sum())} | {pct(hm)} % | {pct(hw)} % | {pct(hu)} % | {met} |")
    else:
        lines.append("| 0 | – | – | – | – |")
    # The engineer designs on the larger of the two stresses PAVNET shows.
    design = (engine[:, :2].max(axis=1) - g_fe) / g_fe
    low, own = int(np.argmin(design)), int(np.argmin(g_err))
    lines += ["", f"Over all {len(fe)} test cases the governing stress, the larger of PAVNET's two against the "
              f"larger of the slab model's, is read low by at most {pct(-min(design.min(), 0.0))} % (target: "
              f"nowhere more than 2 % low), at ({', '.join(f'{v:.4g}' for v in inputs[low])}): "
              f"{engine[low, :2].max():g} psi against {g_fe[low]:.5g}, and high by at most "
              f"{pct(max(design.max(), 0.0))} %. The output that governs in the slab model, taken alone, is read "
              f"low by at most {pct(-min(g_err.min(), 0.0))} %, at ({', '.join(f'{v:.4g}' for v in inputs[own])}): "
              f"{engine[own, governing[own]]:g} psi against {g_fe[own]:.5g}, where the other stress is "
              f"{engine[own, 1 - governing[own]]:g} psi in PAVNET and {fe[own, 1 - governing[own]]:.5g} in the "
              "slab model."]
    lines += ["", "### By test file", "", "Mean / worst relative error (%) through PAVNET.", "",
              "| test file | cases | " + " | ".join(n for _, n, _ in OUTPUTS) + " |", "|---|---|---|---|---|"]
    for s in sets:
        cells = [f"{pct(e.mean())} / {pct(e.max())}" for e in file_errors(s)]
        lines.append(f"| {s['name']} | {len(s['fe'])} | " + " | ".join(cells) + " |")
    lines += ["", "The worst case of each output:", "", "| output | x, y, k, t, LTE x, LTE y | slab model | PAVNET | error |",
              "|---|---|---|---|---|"]
    for j, (o, name, unit) in enumerate(OUTPUTS):
        i = int(np.argmax(errors[o]))
        lines.append(f"| {name} | {', '.join(f'{v:.4g}' for v in inputs[i])} | {fe[i, j]:.5g} {unit} "
                     f"| {engine[i, j]:g} {unit} | {pct(signed[o][i])} % |")
    lines += ["", "The trainer's double-precision prediction against the slab model, without any allowance "
              "for the records' rounding:", "",
              "| output | mean | 95th percentile | worst |", "|---|---|---|---|"]
    for j, (o, name, unit) in enumerate(OUTPUTS):
        m, p, w = stats(np.abs(net[:, j] - fe[:, j]) / fe[:, j])
        lines.append(f"| {name} ({unit}) | {pct(m)} % | {pct(p)} % | {pct(w)} % |")
    lines.append("")

    lines += ["## The worst case, by adversarial search", "",
              "tools/train/search.py, run by regenerate.sh on the shipped network, hunts each output's largest "
              "relative error and the most unconservative governing stress over the whole box, the slab model "
              "solving every candidate and the trainer's exact model of the engine evaluating the network "
              "(its outputs taken as PAVNET's records).", ""]
    lines += open(a.adversarial).read().strip().splitlines() + [""]
    lines += ["## Where in the box the network is weakest", "",
              "Mean / worst relative error (%) through PAVNET over the whole test set, by fifths of each "
              "input's range.", ""]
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
            ax.scatter(inputs[:, i], 100 * signed[o], s=3, alpha=0.5)
            ax.set_xlabel(label)
            if i == 0:
                ax.set_ylabel(f"{o} error, %")
            ax.grid(alpha=0.3)
    fig.suptitle("Signed relative error through PAVNET against each input (test set)")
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
    lines += sweep_section(a, a.docs)

    # The data set's columns, with a name for the case.
    presets = read_table(a.presets, ("name",) + COLUMNS[1:], words=("name",))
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
              "The 64 corners of the input box through PAVNET, as network outputs "
              "(0.1 + 0.8 (value − min) / (max − min)): a range with margins keeps them inside 0.1–0.9, "
              "one placed from zero (its max nine times its min) puts a response of 0 at 0.", "",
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
