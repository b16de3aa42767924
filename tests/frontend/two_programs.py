"""Two PAVRESP programs on one install folder, driven through the
accessibility interface as a screen reader would drive them: both press
"Run ANN" within milliseconds, with different x-distances, on an engine that
starts slowly. Each window must show the values of its own inputs, every time.
The result boxes take no text from outside, so each window switches between
two x-distances of different values, and a run is over once its boxes change
or its message shows.

Usage (on a display, inside a session bus with the accessibility bus):
  python3 two_programs.py PAVRESP INSTALL_DIR ROUNDS
"""
import os
import subprocess
import sys

import pyatspi

from atspi_program import application_of, fail, texts_of, wait_for

TYPICAL = ["40", "50", "300", "15", "50", "50"]
INPUT_NAMES = ["x-distance", "y-distance", "modulus of subgrade", "slab thickness",
               "load transfer efficiency in the x-direction",
               "load transfer efficiency in the y-direction"]
BOX_NAMES = ["Stress-x max.", "Stress-y max.", "Maximum deflection"]
# Two x-distances per window, each pair giving values of its own.
X_DISTANCES = (("0", "10"), ("85", "30"))


class Window:
    def __init__(self, program, environment):
        self.process = subprocess.Popen([program], env=environment)
        self.app = wait_for("the window of process %d" % self.process.pid,
                            lambda: application_of(self.process.pid))
        self.inputs = [self.text_of(self.find(name, pyatspi.ROLE_COMBO_BOX)) for name in INPUT_NAMES]
        self.boxes = [self.find(name, pyatspi.ROLE_TEXT) for name in BOX_NAMES]
        self.run_button = self.find("Run ANN", pyatspi.ROLE_PUSH_BUTTON)

    def find(self, name, role):
        # A list's accessible name is its text; its tooltip describes it.
        found = pyatspi.findDescendant(
            self.app, lambda a: a.getRole() == role and name in (a.name, a.description))
        if found is None:
            seen = pyatspi.findAllDescendants(self.app, lambda a: True)
            fail("no control named %r among %r" % (name, [(a.name, a.getRoleName()) for a in seen]))
        return found

    @staticmethod
    def text_of(combo):
        for i in range(combo.childCount):
            child = combo.getChildAtIndex(i)
            if child.getRole() == pyatspi.ROLE_TEXT:
                return child
        fail("list %r has no edit field" % combo.name)

    def set_inputs(self, texts):
        for field, text in zip(self.inputs, texts):
            field.queryEditableText().setTextContents(text)

    def shown(self):
        return texts_of(self.boxes)

    def messages(self):
        texts = []
        for dialog in pyatspi.findAllDescendants(
                self.app, lambda a: a.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)):
            texts += [label.name for label in pyatspi.findAllDescendants(
                dialog, lambda a: a.getRole() == pyatspi.ROLE_LABEL)]
        return texts

    def press_run(self):
        action = self.run_button.queryAction()
        for i in range(action.nActions):
            if action.getName(i) in ("Press", "press", "click"):
                action.doAction(i)
                return
        action.doAction(0)

    def result(self, before):
        """The three boxes once the run has changed them, or its message."""
        def done():
            messages = self.messages()
            if messages:
                return ("message", messages)
            values = self.shown()
            return ("values", values) if values != before else None
        return wait_for("the results", done)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def main():
    program, install_dir, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
    environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
    os.chdir(install_dir)
    a = Window(program, environment)
    b = Window(program, environment)
    windows = ((a, "A", X_DISTANCES[0]), (b, "B", X_DISTANCES[1]))
    try:
        # Each alone first: the values each x-distance gives.
        expected = {}
        for window, _, distances in windows:
            for x in distances:
                window.set_inputs([x] + TYPICAL[1:])
                before = window.shown()
                window.press_run()
                expected[x] = window.result(before)
                if expected[x][0] != "values":
                    fail("a run alone failed: %r" % (expected[x],))
        if len(set(str(value) for value in expected.values())) != len(expected):
            fail("two x-distances give the same values: %r" % (expected,))
        for round_number in range(rounds):
            before = {}
            for window, _, distances in windows:
                window.set_inputs([distances[round_number % 2]] + TYPICAL[1:])
                before[window] = window.shown()
            a.press_run()
            b.press_run()
            for window, name, distances in windows:
                x = distances[round_number % 2]
                got = window.result(before[window])
                if got != expected[x]:
                    fail("round %d: window %s shows %r, its own inputs give %r"
                         % (round_number, name, got, expected[x]))
        print("both windows showed their own values in %d rounds" % rounds)
    finally:
        a.close()
        b.close()


main()
