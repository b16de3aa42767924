#!/usr/bin/python3
"""The CSV files that the training scripts read, held to the rules pavtrain
reads its data sets by (tools/train/samples.cpp): a file cut short, or one
with a word, NaN or a response of 0 in it, stops the script with the file and
line named, where Python's float() would take most of that and give figures
from part of the file.

As a program it checks that a slab-model data set is whole, for
regenerate.sh: status 0 when FILE holds N cases (without --cases, at least
one), else a message saying what is wrong.
Usage: data_files.py FILE [--cases N]
"""
import argparse
import math
import os
import stat
import struct

INPUTS = ("x", "y", "k", "t", "ltex", "ltey")
OUTPUTS = ("sigma_x", "sigma_y", "deflection")
COLUMNS = ("case",) + INPUTS + OUTPUTS  # the slab model's columns, first in every data set
# float() also takes blanks, underscores, "inf" and "nan"; strtod in pavtrain
# is kept to these characters.
DECIMAL_CHARACTERS = frozenset("0123456789+-.eE")
# The engine reads inputs and responses as 4-byte reals: from halfway between
# the largest one and the next power of two, a value rounds to infinity.
REAL_LIMIT = float.fromhex("0x1.ffffffp127")
# The smallest normal 4-byte real: a response below it would weigh its
# residual (by 1 / response) beyond any other.
REAL_MIN = 2.0 ** -126
# Case numbers beyond it are no longer told apart.
CASE_LIMIT = 2.0 ** 53


def as_real(value):
    """value rounded to the nearest 4-byte real, as the engine reads it."""
    return struct.unpack("f", struct.pack("f", value))[0]


def decimal(text):
    """The value of a plain finite decimal, or None for any other text."""
    if not text or not DECIMAL_CHARACTERS.issuperset(text):
        return None
    try:
        value = float(text)
    except ValueError:
        return None
    return value if math.isfinite(value) else None


def read_table(path, columns=COLUMNS, extra=False, words=()):
    """The rows of a CSV file as dicts from column to text, in file order.
    The header is columns, or starts with them if extra (further columns are
    counted, not read); every row has the header's number of fields. In
    columns other than words each field is a plain finite decimal, the
    inputs and responses 4-byte reals, the responses normal ones above 0,
    the case a whole number up to 2^53 and no case twice. Lines of blanks
    are skipped; a CR before a line end is dropped, blanks around a field
    too. Anything else exits, naming the file and the line."""
    def fail(line, why):
        raise SystemExit(f"{path}:{line}: {why}" if line else f"{path}: {why}")

    try:
        # A device or a FIFO would be read without end or wait for a writer.
        if not stat.S_ISREG(os.stat(path).st_mode):
            fail(None, "not a regular file")
        with open(path, encoding="utf-8", errors="replace", newline="") as f:
            lines = f.read().split("\n")
    except OSError as e:
        fail(None, e.strerror)
    header, rows, cases = None, [], {}
    for n, line in enumerate(lines, start=1):
        # What a writer leaves while it writes, or on a full disk: a number
        # cut short still reads as a number. Found in line order, as pavtrain
        # finds it.
        if n == len(lines) and line.strip(" \r"):
            fail(n, f"cut off (no line end): '{line}'")
        line = line.removesuffix("\r")
        if not line.strip(" "):
            continue
        fields = [field.strip(" ") for field in line.split(",")]
        if header is None:
            if fields[:len(columns)] != list(columns) or (len(fields) > len(columns) and not extra):
                fail(n, "the header should be " + ",".join(columns) + (",..." if extra else ""))
            header = fields
            continue
        if len(fields) != len(header):
            fail(n, f"{len(fields)} fields, the header has {len(header)}")
        # By position, as pavtrain reads: an extra column of a name already
        # taken is not the one read.
        row = {}
        for name, field in zip(header, fields):
            row.setdefault(name, field)
        for column in columns:
            if column in words:
                continue
            value = decimal(row[column])
            if value is None:
                fail(n, f"{column} is not a number: '{row[column]}'")
            if column in OUTPUTS and not value > 0:
                fail(n, f"{column} is not positive: '{row[column]}'")
            if column in INPUTS + OUTPUTS and abs(value) >= REAL_LIMIT:
                fail(n, f"{column} is too large for a 4-byte real: '{row[column]}'")
            if column in OUTPUTS and as_real(value) < REAL_MIN:
                fail(n, f"{column} is too small for a 4-byte real: '{row[column]}'")
            if column == "case":
                if value != math.floor(value):
                    fail(n, f"case is not a whole number: '{row[column]}'")
                if abs(value) > CASE_LIMIT:
                    fail(n, f"case number too large: '{row[column]}'")
                if value in cases:
                    fail(n, f"case {row[column]} appears twice (first on line {cases[value]})")
                cases[value] = n
        rows.append(row)
    if header is None:
        fail(None, "no header line")
    return rows


def numbers(rows, names):
    """The named columns of rows that read_table checked, a list per row."""
    return [[float(r[c]) for c in names] for r in rows]


def main():
    a = argparse.ArgumentParser(description="Checks that a slab-model data set is whole.")
    a.add_argument("file")
    a.add_argument("--cases", type=int, help="how many cases it must hold (default: at least one)")
    args = a.parse_args()
    count = len(read_table(args.file, extra=True))
    if args.cases is None and count == 0:
        raise SystemExit(f"{args.file}: no cases")
    if args.cases is not None and count != args.cases:
        raise SystemExit(f"{args.file}: {count} cases, expected {args.cases}")


if __name__ == "__main__":
    main()
