"""What the display tests share: waiting for a condition, and finding a
program's window on the accessibility bus."""
import sys
import time

import pyatspi


def wait_for(what, condition, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    print("timed out waiting for " + what)
    sys.exit(1)


def application_of(pid):
    """The accessible application of this process, once its window shows."""
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid and app.childCount > 0:
            return app
    return None
