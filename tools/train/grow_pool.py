#!/usr/bin/python3
"""Grows the adversarial search's pool of hard points.

From the points that searches solved (search.py --data-out files), keeps for
each network and each of the search's four objectives the points where that
network is furthest off, and appends those not in the pool already to it.
The pool's rows stay byte for byte; the new ones continue its case numbers.
The result replaces the output file only once it is complete.
"""
import argparse
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from data_files import INPUTS, OUTPUTS, read_table  # noqa: E402
from search import HEADER, Evaluator, objectives, worst  # noqa: E402


def read_rows(path):
    """The cases of a data set of the search's columns as (fields, inputs,
    outputs), or an exit naming the file and line of the first bad one."""
    return [(list(r.values()), tuple(float(r[c]) for c in INPUTS), [float(r[c]) for c in OUTPUTS])
            for r in read_table(path)]


def main():
    a = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    a.add_argument("--pavtrain", required=True)
    a.add_argument("--pool", required=True, help="the pool as it is")
    a.add_argument("--net", action="append", required=True, help="folder with runs.info and TRAINING.WEIGHTS")
    a.add_argument("--points", nargs="+", required=True, help="data sets the searches wrote")
    a.add_argument("--keep", type=int, default=250, help="points per network and objective")
    a.add_argument("--out", required=True)
    args = a.parse_args()
    if args.keep < 1:
        raise SystemExit("--keep needs a whole number above 0")

    pool = read_rows(args.pool)
    seen = {inputs for _, inputs, _ in pool}
    candidates, keys = [], set()
    for path in args.points:
        for fields, inputs, outputs in read_rows(path):
            if inputs not in keys:
                keys.add(inputs)
                candidates.append((fields, inputs, outputs))
    inputs = np.array([c[1] for c in candidates]).reshape(-1, 6)
    fe = np.array([c[2] for c in candidates]).reshape(-1, 3)

    chosen = set()
    with tempfile.TemporaryDirectory() as work:
        for net in args.net:
            obj = objectives(fe, Evaluator(None, args.pavtrain, net, 1, work).network(inputs))
            chosen.update(int(i) for i in worst(obj, args.keep))
    added = [candidates[i][0] for i in sorted(chosen) if candidates[i][1] not in seen]

    out_dir = os.path.dirname(os.path.abspath(args.out))
    fd, tmp = tempfile.mkstemp(dir=out_dir, prefix=".grow_pool.")
    try:
        # mkstemp's file is private; a data set is as readable as any other.
        umask = os.umask(0)
        os.umask(umask)
        os.fchmod(fd, 0o666 & ~umask)
        with os.fdopen(fd, "w", newline="") as f:
            f.write(HEADER + "\n")
            f.writelines(",".join(fields) + "\n" for fields, _, _ in pool)
            for n, fields in enumerate(added, start=len(pool)):
                f.write(",".join([str(n)] + fields[1:]) + "\n")
        os.replace(tmp, args.out)
    except BaseException:
        os.unlink(tmp)
        raise
    print(f"{len(candidates)} distinct search points; {len(added)} added; {len(pool) + len(added)} in the pool")


if __name__ == "__main__":
    main()
