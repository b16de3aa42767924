#!/usr/bin/python3
"""grow_pool.py against the shipped network: which search points join the
pool, and that a bad data set leaves the output as it was.
Usage: grow_pool_test.py PAVTRAIN SOURCE_DIR"""
import os
import subprocess
import sys
import unittest

from scratch import ScratchCase

PAVTRAIN, SOURCE = sys.argv[1], sys.argv[2]
TOOL = os.path.join(SOURCE, "tools", "train", "grow_pool.py")
HEADER = "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection\n"


def pool_rows():
    """Real slab-model rows, as the search writes them."""
    with open(os.path.join(SOURCE, "data", "slab-search-pool.csv")) as f:
        return [line.rstrip("\n").split(",") for line in list(f)[1:41]]


def scaled(row, column, factor):
    """The row with one output scaled: a point where the network is that far off."""
    row = list(row)
    row[column] = repr(float(row[column]) * factor)
    return row


def text(rows):
    return HEADER + "".join(",".join(r) + "\n" for r in rows)


class GrowPool(ScratchCase):
    def setUp(self):
        super().setUp()
        self.rows = pool_rows()

    def run_tool(self, pool, points, out, keep=1, timeout=None, pavtrain=PAVTRAIN):
        return subprocess.run([sys.executable, TOOL, "--pavtrain", pavtrain, "--pool", pool,
                               "--net", os.path.join(SOURCE, "dist"), "--keep", str(keep),
                               "--points", *points, "--out", out], capture_output=True, text=True,
                              timeout=timeout)

    def test_the_worst_new_points_join_once_after_the_pool_unchanged(self):
        pool = self.rows[:5]
        far_sigma_x = scaled(self.rows[10], 7, 1.5)
        far_deflection = scaled(self.rows[20], 9, 1.5)
        # A pool point that is the worst of σy and of the governing stress
        # stays out: it is in the pool already.
        far_pool = scaled(pool[2], 8, 3.0)
        rest = self.rows[5:10] + self.rows[11:20] + self.rows[21:30]
        a = self.write("a.csv", text(rest + [far_sigma_x]))
        b = self.write("b.csv", text([far_sigma_x, far_pool, far_deflection] + self.rows[30:]))
        pool_file = self.write("pool.csv", text(pool))
        out = os.path.join(self.dir.name, "grown.csv")
        done = self.run_tool(pool_file, [a, b], out)
        self.assertEqual(done.returncode, 0, done.stderr)
        with open(pool_file) as f:
            before = f.read()
        with open(out) as f:
            grown = f.read()
        self.assertTrue(grown.startswith(before))
        added = [line.split(",") for line in grown[len(before):].splitlines()]
        self.assertEqual(added, [["5"] + far_sigma_x[1:], ["6"] + far_deflection[1:]])
        self.assertIn("2 added; 7 in the pool", done.stdout)
        # With more kept per objective, still no point twice.
        self.assertEqual(self.run_tool(pool_file, [a, b], out, keep=3).returncode, 0)
        with open(out) as f:
            inputs = [tuple(line.split(",")[1:7]) for line in list(f)[1:]]
        self.assertGreater(len(inputs), 7)
        self.assertEqual(len(set(inputs)), len(inputs))

    def test_a_bad_data_set_is_named_and_the_output_kept(self):
        good = text(self.rows[5:10])
        cut = good[:-9]
        cases = [
            ("cut.csv", cut, "cut.csv:6:"),
            ("short.csv", good + ",".join(self.rows[12][:9]) + "\n", "short.csv:7:"),
            ("word.csv", good + ",".join(self.rows[12][:8] + ["x", "1"]) + "\n", "word.csv:7:"),
            ("nan.csv", good + ",".join(self.rows[12][:8] + ["nan", "1"]) + "\n", "nan.csv:7:"),
            ("other.csv", "case,x,y\n0,1,2\n", "other.csv:1:"),
        ]
        pool_file = self.write("pool.csv", text(self.rows[:5]))
        out = self.write("grown.csv", "the pool as it was\n")
        os.mkfifo(os.path.join(self.dir.name, "fifo.csv"))
        cases.append(("fifo.csv", None, "fifo.csv: not a regular file"))
        for name, content, where in cases:
            with self.subTest(name):
                path = os.path.join(self.dir.name, name) if content is None else self.write(name, content)
                done = self.run_tool(pool_file, [path], out, timeout=60)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(where, done.stderr)
                with open(out) as f:
                    self.assertEqual(f.read(), "the pool as it was\n")
        self.assertEqual(sorted(os.listdir(self.dir.name)),
                         sorted(["pool.csv", "grown.csv"] + [c[0] for c in cases]))

    def test_an_engine_that_drops_a_point_stops_it(self):
        # The real trainer's answers less their last line, or with it cut
        # short, as a killed or broken evaluate would leave them.
        pool_file = self.write("pool.csv", text(self.rows[:5]))
        points = self.write("points.csv", text(self.rows[5:20]))
        out = self.write("grown.csv", "the pool as it was\n")
        for name, edit in (("dropped", "$d"), ("cut", "$s/ [^ ]*$//")):
            with self.subTest(name):
                short = self.write(name + "-pavtrain", "#!/bin/sh\n\"%s\" \"$@\" || exit\n"
                                   "while [ $# -gt 1 ] && [ \"$1\" != --out ]; do shift; done\n"
                                   "sed -i '%s' \"$2\"\n" % (PAVTRAIN, edit))
                os.chmod(short, 0o755)
                done = self.run_tool(pool_file, [points], out, pavtrain=short, timeout=60)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn("the engine did not answer every point", done.stderr)
                with open(out) as f:
                    self.assertEqual(f.read(), "the pool as it was\n")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
