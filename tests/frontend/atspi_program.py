"""What the scripts that drive PAVRESP windows through the accessibility
interface share: failing with a reason, waiting for a condition, and finding
a program's window on the accessibility bus."""
import sys
import time

import pyatspi


def fail(message):
    print(message)
    sys.exit(1)


def wait_for(what, condition, seen=lambda: None, timeout=30.0):
    """The first true value of condition(), polled; a failure naming what
    seen() gives when none comes within the timeout."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    fail("timed out waiting for %s; seen: %r" % (what, seen()))


def texts_of(accessibles):
    """The texts of these accessibles as one snapshot: each is read in a call
    of its own, and the program may change them between two calls (a run
    ending between the first box and the second), so they are read until
    two readings agree."""
    def read():
        return [a.queryText().getText(0, -1) for a in accessibles]
    last = read()
    while True:
        now = read()
        if now == last:
            return now
        last = now


def application_of(pid):
    """The accessible application of this process, once its window shows."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid and app.childCount > 0:
            return app
    return None
