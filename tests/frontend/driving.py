"""What the scripts that drive PAVRESP windows through the accessibility
interface share."""
import sys
import time


def fail(message):
    print(message)
    sys.exit(1)


def wait_for(what, condition, seen=lambda: None, timeout=20.0):
    """The first true value of condition(), polled; a failure naming what
    seen() gives when none comes within the timeout."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.02)
    fail("timed out waiting for %s; seen: %r" % (what, seen()))
