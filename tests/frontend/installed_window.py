"""An installed PAVRESP as a user meets it, through the accessibility
interface: "Choose Typical Values" and "Run ANN" with results.out deleted,
then "Run ANN" with an x-distance of 0. The boxes must show the values
given for the two runs without a warning about the trained range (the
inputs lie inside it), and query.info and results.out must be in the
working folder given.

Usage (on a display, inside a session bus with the accessibility bus):
  python3 installed_window.py PAVRESP WORKING_FOLDER X1 Y1 D1 X2 Y2 D2
"""
import os
import subprocess
import sys

import pyatspi

from atspi_program import fail, texts_of, wait_for

BOX_NAMES = ["Stress-x max.", "Stress-y max.", "Maximum deflection"]
TYPICAL_QUERY = b"40\r\n50\r\n300\r\n15\r\n50\r\n50\r\n"


def main():
    program, folder, expected = sys.argv[1], sys.argv[2], [sys.argv[3:6], sys.argv[6:9]]
    query, results = os.path.join(folder, "query.info"), os.path.join(folder, "results.out")
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    process = subprocess.Popen([program], env=environment, cwd="/")

    def find_app():
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.get_process_id() == process.pid and app.childCount > 0:
                return app
        return None

    try:
        app = wait_for("the window", find_app)

        def find(name, role):
            found = pyatspi.findDescendant(
                app, lambda a: a.getRole() == role and (a.name == name or name in a.description))
            return found or fail("no %s named %r" % (role, name))

        def press(name):
            find(name, pyatspi.ROLE_PUSH_BUTTON).queryAction().doAction(0)

        def messages():
            return [label.name for dialog in pyatspi.findAllDescendants(
                app, lambda a: a.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG))
                for label in pyatspi.findAllDescendants(dialog, lambda a: a.getRole() == pyatspi.ROLE_LABEL)]

        def warnings():
            return [(a.name, a.description) for a in pyatspi.findAllDescendants(
                app, lambda a: a.getRole() == pyatspi.ROLE_LABEL
                and "trained range" in (a.name + " " + a.description).lower()
                and a.getState().contains(pyatspi.STATE_SHOWING))]

        def read_file(path):
            try:
                with open(path, "rb") as f:
                    return f.read()
            except OSError:
                return None

        boxes = [find(name, pyatspi.ROLE_TEXT) for name in BOX_NAMES]

        def shown():
            return texts_of(boxes)

        x_distance = find("x-distance", pyatspi.ROLE_COMBO_BOX)
        x_text = pyatspi.findDescendant(x_distance, lambda a: a.getRole() == pyatspi.ROLE_TEXT)

        press("Choose Typical Values")
        wait_for("the typical query in " + query, lambda: read_file(query) == TYPICAL_QUERY or messages())
        if messages():
            fail("Choose Typical Values: %r" % messages())
        if os.path.lexists(results):
            os.remove(results)
        for round_number, values in enumerate(expected):
            if round_number == 1:
                x_text.queryEditableText().setTextContents("0")
            press("Run ANN")
            wait_for("the results of run %d" % (round_number + 1), lambda: messages() or shown() == values, shown)
            if messages():
                fail("run %d: %r" % (round_number + 1, messages()))
            if warnings():
                fail("run %d shows %r" % (round_number + 1, warnings()))
            if read_file(results).count(b"\r\n") != 6:
                fail("%s holds %r" % (results, read_file(results)))
        print("in %s, without results.out at first: typical values %s, x 0: %s"
              % (folder, " / ".join(expected[0]), " / ".join(expected[1])))
    finally:
        process.terminate()
        process.wait(10)


main()
