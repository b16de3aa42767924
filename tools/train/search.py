#!/usr/bin/python3
"""Adversarial search for the network's worst error against the slab model.

Four objectives, each searched for its largest value over the input box:
the relative error of sigma_x, of sigma_y and of the deflection (beyond the
record's own rounding), and the under-prediction of the governing stress
max(sigma_x, sigma_y) (an engineer designs on it; high is the safe side).

Starts: the box's 64 corners, the midpoints of its 192 edges, each joint
(x = 0, y = 0) at each pairing of the extreme LTEs, the network's steepest
and most curved regions (where a smooth network rounds off the slab model's
kinks), and the network's worst cases in the data sets already solved. Then
a multi-start local search: per objective the best few distinct points each
propose perturbations (of all inputs, or of one or two), a step that grows
on success and shrinks on failure; every generation's proposals are solved
in one slab-model batch. The network is evaluated by the trainer's exact
model of the engine (pavtrain evaluate), its outputs taken as PAVNET's
records.

Writes every solved point as a data set (slabfe's columns), optionally with
neighbourhoods of the worst points, and a report with the budget and the
worst points.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from data_files import COLUMNS, INPUTS, OUTPUTS, numbers, read_table  # noqa: E402
from report import record, signed_errors  # noqa: E402

LOW = np.array([0, 0, 50, 12, 25, 25], dtype=float)
HIGH = np.array([85, 115, 500, 24, 90, 90], dtype=float)
HEADER = ",".join(COLUMNS)
OBJECTIVES = [("sigma_x", "σx relative error", 0.03), ("sigma_y", "σy relative error", 0.03),
              ("deflection", "deflection relative error beyond ±0.0005 in.", 0.03),
              ("governing_low", "governing stress max(σx, σy) read low", 0.02)]


def raw(u):
    """Inputs in their units, to three decimals: the slab model and the
    engine read the same text."""
    return np.round(LOW + np.clip(u, 0, 1) * (HIGH - LOW), 3)


def lines(points):
    return "".join(" ".join(f"{v:.3f}" for v in p) + "\n" for p in points)


class Evaluator:
    def __init__(self, slabfe, pavtrain, net, jobs, work):
        self.slabfe, self.pavtrain, self.net, self.jobs, self.work = slabfe, pavtrain, net, jobs, work
        self.solves = 0

    def network(self, points):
        """The engine's outputs as PAVNET records them."""
        q, o = os.path.join(self.work, "query.txt"), os.path.join(self.work, "engine.txt")
        with open(q, "w") as f:
            f.write(lines(points))
        subprocess.run([self.pavtrain, "evaluate", "--net", self.net, "--query", q, "--out", o], check=True)
        with open(o) as f:
            rows = [line.split() for line in f if line.strip()]
        # A killed evaluate leaves fewer lines, or a last one cut short.
        if len(rows) != len(points) or any(len(r) != 3 for r in rows):
            raise SystemExit("the engine did not answer every point")
        return np.array([[record(w) for w in r] for r in rows])

    def slab(self, points):
        path = os.path.join(self.work, "cases.txt")
        with open(path, "w") as f:
            f.write(lines(points))
        done = subprocess.run([self.slabfe, "batch", path, "--jobs", str(self.jobs)], check=True,
                              capture_output=True, text=True)
        fe = np.array([[float(w) for w in line.split()] for line in done.stdout.splitlines()])
        if fe.shape != (len(points), 3):
            raise SystemExit("the slab model did not answer every case")
        self.solves += len(points)
        return fe


def objectives(fe, net):
    """Per point the four objectives (larger is worse)."""
    err = [np.abs(signed_errors(net[:, i], fe[:, i], OUTPUTS[i])) for i in range(3)]
    gov_fe, gov_net = fe[:, :2].max(axis=1), net[:, :2].max(axis=1)
    return np.column_stack(err + [(gov_fe - gov_net) / gov_fe])


class Archive:
    def __init__(self):
        self.inputs, self.fe, self.net, self.obj = (np.empty((0, 6)), np.empty((0, 3)), np.empty((0, 3)),
                                                    np.empty((0, 4)))
        self.origin = []

    def add(self, inputs, fe, net, origin):
        obj = objectives(fe, net)
        self.inputs = np.vstack([self.inputs, inputs])
        self.fe, self.net, self.obj = np.vstack([self.fe, fe]), np.vstack([self.net, net]), np.vstack([self.obj, obj])
        self.origin += [origin] * len(inputs)
        return obj


def corners_and_edges():
    corners = np.array([[(c >> d) & 1 for d in range(6)] for c in range(64)], dtype=float)
    edges = []
    for free in range(6):
        for c in corners:
            if c[free] == 0:
                e = c.copy()
                e[free] = 0.5
                edges.append(e)
    return corners, np.array(edges)


def joints(rng, count):
    """Each joint at each pairing of the extreme LTEs, the rest at random."""
    points = []
    for joint in (0, 1):
        for lx in (0.0, 1.0):
            for ly in (0.0, 1.0):
                for _ in range(count):
                    u = rng.random(6)
                    u[joint] = rng.random() * 0.07  # within 6 in. of the joint
                    u[4], u[5] = lx, ly
                    points.append(u)
    return np.array(points)


def steepest(ev, rng, count, keep):
    """The network's steepest and most curved places among random points:
    relative first and second differences along each input."""
    u = rng.random((count, 6))
    h = 0.02
    stencil = [u]
    for d in range(6):
        for s in (-h, h):
            v = u.copy()
            v[:, d] = np.clip(v[:, d] + s, 0, 1)
            stencil.append(v)
    values = ev.network(np.vstack([raw(p) for p in stencil])).reshape(len(stencil), count, 3)
    centre = np.maximum(values[0], 1e-3)
    slope = np.zeros(count)
    bend = np.zeros(count)
    for d in range(6):
        lo, hi = values[1 + 2 * d], values[2 + 2 * d]
        slope = np.maximum(slope, (np.abs(hi - lo) / centre).max(axis=1))
        bend = np.maximum(bend, (np.abs(hi + lo - 2 * values[0]) / centre).max(axis=1))
    order = np.unique(np.concatenate([np.argsort(-slope)[:keep], np.argsort(-bend)[:keep]]))
    return u[order]


def worst(obj, keep):
    """The indices of the keep largest values of each objective, each once."""
    return np.unique(np.concatenate([np.argsort(-obj[:, j])[:keep] for j in range(obj.shape[1])]))


def known_worst(ev, files, keep):
    """The network's worst cases among data sets already solved: no solves."""
    rows = [r for path in files for r in read_table(path, extra=True)]
    if not rows:
        return np.empty((0, 6)), np.empty((0, 3)), np.empty((0, 3))
    inputs, fe = np.array(numbers(rows, INPUTS)), np.array(numbers(rows, OUTPUTS))
    net = ev.network(inputs)
    obj = objectives(fe, net)
    chosen = worst(obj, keep)
    return inputs[chosen], fe[chosen], net[chosen]


def distinct_best(archive, j, count, spacing=0.08):
    order = np.argsort(-archive.obj[:, j])
    chosen = []
    for i in order:
        u = (archive.inputs[i] - LOW) / (HIGH - LOW)
        if all(np.abs(u - c).max() > spacing for c, _ in chosen):
            chosen.append((u, archive.obj[i, j]))
        if len(chosen) == count:
            break
    return chosen


def propose(rng, u, step):
    v = u.copy()
    if rng.random() < 0.5:
        v += step * rng.standard_normal(6)
    else:  # along one or two inputs: the kinks lie across single inputs
        dims = rng.choice(6, size=rng.integers(1, 3), replace=False)
        v[dims] += step * 2 * rng.standard_normal(len(dims))
    return np.clip(v, 0, 1)


def search(ev, archive, rng, budget, starts, offspring):
    generation_size = len(OBJECTIVES) * starts * offspring
    runs = [[u, value, 0.06] for j in range(len(OBJECTIVES)) for u, value in distinct_best(archive, j, starts)]
    owners = [j for j in range(len(OBJECTIVES)) for _ in distinct_best(archive, j, starts)]
    while ev.solves + generation_size <= budget:
        proposals, who = [], []
        for r, run in enumerate(runs):
            for _ in range(offspring):
                proposals.append(propose(rng, run[0], run[2]))
                who.append(r)
        inputs = raw(np.array(proposals))
        obj = archive.add(inputs, ev.slab(inputs), ev.network(inputs), "search")
        for r, run in enumerate(runs):
            mine = [i for i, w in enumerate(who) if w == r]
            best = max(mine, key=lambda i: obj[i, owners[r]])
            if obj[best, owners[r]] > run[1]:
                run[0], run[1], run[2] = proposals[best], obj[best, owners[r]], min(run[2] * 1.5, 0.25)
            else:
                run[2] = max(run[2] * 0.6, 0.002)


def neighbourhoods(ev, archive, rng, worst, count, radius):
    """Random points around the worst points of each objective: data for the
    training to learn the kink there, not one point of it."""
    centres = []
    for j in range(len(OBJECTIVES)):
        centres += [u for u, _ in distinct_best(archive, j, worst)]
    points = [np.clip(c + radius * (2 * rng.random(6) - 1), 0, 1) for c in centres for _ in range(count)]
    if points:
        inputs = raw(np.array(points))
        archive.add(inputs, ev.slab(inputs), ev.network(inputs), "neighbourhood")


def fmt_point(p):
    return "(" + ", ".join(f"{v:g}" for v in p) + ")"


def write_report(path, archive, args, solves, searched):
    out = [f"Budget {args.budget} slab-model solves for the starts and the local search (seed {args.seed}); "
           f"{searched} used, {solves - searched} more for neighbourhoods of the worst points. "
           f"Starts: the 64 corners, the 192 edge midpoints, {8 * args.joint_points} points at the joints "
           f"(each joint at each pairing of LTE 25 and 90 %), the network's {2 * args.steep_keep} steepest "
           f"and most curved places among {args.steep_points} random points, and its "
           f"{args.known_keep} worst cases per objective in the data sets already solved. "
           f"Then {args.starts} local searches per objective, {args.offspring} proposals each per generation.", "",
           "| objective | target | worst found | at (x, y, k, t, LTE-x, LTE-y) | slab model σx / σy / deflection "
           "| network (PAVNET's records) | points beyond the target |",
           "|---|---|---|---|---|---|---|"]
    beyond_total = 0
    for j, (key, label, target) in enumerate(OBJECTIVES):
        i = int(np.argmax(archive.obj[:, j]))
        beyond = int((archive.obj[:, j] > target).sum())
        beyond_total += beyond
        fe, net = archive.fe[i], archive.net[i]
        out.append(f"| {label} | {100 * target:.0f} % | {100 * archive.obj[i, j]:.2f} % | "
                   f"{fmt_point(archive.inputs[i])} | {fe[0]:.1f} / {fe[1]:.1f} / {fe[2]:.4f} | "
                   f"{net[0]:.1f} / {net[1]:.1f} / {net[2]:.4f} | {beyond} of {len(archive.obj)} |")
    out += ["", f"Points beyond a target: {beyond_total} (counted once per objective)."]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")
    return beyond_total


def write_data(path, archive):
    with open(path, "w") as f:
        f.write(HEADER + "\n")
        seen = set()
        n = 0
        for p, fe, origin in zip(archive.inputs, archive.fe, archive.origin):
            if origin == "known" or tuple(p) in seen:
                continue
            seen.add(tuple(p))
            f.write(",".join([str(n)] + [f"{v:g}" for v in p] + [repr(float(v)) for v in fe]) + "\n")
            n += 1


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--slabfe", required=True)
    a.add_argument("--pavtrain", required=True)
    a.add_argument("--net", required=True, help="folder with runs.info and TRAINING.WEIGHTS")
    a.add_argument("--known", nargs="*", default=[], help="data sets already solved, for starts")
    a.add_argument("--budget", type=int, default=2000, help="slab-model solves for starts and search")
    a.add_argument("--seed", type=int, default=1)
    a.add_argument("--jobs", type=int, default=os.cpu_count())
    a.add_argument("--starts", type=int, default=6)
    a.add_argument("--offspring", type=int, default=6)
    a.add_argument("--joint-points", type=int, default=8)
    a.add_argument("--steep-points", type=int, default=4000)
    a.add_argument("--steep-keep", type=int, default=48)
    a.add_argument("--known-keep", type=int, default=16)
    a.add_argument("--neighbours", type=int, default=0, help="points around each worst point, after the search")
    a.add_argument("--neighbour-worst", type=int, default=6, help="worst points per objective given neighbours")
    a.add_argument("--radius", type=float, default=0.04, help="half-width of a neighbourhood, fraction of the box")
    a.add_argument("--data-out", help="every solved point as a data set")
    a.add_argument("--report", required=True)
    args = a.parse_args()
    rng = np.random.default_rng(args.seed)
    with tempfile.TemporaryDirectory() as work:
        ev = Evaluator(args.slabfe, args.pavtrain, args.net, args.jobs, work)
        archive = Archive()
        inputs, fe, net = known_worst(ev, args.known, args.known_keep)
        archive.add(inputs, fe, net, "known")
        corners, edges = corners_and_edges()
        starts = np.vstack([corners, edges, joints(rng, args.joint_points),
                            steepest(ev, rng, args.steep_points, args.steep_keep)])
        inputs = raw(starts)
        archive.add(inputs, ev.slab(inputs), ev.network(inputs), "start")
        search(ev, archive, rng, args.budget, args.starts, args.offspring)
        searched = ev.solves
        if args.neighbours:
            neighbourhoods(ev, archive, rng, args.neighbour_worst, args.neighbours, args.radius)
        beyond = write_report(args.report, archive, args, ev.solves, searched)
        if args.data_out:
            write_data(args.data_out, archive)
    print(open(args.report).read())
    print(f"{ev.solves} slab-model solves; {beyond} points beyond a target")


if __name__ == "__main__":
    main()
