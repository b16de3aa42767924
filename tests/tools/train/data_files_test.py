#!/usr/bin/python3
"""The training scripts' CSV reader: what it refuses, naming file and line,
what it takes, and that search.py and report.py read through it.
Usage: data_files_test.py PAVTRAIN SOURCE_DIR"""
import glob
import os
import subprocess
import sys
import unittest

PAVTRAIN, SOURCE = sys.argv[1], sys.argv[2]
TOOLS = os.path.join(SOURCE, "tools", "train")
sys.path.insert(0, TOOLS)
from data_files import read_table  # noqa: E402
from scratch import ScratchCase  # noqa: E402

HEADER = "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection\n"
ROW = "0,40,50,300,15,50,50,307.5,408.2,0.0398\n"
SECOND = "1,40,50,300,15,50,50,307.5,408.2,0.0398\n"


def with_field(column, text):
    """A second row with one field replaced."""
    fields = SECOND.rstrip("\n").split(",")
    fields[HEADER.strip().split(",").index(column)] = text
    return HEADER + ROW + ",".join(fields) + "\n"


# Files that the scripts refuse, with the end of the message from file:line
# on. All but the one with a column more are refused by pavtrain too.
BAD = [
    ("cut mid-number", HEADER + ROW + SECOND[:-4], ":3: cut off (no line end): '1,40,"),
    ("a field short", HEADER + ROW + "1,40,50,300,15,50,50,307.5,408.2\n", ":3: 9 fields, the header has 10"),
    ("a field over", HEADER + ROW + "1,40,50,300,15,50,50,307.5,408.2,0.04,7\n", ":3: 11 fields"),
    ("NaN", with_field("sigma_y", "nan"), ":3: sigma_y is not a number: 'nan'"),
    ("infinity", with_field("x", "inf"), ":3: x is not a number"),
    ("a word", with_field("t", "thick"), ":3: t is not a number"),
    ("empty", with_field("k", ""), ":3: k is not a number"),
    # float() takes these; pavtrain does not.
    ("underscores", with_field("k", "3_00"), ":3: k is not a number"),
    ("blanks inside", with_field("k", "3 00"), ":3: k is not a number"),
    ("hexadecimal", with_field("ltex", "0x32"), ":3: ltex is not a number"),
    ("beyond a double", with_field("y", "1e999"), ":3: y is not a number"),
    ("beyond a 4-byte real", with_field("sigma_x", "1e39"), ":3: sigma_x is too large for a 4-byte real"),
    ("a response of 0", with_field("deflection", "0"), ":3: deflection is not positive"),
    ("a negative response", with_field("sigma_x", "-307.5"), ":3: sigma_x is not positive"),
    # Rounded to a 4-byte real, just below the smallest normal one.
    ("a response too small", with_field("sigma_y", "1.1754942e-38"),
     ":3: sigma_y is too small for a 4-byte real"),
    ("a case not whole", with_field("case", "1.5"), ":3: case is not a whole number"),
    ("a case too large", with_field("case", "9007199254740994"), ":3: case number too large"),
    ("a case twice", HEADER + ROW + ROW, ":3: case 0 appears twice (first on line 2)"),
    # The first fault in line order, as pavtrain names it.
    ("two cases twice", HEADER + ROW + SECOND + SECOND + ROW, ":4: case 1 appears twice (first on line 3)"),
    ("a bad field, then a cut", with_field("t", "thick") + SECOND[:-4], ":3: t is not a number"),
    ("another header", "case,x,y\n0,1,2\n", ":1: the header should be case,x,y,k,t,ltex,ltey,"),
    ("a column more", HEADER.replace("\n", ",base\n") + ROW.replace("\n", ",Typical\n"), ":1:"),
    ("nothing", "", ": no header line"),
]
# What pavtrain takes: CR LF ends, blanks around fields, a line of blanks,
# further columns counted but not read (one of them of a name taken), the
# largest case number told apart from the next, a response that rounds up
# to the smallest normal 4-byte real, a last line of blanks without its end.
GOOD = ("case, x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection,base,note,x\r\n"
        " 0 ,40,50,300,15,50,50,307.5,408.2,4E-2,Typical,anything,abc\r\n"
        "  \r\n"
        "9007199254740993,+0,50,3e2,15.,.5e2,50,307.5,1.1754943e-38,0.04,Edge,,\r\n  ")


class Files(ScratchCase):
    def refusal(self, path, **options):
        with self.assertRaises(SystemExit) as e:
            read_table(path, **options)
        return str(e.exception.code)


class ReadTable(Files):
    def test_a_bad_file_is_refused_at_its_line(self):
        for name, content, message in BAD:
            with self.subTest(name):
                path = self.write("set.csv", content)
                self.assertIn(path + message, self.refusal(path))

    def test_what_pavtrain_takes_is_taken(self):
        path = self.write("set.csv", GOOD)
        rows = read_table(path, extra=True)
        self.assertEqual([(r["case"], r["x"], r["deflection"], r["note"]) for r in rows],
                         [("0", "40", "4E-2", "anything"), ("9007199254740993", "+0", "0.04", "")])
        # Words where asked for, numbers elsewhere.
        rows = read_table(path, ("case", "x", "y", "k", "t", "ltex", "ltey", "sigma_x", "sigma_y", "deflection",
                                 "base"), extra=True, words=("base",))
        self.assertEqual([r["base"] for r in rows], ["Typical", "Edge"])
        self.assertIn(":2: base is not a number", self.refusal(path, columns=tuple(HEADER.strip().split(","))
                                                               + ("base",), extra=True))
        self.assertEqual(read_table(self.write("header.csv", HEADER)), [])
        # By position: of two columns of one name, the first is the one read.
        twice = self.write("twice.csv", HEADER.replace("\n", ",x\n") + ROW.replace(",40,", ",forty,", 1)
                           .replace("\n", ",40\n"))
        self.assertIn(":2: x is not a number: 'forty'", self.refusal(twice, extra=True))

    def test_pavtrain_takes_and_refuses_the_same(self):
        # Read as search.py reads its --known files, further columns allowed.
        net = os.path.join(SOURCE, "dist")
        for name, content, message in BAD + [("good", GOOD, None)]:
            with self.subTest(name):
                path = self.write("set.csv", content)
                try:
                    read_table(path, extra=True)
                    taken = True
                except SystemExit:
                    taken = False
                done = subprocess.run([PAVTRAIN, "predict", "--net", net, "--data", path, "--out",
                                       os.path.join(self.dir.name, "pred.csv")], capture_output=True, text=True)
                self.assertEqual(done.returncode == 0, taken, done.stderr)
                # Both name the same line.
                line = message and message.split(":")[1]
                if line and line.isdigit() and not name.startswith("a column more"):
                    self.assertIn(f": line {line}: ", done.stderr)

    def test_every_data_set_in_data_is_taken_whole(self):
        files = sorted(glob.glob(os.path.join(SOURCE, "data", "*.csv")))
        self.assertGreater(len(files), 30)
        for path in files:
            with self.subTest(os.path.basename(path)):
                with open(path) as f:
                    self.assertEqual(len(read_table(path, extra=True)), len(f.readlines()) - 1)


class Check(Files):
    def check(self, path, *options):
        # A FIFO read as a file would wait for a writer.
        return subprocess.run([sys.executable, os.path.join(TOOLS, "data_files.py"), path, *options],
                              capture_output=True, text=True, timeout=60)

    def test_a_data_set_is_whole_with_its_cases(self):
        whole = self.write("whole.csv", HEADER + ROW + SECOND)
        header = self.write("header.csv", HEADER)
        cut = self.write("cut.csv", (HEADER + ROW)[:-1])
        fifo = os.path.join(self.dir.name, "fifo.csv")
        os.mkfifo(fifo)
        missing = os.path.join(self.dir.name, "missing.csv")
        cases = [
            ("all its cases", whole, ["--cases", "2"], 0, ""),
            ("at least one", whole, [], 0, ""),
            ("a case short", whole, ["--cases", "3"], 1, whole + ": 2 cases, expected 3"),
            ("a case over", whole, ["--cases", "1"], 1, whole + ": 2 cases, expected 1"),
            ("the header alone", header, [], 1, header + ": no cases"),
            ("the last line cut", cut, ["--cases", "1"], 1, cut + ":2: cut off"),
            ("a FIFO", fifo, [], 1, fifo + ": not a regular file"),
            ("no file", missing, [], 1, missing + ": No such file or directory"),
        ]
        for name, path, options, status, message in cases:
            with self.subTest(name):
                done = self.check(path, *options)
                self.assertEqual(done.returncode, status, done.stderr)
                self.assertIn(message, done.stderr)


class Scripts(Files):
    """The scripts stop on a bad file before they use any of it."""

    def test_search_refuses_a_bad_known_file_before_solving(self):
        with open(os.path.join(SOURCE, "data", "slab-test-box-edges.csv")) as f:
            box = f.read()
        cases = [
            ("the last number cut", box[:-18], ":449: cut off"),
            ("the last line cut to one number", box[:box.rindex("\n", 0, -1) + 1] + "0.01", ":449: cut off"),
            ("NaN", box.replace(",0.476142739841255\n", ",nan\n", 1), ":2: deflection is not a number"),
        ]
        solves = os.path.join(self.dir.name, "solves")
        slabfe = self.write("slabfe", f"#!/bin/sh\necho \"$@\" >>{solves}\nexit 1\n")
        os.chmod(slabfe, 0o755)
        good = os.path.join(SOURCE, "data", "slab-grid3.csv")
        for name, content, message in cases:
            with self.subTest(name):
                bad = self.write("box.csv", content)
                done = subprocess.run([sys.executable, os.path.join(TOOLS, "search.py"), "--slabfe", slabfe,
                                       "--pavtrain", PAVTRAIN, "--net", os.path.join(SOURCE, "dist"),
                                       "--known", good, bad, "--report", os.path.join(self.dir.name, "report.md")],
                                      capture_output=True, text=True, timeout=120)
                self.assertNotEqual(done.returncode, 0)
                self.assertIn(bad + message, done.stderr)
                self.assertFalse(os.path.exists(solves))
                self.assertFalse(os.path.exists(os.path.join(self.dir.name, "report.md")))

    def test_report_refuses_a_cut_prediction_file(self):
        header = HEADER.strip() + ",net_sigma_x,net_sigma_y,net_deflection,engine_sigma_x,engine_sigma_y," \
                                  "engine_deflection\n"
        pred = self.write("pred.csv", header + ROW.strip() + ",307,408,0.04,307,408,0.0")
        docs = os.path.join(self.dir.name, "docs")
        os.mkdir(docs)
        options = ["--test", "t", pred, "records", "1"] + [
            a for o in ("sweeps", "sweep-pred", "sweep-records", "presets", "preset-records", "corner-records",
                        "runs-info", "search", "facts", "adversarial") for a in ("--" + o, o)]
        done = subprocess.run([sys.executable, os.path.join(TOOLS, "report.py"), *options, "--docs", docs],
                              capture_output=True, text=True, timeout=120)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn(pred + ":2: cut off", done.stderr)
        self.assertEqual(os.listdir(docs), [])


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
