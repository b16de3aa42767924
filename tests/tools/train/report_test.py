#!/usr/bin/python3
"""The sweeps' turning points: where report.py puts them and what it ignores.
Usage: report_test.py SOURCE_DIR"""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(sys.argv[1], "tools", "train"))
from report import depth, extrema  # noqa: E402


class Extrema(unittest.TestCase):
    def test_turning_points(self):
        flat_top = [290 + 11 * (1 - ((x - 53) / 53) ** 2) for x in range(86)]
        cases = [
            ("rising", [1, 2, 3, 4, 5], []),
            ("a wiggle within the tolerance", [100, 101, 100.95, 102, 103], []),
            # The slab model's sigma_x against x through Edge: it rises to
            # 301 psi at x 53 and falls slowly.
            ("a flat top at its maximum", flat_top, [53]),
            ("a dip and a bump", [10, 8, 6, 7, 9, 12, 11, 9], [2, 5]),
            ("a plateau before a fall", [5, 6, 7, 7, 7, 7, 4, 3], [2]),
        ]
        for name, values, turns in cases:
            with self.subTest(name):
                self.assertEqual(extrema(values, 0.001), turns)

    def test_depth_is_how_far_the_curve_turns_back(self):
        values = [10, 8, 6, 7, 9, 12, 11, 9]
        turns = extrema(values, 0.001)
        self.assertEqual(depth(values, turns, 0), 4)  # 10 -> 6, back up to 12
        self.assertEqual(depth(values, turns, 1), 3)  # 12 -> 9 at the end


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
