#!/usr/bin/env python3
"""scripts/check-layering run over small trees written for each test."""

import subprocess
import sys
import tempfile
import textwrap
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "check-layering"

RULES = """\
volume:
scan: volume   # the walk reads sectors
app: scan volume
"""


def rules_doc(block):
    # Text around the block, with a "#" line in another fence, so that the reader is seen to
    # find the block inside a document like the real one and not only in a bare file.
    return (f"# Architecture\n\n## Rooms\n\nWords.\n\n## Layering\n\n```sh\n# not a heading\n```\n\n"
            f"```layering\n{block}```\n\n## Next\n\n```layering\napp: app\n```\n")


class CheckLayeringTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory()
        self.root = Path(self._dir.name)
        self.write_rules(RULES)
        self.write("src/volume/Disk.h", "#pragma once\n#include <cstdint>\n")
        self.write("src/scan/Walk.h", '#pragma once\n#include "volume/Disk.h"\n')
        self.write("src/app/Doc.h", '#pragma once\n#include "scan/Walk.h"\n')

    def tearDown(self):
        self._dir.cleanup()

    def write(self, name, text):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def write_rules(self, block):
        self.write("docs/ARCHITECTURE.md", rules_doc(block))

    def run_check(self, *args):
        return subprocess.run([sys.executable, str(SCRIPT), "--root", str(self.root), *args],
                              capture_output=True, text=True)

    def assert_passes(self):
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def assert_fails(self, code=1):
        result = self.run_check()
        self.assertEqual(result.returncode, code, result.stdout + result.stderr)
        return result.stderr

    def test_allowed_includes_pass(self):
        self.write("src/app/Doc.cpp",
                   '#include "app/Doc.h"\n#include "volume/Disk.h"\n#include "scan/Walk.h"\n')
        self.assertEqual(self.assert_passes().stderr, "")

    def test_forbidden_include_names_file_line_and_rooms(self):
        self.write("src/scan/Walk.cpp", '#include "scan/Walk.h"\n\n  #  include "app/Doc.h"\n')
        stderr = self.assert_fails()
        self.assertIn('src/scan/Walk.cpp:3: scan may not include app ("app/Doc.h")', stderr)
        self.assertIn("scan -> app: 1", stderr)

    def test_every_break_is_reported(self):
        self.write("src/volume/Disk.cpp", '#include "scan/Walk.h"\n#include "app/Doc.h"\n')
        self.write("src/scan/Walk.cpp", '#include "app/Doc.h"\n')
        stderr = self.assert_fails()
        self.assertIn("src/volume/Disk.cpp:1: volume may not include scan", stderr)
        self.assertIn("src/volume/Disk.cpp:2: volume may not include app", stderr)
        self.assertIn("src/scan/Walk.cpp:1: scan may not include app", stderr)

    def test_cycle_in_rules_fails_and_is_named(self):
        self.write_rules("volume: app\nscan: volume\napp: scan\n")
        stderr = self.assert_fails()
        self.assertIn("allow a cycle: app -> scan -> volume -> app", stderr)

    def test_direct_cycle_fails(self):
        self.write_rules("volume:\nscan: volume app\napp: scan\n")
        self.assertIn("allow a cycle: app -> scan -> app", self.assert_fails())

    def test_room_naming_itself_is_no_cycle(self):
        self.write_rules("volume: volume\nscan: scan volume\napp: scan volume\n")
        self.assert_passes()

    def test_unknown_room_folder_fails_and_is_named(self):
        self.write("src/exfat/Bitmap.cpp", '#include "volume/Disk.h"\n')
        stderr = self.assert_fails()
        self.assertIn("src/exfat/: room exfat has no line", stderr)

    def test_room_named_only_on_the_right_needs_its_own_line(self):
        self.write_rules("scan: volume\napp: scan volume\n")
        self.assertIn("src/volume/: room volume has no line", self.assert_fails())

    def test_include_of_a_folder_that_does_not_exist_fails(self):
        self.write("src/scan/Walk.cpp", '#include "fat/Table.h"\n')
        stderr = self.assert_fails()
        self.assertIn('src/scan/Walk.cpp:1: "fat/Table.h" names no room: there is no folder '
                      "src/fat/", stderr)

    def test_system_includes_are_ignored(self):
        self.write("src/volume/Disk.cpp",
                   "#include <app/Doc.h>\n#include <QtWidgets/QDialog>\n#include <vector>\n")
        self.assert_passes()

    def test_include_without_folder_belongs_to_own_room(self):
        # ui_Main.h is what Qt's uic writes into the build tree, never into src/.
        self.write_rules(RULES + "ui: app scan volume\n")
        self.write("src/ui/Main.cpp", '#include "ui_Main.h"\n#include "Main.h"\n')
        self.assert_passes()

    def test_nested_folders_belong_to_their_first_folder(self):
        self.write("src/volume/fat/Table.h", '#include "app/Doc.h"\n#include "Near.h"\n')
        self.write("src/volume/fat/Near.h", "")
        self.write("src/app/Doc.cpp", '#include "volume/fat/Table.h"\n#include "../app/Doc.h"\n')
        stderr = self.assert_fails()
        self.assertIn("src/volume/fat/Table.h:1: volume may not include app", stderr)
        self.assertEqual(stderr.count("may not include"), 1, stderr)

    def test_include_leading_out_of_src_fails(self):
        self.write("tests/Fake.h", "")
        self.write("src/scan/Walk.cpp", '#include "../../tests/Fake.h"\n')
        self.assertIn('src/scan/Walk.cpp:1: "../../tests/Fake.h" leads out of src/',
                      self.assert_fails())

    def test_several_rooms_per_line_and_commas(self):
        self.write_rules("volume:\nscan: volume\napp: scan, volume\n")
        self.write("src/app/Doc.cpp", '#include "volume/Disk.h"\n')
        self.assert_passes()

    def test_missing_rules_block_is_its_own_failure(self):
        self.write("docs/ARCHITECTURE.md", "# Architecture\n\n## Layering\n\nTo come.\n")
        self.assertIn("no ```layering block", self.assert_fails(code=2))

    def test_malformed_rule_line_names_its_line(self):
        self.write_rules("volume:\nscan volume\n")
        # The block starts on line 14 of rules_doc's document.
        self.assertIn("docs/ARCHITECTURE.md:15: expected", self.assert_fails(code=2))

    def test_counts_table_does_not_fail(self):
        self.write("src/volume/Disk.cpp", '#include "app/Doc.h"\n#include "volume/Disk.h"\n')
        self.write("docs/ARCHITECTURE.md", "no rules at all\n")
        result = self.run_check("--counts")
        self.assertEqual(result.returncode, 0, result.stderr)
        rows = {line.split("|")[1].strip(): [c.strip() for c in line.split("|")[2:-1]]
                for line in result.stdout.splitlines()[2:]}
        header = [c.strip() for c in result.stdout.splitlines()[0].split("|")[2:-1]]
        volume = dict(zip(header, rows["volume"]))
        self.assertEqual(volume, {"app": "1", "scan": ".", "volume": "1", "total": "2"})
        self.assertEqual(dict(zip(header, rows["app"]))["scan"], "1")


if __name__ == "__main__":
    unittest.main()
