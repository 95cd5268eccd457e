#!/usr/bin/env python3
"""tools/check-layers on small trees: each include it must refuse, and the
ones it must let through."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.environ.get("KVX_CHECK_LAYERS") or os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "check-layers")


def run_check(files, *options):
    """Writes `files` ({path: text}) into a fresh tree and checks it."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, *options, root], capture_output=True,
                              text=True, timeout=60)
        return done.returncode, done.stdout


def include(*targets):
    return "".join('#include "%s"\n' % t for t in targets)


class CheckLayers(unittest.TestCase):
    def test_refused_arrows(self):
        cases = [
            # (file, what it includes, a word of the message)
            ("instrument/Link.cpp", "framework/PanelDlg.h", "above"),
            ("controls/Button.cpp", "panels/MainDlg.h", "above"),
            ("framework/PanelDlg.cpp", "app/MainFrame.h", "above"),
            ("settings/Codes.h", "instrument/AppState.h", "above"),
            ("panels/PanelObjects.cpp", "lists/ListDlg.h", "each other"),
            ("lists/SegListDlg.cpp", "panels/PanelOps.h", "each other"),
            ("panels/FreqDlg.cpp", "driver/internal/Session.h", "C interface"),
        ]
        for source, target, word in cases:
            with self.subTest(source=source, target=target):
                rc, out = run_check({source: "// a comment\n" + include(target)})
                self.assertEqual(rc, 1, out)
                self.assertIn("%s:2: includes %s" % (source, target), out)
                self.assertIn(word, out)

    def test_allowed_arrows(self):
        tree = {
            "app/MainFrame.cpp": include("panels/MainDlg.h", "lists/ListDlg.h", "app/X.h", "<Qt>"),
            "panels/MainDlg.h": include("framework/BottomRowDlg.h", "controls/Bevel.h"),
            "lists/ListDlg.h": include("framework/BottomRowDlg.h", "settings/Codes.h"),
            "framework/BottomRowDlg.h": include("instrument/AppState.h"),
            "instrument/DriverBinding.h": include("driver/kvx7720.h", "visa/visa.h"),
        }
        rc, out = run_check(tree)
        self.assertEqual((rc, out), (0, ""))

    def test_circles_between_files(self):
        tree = {
            "framework/PanelDlg.h": "",
            "framework/PanelDlg.cpp": include("framework/PanelLayout.h"),
            "framework/PanelLayout.h": include("framework/PanelDlg.h"),
        }
        rc, out = run_check(tree)
        self.assertEqual(rc, 1)
        self.assertIn("include circle: framework/PanelDlg -> framework/PanelLayout -> "
                      "framework/PanelDlg", out)
        # A header and its own source file are one node, not a circle.
        rc, out = run_check({"framework/A.h": "", "framework/A.cpp": include("framework/A.h")})
        self.assertEqual((rc, out), (0, ""))
        # A known circle can be let through by one of its arrows.
        rc, out = run_check(tree, "--allow", "framework/PanelDlg>framework/PanelLayout")
        self.assertEqual((rc, out), (0, ""))


if __name__ == "__main__":
    unittest.main()
