#!/usr/bin/python3
"""regenerate.sh's data files and its install of a new network in dist/: the
script itself, run on a copy of the source folders, with stand-ins for the
build, the slab model's solves and the training, stopped where the report
begins. The real PAVNET runs the networks.
Usage: regenerate_test.py PAVNET SOURCE_DIR"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PAVNET, SOURCE = os.path.abspath(sys.argv[1]), sys.argv[2]
sys.path.insert(0, os.path.join(SOURCE, "tools", "train"))
from data_files import read_table  # noqa: E402

# The data sets the script solves itself, with their case counts.
SOLVED = {"slab-grid3.csv": 729, "slab-sweeps.csv": 2145, "slab-test-box-edges.csv": 448}
# Those that come from earlier searches, which it only checks.
SEARCHED = ["slab-train-search-round1.csv", "slab-train-search-round2.csv", "slab-train-search-round3.csv",
            "slab-test-search-seed101.csv", "slab-search-pool.csv", "slab-test-independent-search.csv"]
NETWORK = ["runs.info", "TRAINING.WEIGHTS"]
STOPPED = 97  # the stand-in trainer's status where the report would begin


def executable(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)


def one_case_more(text):
    """The data set with its last case once more, as case 448."""
    last = text.splitlines(keepends=True)[-1]
    return text + "448" + last[last.index(","):]


def read(path):
    with open(path, "rb") as f:
        return f.read()


class Regenerate(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        top = self.tmp.name
        self.root, self.build, self.bin = (os.path.join(top, d) for d in ("source", "build", "bin"))
        self.log = os.path.join(top, "log")
        for d in ("tools/train", "data", "dist"):
            os.makedirs(os.path.join(self.root, d))
        for f in ("regenerate.sh", "data_files.py", "sweep_cases.py", "box_cases.py"):
            shutil.copy(os.path.join(SOURCE, "tools", "train", f), os.path.join(self.root, "tools", "train"))
        for f in SOLVED:
            shutil.copy(os.path.join(SOURCE, "data", f), self.data(f))
        with open(os.path.join(SOURCE, "data", "slab-search-pool.csv")) as f:
            searched = "".join(f.readline() for _ in range(3))
        for f in SEARCHED:
            with open(self.data(f), "w") as out:
                out.write(searched)
        for f in NETWORK:
            shutil.copy(os.path.join(SOURCE, "dist", f), os.path.join(self.root, "dist"))
        self.old = self.network(os.path.join(self.root, "dist"))
        # The network the stand-in trainer writes: the shipped one with
        # another default k and one weight moved in its last digit.
        self.new_dir = os.path.join(top, "new")
        shutil.copytree(os.path.join(self.root, "dist"), self.new_dir)
        self.edit(os.path.join(self.new_dir, "runs.info"), b"300 50 500\r\n", b"301 50 500\r\n")
        self.edit(os.path.join(self.new_dir, "TRAINING.WEIGHTS"), b"2.3197634\r\n", b"2.3197635\r\n")
        self.new = self.network(self.new_dir)

        os.makedirs(self.bin)
        executable(os.path.join(self.bin, "cmake"), "#!/bin/sh\n")
        for d in ("tools/slabfe", "tools/train", "PAVRESP"):
            os.makedirs(os.path.join(self.build, d))
        os.symlink(PAVNET, os.path.join(self.build, "PAVRESP", "PAVNET"))
        # Every case answered at once; each batch and fit logged.
        executable(os.path.join(self.build, "tools/slabfe/slabfe"), f"""#!/bin/sh
case $1 in
  sample) ;;
  batch) echo batch >>{self.log}; awk '{{print 100 + NR, 200, 0.1}}' "$2" ;;
  *) exit 2 ;;
esac
""")
        executable(os.path.join(self.build, "tools/train/pavtrain"), f"""#!/bin/sh
case $1 in
  fit) echo fit >>{self.log}
       while [ "$1" != --out ]; do shift; done
       mkdir "$2" && cp {self.new_dir}/runs.info {self.new_dir}/TRAINING.WEIGHTS "$2" ;;
  predict) echo "the report begins" >&2; exit {STOPPED} ;;
  *) exit 2 ;;
esac
""")

    def tearDown(self):
        self.tmp.cleanup()

    def data(self, name):
        return os.path.join(self.root, "data", name)

    def network(self, folder):
        return [read(os.path.join(folder, f)) for f in NETWORK]

    def edit(self, path, old, new):
        text = read(path)
        self.assertEqual(text.count(old), 1)
        with open(path, "wb") as f:
            f.write(text.replace(old, new))

    def stand_in(self, name, text):
        executable(os.path.join(self.bin, name), "#!/bin/sh\n" + text)

    def run_script(self):
        env = dict(os.environ, PATH=self.bin + os.pathsep + os.environ["PATH"])
        return subprocess.run(["bash", os.path.join(self.root, "tools", "train", "regenerate.sh"), "--jobs", "2",
                               self.build], env=env, capture_output=True, text=True, timeout=300)

    def logged(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log) as f:
            return f.read().split()

    def left_over(self):
        return sorted(f for d in ("data", "dist") for f in os.listdir(os.path.join(self.root, d))
                      if f.endswith((".new", ".old")))

    def test_a_data_set_is_solved_again_unless_whole(self):
        cases = [
            ("header only", "slab-grid3.csv", lambda t: t[:t.index("\n") + 1]),
            ("cut at a line end", "slab-sweeps.csv", lambda t: t[:t.rindex("\n", 0, len(t) // 2) + 1]),
            ("cut mid-number", "slab-test-box-edges.csv", lambda t: t[:-18]),
            ("a case over", "slab-test-box-edges.csv", one_case_more),
            ("missing", "slab-grid3.csv", None),
        ]
        for name, broken, edit in cases:
            with self.subTest(name):
                kept = {f: os.stat(self.data(f)).st_ino for f in SOLVED if f != broken}
                if edit:
                    with open(self.data(broken)) as f:
                        text = edit(f.read())
                    with open(self.data(broken), "w") as f:
                        f.write(text)
                else:
                    os.unlink(self.data(broken))
                if os.path.exists(self.log):
                    os.unlink(self.log)
                done = self.run_script()
                self.assertEqual(done.returncode, STOPPED, done.stderr)
                self.assertEqual(self.logged(), ["batch", "fit"])
                rows = read_table(self.data(broken), extra=True)
                self.assertEqual(len(rows), SOLVED[broken])
                self.assertEqual({(r["sigma_y"], r["deflection"]) for r in rows}, {("200", "0.1")})
                self.assertEqual({f: os.stat(self.data(f)).st_ino for f in kept}, kept)
                self.assertEqual(self.left_over(), [])

    def test_a_write_cut_short_leaves_no_data_set(self):
        # The box's rows go through cut; this one stops after 100 of them,
        # as a write stops on a full disk or a signal.
        os.unlink(self.data("slab-test-box-edges.csv"))
        self.stand_in("cut", "/usr/bin/cut \"$@\" | head -n 100\nexit 1\n")
        done = self.run_script()
        self.assertNotIn(done.returncode, (0, STOPPED), done.stderr)
        self.assertFalse(os.path.exists(self.data("slab-test-box-edges.csv")))
        self.assertEqual(self.left_over(), [])
        self.assertEqual(self.logged(), ["batch"])

    def test_search_data_not_whole_stops_before_training(self):
        with open(self.data("slab-search-pool.csv")) as f:
            pool = f.read()
        cases = [("header only", pool[:pool.index("\n") + 1], ": no cases"),
                 ("cut mid-number", pool[:-5], ":3: cut off")]
        for name, text, reason in cases:
            with self.subTest(name):
                with open(self.data("slab-search-pool.csv"), "w") as f:
                    f.write(text)
                done = self.run_script()
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn(self.data("slab-search-pool.csv") + reason, done.stderr)
                self.assertIn("data/slab-search-pool.csv is missing or incomplete", done.stderr)
                self.assertEqual(self.logged(), [])

    def test_the_new_network_replaces_the_old_whole(self):
        done = self.run_script()
        self.assertEqual(done.returncode, STOPPED, done.stderr)
        self.assertEqual(self.network(os.path.join(self.root, "dist")), self.new)
        self.assertEqual(self.left_over(), [])

    def test_a_network_the_engine_cannot_run_stays_out(self):
        weights = os.path.join(self.new_dir, "TRAINING.WEIGHTS")
        with open(weights, "rb") as f:
            lines = f.readlines()
        with open(weights, "wb") as f:
            f.writelines(lines[:len(lines) // 2])
        done = self.run_script()
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn("F6501: READ(TRAINING.WEIGHTS)", done.stderr)
        self.assertIn("PAVNET cannot run the new network: dist/ keeps the old one", done.stderr)
        self.assertEqual(self.network(os.path.join(self.root, "dist")), self.old)
        self.assertEqual(self.left_over(), [])

    def test_runs_info_not_replaced_puts_the_old_weights_back(self):
        dist = os.path.join(self.root, "dist")
        cases = [
            ("the old weights back", "*/runs.info.new", "the old weights are back, dist/ keeps the old network",
             self.old, []),
            ("nor the old weights", "*/runs.info.new|*/TRAINING.WEIGHTS.old",
             "nor the old weights put back: dist/ holds the new weights with the old runs.info, the old weights "
             "are dist/TRAINING.WEIGHTS.old", [self.old[0], self.new[1]], ["TRAINING.WEIGHTS.old"]),
        ]
        # With no weights in dist/ before, the new ones go again.
        cases.append(("no old weights", "*/runs.info.new", "the new weights were taken out again",
                      None, []))
        for name, failing, message, after, left in cases:
            with self.subTest(name):
                for f, text in zip(NETWORK, self.old):
                    with open(os.path.join(dist, f), "wb") as out:
                        out.write(text)
                if after is None:
                    os.unlink(os.path.join(dist, "TRAINING.WEIGHTS"))
                for f in self.left_over():
                    os.unlink(os.path.join(dist, f))
                # mv failing for these sources, as it may on a failing disk.
                self.stand_in("mv", f"for a; do case $a in {failing}) echo \"mv: $a: no\" >&2; exit 1;; esac; done\n"
                              "exec /bin/mv \"$@\"\n")
                done = self.run_script()
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertIn("dist/runs.info was not replaced", done.stderr)
                self.assertIn(message, done.stderr)
                if after is None:
                    self.assertFalse(os.path.exists(os.path.join(dist, "TRAINING.WEIGHTS")))
                else:
                    self.assertEqual(self.network(dist), after)
                self.assertEqual(self.left_over(), left)
                if left:
                    self.assertEqual(read(os.path.join(dist, "TRAINING.WEIGHTS.old")), self.old[1])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
