"""PAVRESP as a screen-reader user and a keyboard user meet it: values that
are not for the inputs shown, the read-only result boxes, the start of an
input's text, the range warning at its longest and impossible inputs, all
read back through the accessibility interface, with real key presses and
clicks where a user would type.

Usage (on a display, inside a session bus with the accessibility bus):
  python3 result_state.py PAVRESP INSTALL_DIR SCREENSHOT_PREFIX
"""
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

from atspi_program import application_of, texts_of, wait_for

QUANTITIES = ["x-distance of the gear to the slab edge, in.", "y-distance of the gear to the slab edge, in.",
              "modulus of subgrade reaction k, psi/in.", "slab thickness, in.",
              "load transfer efficiency in x, %", "load transfer efficiency in y, %"]
BOX_NAMES = ["Stress-x max.", "Stress-y max.", "Maximum deflection"]
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)


def xdotool(*arguments):
    subprocess.run(["xdotool"] + list(arguments), check=True)


class Window:
    def __init__(self, program):
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1")
        self.process = subprocess.Popen([program], env=environment)
        self.app = wait_for("the window", lambda: application_of(self.process.pid))
        self.lists = [self.find(lambda a, q=q: a.getRole() == pyatspi.ROLE_COMBO_BOX and a.name == q)
                      for q in QUANTITIES]
        self.fields = [self.text_child(combo) for combo in self.lists]
        self.boxes = [self.find(lambda a, n=n: a.getRole() == pyatspi.ROLE_TEXT and a.name == n) for n in BOX_NAMES]
        self.note = self.find(lambda a: a.name in ("Note on the values shown", "Trained range warning",
                                                   "Values not for the inputs shown"))

    def find(self, predicate):
        found = pyatspi.findDescendant(self.app, predicate)
        if found is None:
            seen = pyatspi.findAllDescendants(self.app, lambda a: True)
            print("not found among %r" % [(a.name, a.getRoleName()) for a in seen])
            sys.exit(1)
        return found

    def button(self, name):
        return self.find(lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON and a.name == name)

    @staticmethod
    def text_child(combo):
        for i in range(combo.childCount):
            if combo.getChildAtIndex(i).getRole() == pyatspi.ROLE_TEXT:
                return combo.getChildAtIndex(i)
        print("no edit field in %r" % combo.name)
        sys.exit(1)

    @staticmethod
    def text(accessible):
        return accessible.queryText().getText(0, -1)

    def shown(self):
        return texts_of(self.boxes)

    def note_text(self):
        showing = self.note.getState().contains(pyatspi.STATE_SHOWING)
        return self.note.description if showing else ""

    def press(self, name):
        self.button(name).queryAction().doAction(0)

    def click(self, accessible, dx=None):
        x, y, w, h = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        # A negative dx counts from the right edge.
        dx = w // 2 if dx is None else (dx if dx >= 0 else w + dx)
        xdotool("mousemove", str(x + dx), str(y + h // 2), "click", "1")
        time.sleep(0.2)

    def set_inputs(self, texts):
        for field, text in zip(self.fields, texts):
            field.queryEditableText().setTextContents(text)

    def run(self):
        before = (self.shown(), self.note_text())
        self.press("Run ANN")
        # A run shows new values or a new state of the old ones.
        time.sleep(0.5)
        return before

    def announced(self, action, listen_ms=1500):
        """The texts of the notifications that appeared during the action."""
        texts = []

        def listener(event):
            if event.type.startswith("object:state-changed:showing") and event.detail1 == 1 \
                    and event.source.getRole() == pyatspi.ROLE_NOTIFICATION:
                texts.append(event.source.description)
        pyatspi.Registry.registerEventListener(listener, "object:state-changed:showing")
        GLib.timeout_add(100, lambda: (action(), False)[1])
        GLib.timeout_add(listen_ms, lambda: (pyatspi.Registry.stop(), False)[1])
        pyatspi.Registry.start()
        pyatspi.Registry.deregisterEventListener(listener, "object:state-changed:showing")
        return texts

    def shot(self, path):
        subprocess.run(["import", "-window", "root", path], check=True)

    def close(self):
        self.process.terminate()
        self.process.wait(10)


def main():
    program, install_dir, shots = sys.argv[1], sys.argv[2], sys.argv[3]
    os.chdir(install_dir)
    w = Window(program)
    try:
        # The lists are named by their quantity, with and without a number.
        w.press("Choose Typical Values")
        wait_for("the typical values", lambda: w.text(w.fields[0]) == "40")
        for combo, quantity in zip(w.lists, QUANTITIES):
            check(combo.name == quantity, "list named %r, not by its quantity" % combo.name)
        check([w.text(f) for f in w.fields] == ["40", "50", "300", "15", "50", "50"], "typical values in the lists")

        # 1. Values of earlier inputs: current after a run, not once a preset
        # changes x and y, current again after the next run.
        w.run()
        typical = w.shown()
        check(typical[0] not in ("X-Stress", ""), "typical values run: %r" % typical)
        # Without a note a box is described by its tooltip.
        check(w.note_text() == "" and [b.description for b in w.boxes] == BOX_NAMES,
              "typical run marked: %r" % [b.description for b in w.boxes])
        w.click(w.find(lambda a: a.getRole() == pyatspi.ROLE_COMBO_BOX and a.name == "Boeing B-777 Gear Location"), dx=-8)
        xdotool("key", "Home", "Down", "Down", "Return")
        wait_for("the corner preset", lambda: w.text(w.fields[0]) == "0" and w.text(w.fields[1]) == "0")
        check(w.shown() == typical, "the boxes keep their text")
        note = w.note_text()
        check(note.startswith("Not for the inputs shown: the values shown are for x = 40 in., y = 50 in.,"),
              "note after the preset: %r" % note)
        check(all(b.description == note for b in w.boxes), "boxes' descriptions after the preset")
        w.shot(shots + "-outdated.png")
        w.run()
        corner = w.shown()
        check(corner != typical and w.note_text() == "" and [b.description for b in w.boxes] == BOX_NAMES,
              "corner run: %r, note %r" % (corner, w.note_text()))

        # A failed run leaves the values, marked as from an earlier run.
        w.set_inputs(["0", "0", "k?", "15", "50", "50"])
        w.press("Run ANN")
        alert = wait_for("the message", lambda: pyatspi.findDescendant(
            w.app, lambda a: a.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG)))
        w.click(pyatspi.findDescendant(alert, lambda a: a.getRole() == pyatspi.ROLE_PUSH_BUTTON))
        w.set_inputs(["0", "0", "300", "15", "50", "50"])
        check(w.note_text().startswith("The last run failed."), "after a failed run: %r" % w.note_text())
        check(w.shown() == corner, "the boxes after a failed run")

        # 2. Read-only boxes: End and a typed 9 change nothing; still
        # focusable and in the tab order after σx.
        w.click(w.boxes[1])
        check(w.boxes[1].getState().contains(pyatspi.STATE_FOCUSED), "σy takes the focus")
        check(w.boxes[1].getState().contains(pyatspi.STATE_READ_ONLY), "σy not read-only")
        xdotool("key", "End")
        xdotool("type", "9")
        time.sleep(0.2)
        check(w.shown() == corner, "typing into σy: %r" % w.shown())
        xdotool("key", "Tab")
        time.sleep(0.2)
        check(w.boxes[2].getState().contains(pyatspi.STATE_FOCUSED), "Tab from σy goes to δ")

        # 3. The start of a typed text shows once the field is left.
        w.click(w.lists[0], dx=20)
        xdotool("key", "ctrl+a")
        xdotool("type", "--delay", "20", "--", "-123.456789")
        xdotool("key", "Tab")
        time.sleep(0.3)
        check(w.text(w.fields[0]) == "-123.456789", "typed x: %r" % w.text(w.fields[0]))
        check(w.fields[0].queryText().caretOffset == 0, "x shows from offset %d" % w.fields[0].queryText().caretOffset)
        check(w.lists[0].name == QUANTITIES[0], "x named %r once it holds a number" % w.lists[0].name)
        w.shot(shots + "-start-shown.png")

        # 4. Six inputs out of range at 17 digits: the whole warning reaches a
        # screen reader, in short form.
        w.set_inputs(["-123.45678901234567", "-1150.5000000000001", "1000.2500000000001", "100.75000000000001",
                      "89.999999999999999", "24.999999999999996"])
        w.run()
        warning = w.note_text()
        check(warning == "Outside the trained range: x = -123.5 (0\u201385 in.), y = -1151 (0\u2013115 in.), "
                         "k = 1000 (50\u2013500 psi/in.), t = 100.8 (12\u201324 in.), LTE-y < 25 (25\u201390 %). "
                         "The values shown are extrapolated.", "warning: %r" % warning)
        check(all(b.description == warning for b in w.boxes), "boxes' descriptions carry the warning")
        w.shot(shots + "-warning.png")

        # 5. Impossible inputs: the engine runs, the warning says the values
        # mean nothing.
        for lists, named in ((["40", "50", "300", "15", "1000", "50"], "LTE-x = 1000 %"),
                             (["40", "50", "300", "15", "50", "-99"], "LTE-y = -99 %"),
                             (["40", "50", "300", "0.001", "50", "50"], "t = 0.001 in."),
                             (["40", "50", "0", "15", "50", "50"], "k = 0 psi/in.")):
            w.set_inputs(lists)
            before = w.run()
            warning = w.note_text()
            check(warning.startswith("Not physically possible: " + named) and
                  warning.endswith("The values shown mean nothing."), "%r: %r" % (lists, warning))
            check(w.shown() != before[0] or "mean nothing" in before[1], "%r ran: %r" % (lists, w.shown()))
        w.shot(shots + "-impossible.png")

        # A run that lasts says so, and can be cancelled.
        os.rename("PAVNET", "PAVNET.real")
        with open("PAVNET", "w") as engine:
            engine.write("#!/bin/sh\nsleep 5\nexec ./PAVNET.real\n")
        os.chmod("PAVNET", 0o755)
        before = w.shown()
        announced = w.announced(lambda: w.press("Run ANN"), listen_ms=1000)
        check(announced == ["PAVNET is running\u2026"], "announced during the run: %r" % announced)
        w.shot(shots + "-running.png")
        w.press("Cancel")
        time.sleep(0.3)
        check(w.shown() == before, "boxes after Cancel: %r" % w.shown())
        wait_text = w.find(lambda a: a.getRole() == pyatspi.ROLE_NOTIFICATION and a.name == "Wait")
        check(not wait_text.getState().contains(pyatspi.STATE_SHOWING), "the wait still shows after Cancel")
    finally:
        w.close()
    if failures:
        sys.exit(1)
    print("every case behaved as wanted")


main()
