"""A test case with a folder of its own, removed after each test, for the
training scripts' tests."""
import os
import tempfile
import unittest


class ScratchCase(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.dir.cleanup()

    def write(self, name, content):
        """A file of the folder holding exactly this text; its path."""
        path = os.path.join(self.dir.name, name)
        with open(path, "w", newline="") as f:
            f.write(content)
        return path
