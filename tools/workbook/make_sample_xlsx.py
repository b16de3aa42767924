"""Writes the plot workbook as .xlsx: one worksheet per entry of the front
end's plot list, each with the engine's predictions over a sweep of one input
at three levels of another, and a line chart of them.

Run with /usr/bin/python3, which sees Debian's python3-openpyxl.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile

from openpyxl import Workbook
from openpyxl.chart import LineChart, Reference
from openpyxl.styles import Alignment, Font

# The front end's typical case, in the engine's input order.
TYPICAL = {"x": 40, "y": 50, "k": 300, "t": 15, "lte": 50}

INPUT_LABELS = {
    "x": "x-distance of the gear to the slab edge (in.)",
    "y": "y-distance of the gear to the slab edge (in.)",
    "k": "modulus of subgrade reaction k (psi/in.)",
    "t": "slab thickness (in.)",
    "lte": "load transfer efficiency in x and y (%)",
}
SHORT = {"x": "x", "y": "y", "k": "k", "t": "t", "lte": "LTE"}

# The values the front end's lists offer.
SWEEPS = {
    "x": [0, 10, 20, 30, 40, 50, 60, 70, 80, 85],
    "k": [50, 100, 150, 200, 250, 300, 350, 400, 450, 500],
    "t": [12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24],
    "lte": [25, 30, 40, 50, 60, 70, 80, 90],
}

# (plot-list entry, sheet name, response, swept input, input at three levels)
PLOTS = [
    ("Max. Deflection vs. Gear Location", "Deflection vs. Gear Location", "deflection", "x", ("y", [0, 50, 115])),
    ("Max. Deflection vs. k Modulus", "Deflection vs. k Modulus", "deflection", "k", ("t", [12, 18, 24])),
    ("Max. Deflection vs. LTE", "Deflection vs. LTE", "deflection", "lte", ("k", [100, 300, 500])),
    ("Max. Deflection vs. Slab Thickness", "Deflection vs. Slab Thickness", "deflection", "t", ("k", [100, 300, 500])),
    ("Max. Stress vs. Gear Location", "Stress vs. Gear Location", "stress", "x", ("y", [0, 50, 115])),
    ("Max. Stress vs. k Modulus", "Stress vs. k Modulus", "stress", "k", ("t", [12, 18, 24])),
    ("Max. Stress vs. LTE", "Stress vs. LTE", "stress", "lte", ("k", [100, 300, 500])),
    ("Max. Stress vs. Slab Thickness", "Stress vs. Slab Thickness", "stress", "t", ("k", [100, 300, 500])),
]

# The sheet the front end's last plot entry stands for opens first.
ACTIVE_PLOT = "Max. Stress vs. Slab Thickness"


def engine_vector(case):
    return [case["x"], case["y"], case["k"], case["t"], case["lte"], case["lte"]]


def run_engine(engine, network_dir, vectors):
    """Runs PAVNET once over all vectors; returns (x-stress, y-stress, deflection) per vector."""
    with tempfile.TemporaryDirectory() as folder:
        for name in ("runs.info", "TRAINING.WEIGHTS"):
            shutil.copy(os.path.join(network_dir, name), folder)
        shutil.copy(engine, os.path.join(folder, "PAVNET"))
        with open(os.path.join(folder, "query.info"), "wb") as query:
            for vector in vectors:
                query.write(b"".join(b"%r\r\n" % v for v in vector))
        open(os.path.join(folder, "results.out"), "wb").close()
        done = subprocess.run([os.path.join(folder, "PAVNET")], cwd=folder, capture_output=True, stdin=subprocess.DEVNULL)
        if done.returncode != 1 or b"run-time error F6501: READ(query.info)" not in done.stderr:
            sys.exit("PAVNET did not complete its run:\n%s%s" % (done.stdout.decode(), done.stderr.decode()))
        with open(os.path.join(folder, "results.out"), "rb") as results:
            fields = [line.strip() for line in results.read().split(b"\n") if line.strip()]
    values = [float(f) if not f.startswith(b"*") else None for f in fields]
    outputs = values[3:]  # the first pass is the engine's own default inputs
    if len(outputs) != 3 * len(vectors):
        sys.exit("PAVNET wrote %d results for %d vectors" % (len(outputs), len(vectors)))
    return [tuple(outputs[3 * i:3 * i + 3]) for i in range(len(vectors))]


def cases_of(plot):
    _, _, _, swept, (level_input, levels) = plot
    return [[dict(TYPICAL, **{swept: value, level_input: level}) for value in SWEEPS[swept]] for level in levels]


def add_sheet(book, plot, predictions):
    entry, sheet_name, response, swept, (level_input, levels) = plot
    sheet = book.create_sheet(sheet_name)
    sheet["A1"] = entry
    sheet["A1"].font = Font(bold=True, size=14)
    fixed = [k for k in ("x", "y", "k", "t", "lte") if k not in (swept, level_input)]
    sheet["A2"] = "Other inputs at the typical case: " + ", ".join(
        "%s = %s" % (SHORT[k], TYPICAL[k]) for k in fixed) + "; predictions of the network shipped with PAVRESP."

    header_row = 4
    sheet.cell(row=header_row, column=1, value=INPUT_LABELS[swept])
    columns = []
    for level in levels:
        if response == "deflection":
            columns.append(("Deflection (in.), %s = %s" % (SHORT[level_input], level), level, 2))
        else:
            columns.append(("Stress-x (psi), %s = %s" % (SHORT[level_input], level), level, 0))
            columns.append(("Stress-y (psi), %s = %s" % (SHORT[level_input], level), level, 1))
    for c, (title, _, _) in enumerate(columns, start=2):
        cell = sheet.cell(row=header_row, column=c, value=title)
        cell.alignment = Alignment(wrap_text=True)
    for r, value in enumerate(SWEEPS[swept], start=header_row + 1):
        sheet.cell(row=r, column=1, value=value)
        for c, (_, level, which) in enumerate(columns, start=2):
            sheet.cell(row=r, column=c, value=predictions[level][r - header_row - 1][which])
    sheet.row_dimensions[header_row].height = 30
    sheet.column_dimensions["A"].width = 24
    for c in range(2, len(columns) + 2):
        sheet.column_dimensions[sheet.cell(row=1, column=c).column_letter].width = 16

    last_row = header_row + len(SWEEPS[swept])
    chart = LineChart()
    chart.title = entry
    chart.x_axis.title = INPUT_LABELS[swept]
    chart.y_axis.title = "Maximum deflection (in.)" if response == "deflection" else "Maximum stress (psi)"
    chart.height = 10
    chart.width = 20
    data = Reference(sheet, min_col=2, max_col=len(columns) + 1, min_row=header_row, max_row=last_row)
    chart.add_data(data, titles_from_data=True)
    chart.set_categories(Reference(sheet, min_col=1, min_row=header_row + 1, max_row=last_row))
    sheet.add_chart(chart, "A%d" % (last_row + 3))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--engine", required=True, help="the built PAVNET program")
    parser.add_argument("--network", required=True, help="folder with runs.info and TRAINING.WEIGHTS")
    parser.add_argument("--output", required=True, help="the .xlsx to write")
    args = parser.parse_args()

    book = Workbook()
    book.remove(book.active)
    for plot in PLOTS:
        levels = plot[4][1]
        sweeps = cases_of(plot)
        flat = [engine_vector(case) for cases in sweeps for case in cases]
        outputs = run_engine(args.engine, args.network, flat)
        per_level = {}
        for i, level in enumerate(levels):
            n = len(sweeps[i])
            per_level[level] = outputs[i * n:(i + 1) * n]
        add_sheet(book, plot, per_level)
    book.active = [p[0] for p in PLOTS].index(ACTIVE_PLOT)
    book.save(args.output)


if __name__ == "__main__":
    main()
