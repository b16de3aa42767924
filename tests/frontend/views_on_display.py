"""The installed program's gear, assembly and plot windows as a user and a
screen reader meet them: opened by real clicks and key presses, found
through the accessibility interface by their names, their numbers read
there and compared with runs of PAVNET and slabfe made here. With
--screenshots DIR it saves a picture of each window into DIR.

Usage (on a display, inside a session bus with the accessibility bus):
  python3 views_on_display.py INSTALL_DIR [--screenshots DIR]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi

from atspi_program import application_of, fail, texts_of, wait_for

INPUTS = ["x-distance", "y-distance", "modulus of subgrade", "slab thickness",
          "load transfer efficiency in the x-direction",
          "load transfer efficiency in the y-direction"]
BOXES = ["Stress-x max.", "Stress-y max.", "Maximum deflection"]
GEAR = "Boeing B-777 Main Gear Configuration"
ASSEMBLY = "FEPLATE Four Slab Assembly with FE Mesh"
# The plot list as it shows its entries, sorted.
PLOTS = ["Max. Deflection vs. Gear Location", "Max. Deflection vs. k Modulus",
         "Max. Deflection vs. LTE", "Max. Deflection vs. Slab Thickness",
         "Max. Stress vs. Gear Location", "Max. Stress vs. k Modulus",
         "Max. Stress vs. LTE", "Max. Stress vs. Slab Thickness"]
CASE = ["30", "40", "150", "14", "60", "45"]


def find(root, name, role=None):
    """The first control by that name, not looking inside tables: a plot's
    table has thousands of cells, each a round trip on the bus."""
    for i in range(root.childCount):
        child = root.getChildAtIndex(i)
        if child is None:
            continue
        if (role is None or child.getRole() == role) and name in (child.name, child.description):
            return child
        if child.getRole() not in (pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE):
            found = find(child, name, role)
            if found is not None:
                return found
    return None


def press(control):
    control.queryAction().doAction(0)


def click(control):
    x, y, w, h = control.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    subprocess.run(["xdotool", "mousemove", str(x + w // 2), str(y + h // 2), "click", "1"], check=True)


def key(*names):
    subprocess.run(["xdotool", "key", "--delay", "40"] + list(names), check=True)


def engine_records(install, vectors):
    """PAVNET's records for the vectors, default pass left out."""
    folder = tempfile.mkdtemp()
    try:
        for name in ("runs.info", "TRAINING.WEIGHTS"):
            shutil.copy(os.path.join(install, name), folder)
        with open(os.path.join(folder, "query.info"), "wb") as query:
            for vector in vectors:
                query.write(b"".join(v.encode() + b"\r\n" for v in vector))
        open(os.path.join(folder, "results.out"), "wb").close()
        subprocess.run([os.path.join(install, "PAVNET")], cwd=folder, stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "results.out"), "rb") as results:
            return [float(line) for line in results.read().split(b"\n") if line.strip()][3:]
    finally:
        shutil.rmtree(folder)


class Program:
    def __init__(self, install):
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.process = subprocess.Popen([os.path.join(install, "PAVRESP")], env=environment)
        self.app = wait_for("the program on the accessibility bus",
                            lambda: application_of(self.process.pid))
        self.form = wait_for("the main window", lambda: self.frame("ANN Toolbox"))

    def frame(self, name):
        for i in range(self.app.childCount):
            child = self.app.getChildAtIndex(i)
            if child is not None and child.name.startswith(name):
                return child
        return None

    def window(self, name):
        return wait_for("the window " + repr(name), lambda: self.frame(name))

    def gone(self, name):
        wait_for("the window %r to close" % name, lambda: self.frame(name) is None)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def is_number(text):
    try:
        float(text)
        return True
    except ValueError:
        return False


def screenshot(directory, title, file_name):
    if directory is None:
        return
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                           capture_output=True, text=True).stdout.split()
    if not found:
        fail("no X window named %r" % title)
    time.sleep(0.4)
    subprocess.run(["import", "-window", found[-1], os.path.join(directory, file_name)], check=True)


def main():
    install = sys.argv[1]
    shots = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--screenshots" else None
    program = Program(install)
    try:
        form = program.form
        fields = []
        for name in INPUTS:
            combo = find(form, name, pyatspi.ROLE_COMBO_BOX)
            fields.append([combo.getChildAtIndex(i) for i in range(combo.childCount)
                           if combo.getChildAtIndex(i).getRole() == pyatspi.ROLE_TEXT][0])
        for field, text in zip(fields, CASE):
            field.queryEditableText().setTextContents(text)
        boxes = [find(form, name, pyatspi.ROLE_TEXT) for name in BOXES]
        press(find(form, "Run ANN", pyatspi.ROLE_PUSH_BUTTON))
        # Numbers in all three boxes, not merely other texts: read before
        # the window has drawn them, the boxes' texts can still be changing.
        shown = wait_for("the results", lambda: (lambda now: now if all(map(is_number, now)) else None)(
            texts_of(boxes)))
        screenshot(shots, "ANN Toolbox.*", "main-window.png")

        # The gear.
        click(find(form, GEAR, pyatspi.ROLE_PUSH_BUTTON))
        gear = program.window(GEAR)
        dimensions = find(gear, "Gear dimensions")
        for number in ("57 in.", "55 in.", "16.29 in.", "13.75 in.", "52000 lb", "232.2 psi"):
            if number not in dimensions.description:
                fail("the gear window does not give %s: %r" % (number, dimensions.description))
        screenshot(shots, GEAR, "gear-window.png")
        press(find(gear, "Close", pyatspi.ROLE_PUSH_BUTTON))
        program.gone(GEAR)

        # The assembly, solved with the slab model.
        click(find(form, ASSEMBLY, pyatspi.ROLE_PUSH_BUTTON))
        assembly = program.window(ASSEMBLY)
        press(find(assembly, "Solve with the slab model", pyatspi.ROLE_PUSH_BUTTON))
        table = find(assembly, "Slab model and network").queryTable()
        wait_for("the slab model's values", lambda: table.getAccessibleAt(2, 3).name, timeout=300)
        solved = subprocess.run([os.path.join(install, "slabfe"), "solve"] + CASE,
                                capture_output=True, text=True, check=True).stdout.split("\n")[0].split()
        network = engine_records(install, [CASE])
        for row in range(3):
            decimals = 5 if row == 2 else 1
            if table.getAccessibleAt(row, 1).name != "%.*f" % (decimals, float(solved[row])):
                fail("row %d: the window shows %r, slabfe solve %s"
                     % (row, table.getAccessibleAt(row, 1).name, solved[row]))
            if row < 2 and table.getAccessibleAt(row, 2).name != "%.1f" % network[row]:
                fail("row %d: the network column shows %r, PAVNET %r"
                     % (row, table.getAccessibleAt(row, 2).name, network[row]))
        screenshot(shots, ASSEMBLY, "assembly-window.png")
        press(find(assembly, "Close", pyatspi.ROLE_PUSH_BUTTON))
        program.gone(ASSEMBLY)

        # A current input outside the trained range: still plotted, and said.
        fields[2].queryEditableText().setTextContents("30")
        title = PLOTS[5]
        plots = find(form, "Plots", pyatspi.ROLE_COMBO_BOX)
        click(plots)
        time.sleep(0.3)
        key("Home", *(["Down"] * 5), "Return")
        window = program.window(title)
        status = wait_for("the trained range warning",
                          lambda: (lambda d: d if "Outside the trained range" in d else None)(
                              find(window, "Plot status").description))
        if "k = 30 (50\u2013500 psi/in.)" not in status:
            fail("the k plot at k 30 says %r" % status)
        screenshot(shots, title, "plot-outside.png")
        press(find(window, "Close", pyatspi.ROLE_PUSH_BUTTON))
        program.gone(title)
        fields[2].queryEditableText().setTextContents(CASE[2])

        # Every plot, chosen from the list with the keyboard; the last also
        # opens the workbook in a spreadsheet application, whose window
        # then covers the main window.
        for position, title in enumerate(PLOTS):
            click(plots)
            time.sleep(0.3)
            key("Home", *(["Down"] * position), "Return")
            window = program.window(title)
            point = wait_for("the current point of " + title,
                             lambda: find(window, "Current point").description)
            if "Stress" in title:
                for symbol, value in (("\u03c3x", shown[0]), ("\u03c3y", shown[1])):
                    if "%s = %s psi" % (symbol, value) not in point:
                        fail("%s: %r does not give the main window's %s %s" % (title, point, symbol, value))
            else:
                value = float(point.split("= ")[1].split(" ")[0])
                if abs(value - float(shown[2])) > 0.0005 + 1e-9:
                    fail("%s: %r against the main window's %s" % (title, point, shown[2]))
            if title == "Max. Stress vs. k Modulus":
                cells = find(window, title + " numbers").queryTable()
                vectors = [[CASE[0], CASE[1], cells.getAccessibleAt(r, 0).name] + CASE[3:]
                           for r in range(cells.nRows)]
                records = engine_records(install, vectors)
                for r in range(cells.nRows):
                    for c in (1, 2):
                        if float(cells.getAccessibleAt(r, c).name) != records[3 * r + c - 1]:
                            fail("k plot row %d: %r against PAVNET's %r"
                                 % (r, cells.getAccessibleAt(r, c).name, records[3 * r + c - 1]))
            screenshot(shots, title, "plot-%d.png" % position)
            press(find(window, "Close", pyatspi.ROLE_PUSH_BUTTON))
            program.gone(title)
        # The last plot's workbook, open in Calc: waited for, or a start
        # still under way escapes the wrapper's cleanup and leaves its
        # profile behind.
        if shutil.which("soffice"):
            workbook = os.path.join(install, "Sample.xls")
            wait_for("Calc started on " + workbook,
                     lambda: subprocess.run(["pgrep", "-f", "--", workbook],
                                            stdout=subprocess.DEVNULL).returncode == 0)

        print("gear, assembly and the eight plots shown and checked")
    finally:
        program.close()


main()
