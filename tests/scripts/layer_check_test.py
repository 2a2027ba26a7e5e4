#!/usr/bin/env python3
"""scripts/layer-check run over small source trees in a temporary folder.

    python3 tests/scripts/layer_check_test.py
"""
import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "layer-check"

# A tree that keeps the layers: every include form, pointing down or inside its library.
CLEAN_TREE = {
    "foundation/Watched.h": "#pragma once\n#include <QObject>\n",
    "shell/Frame.h": "#pragma once\n#include <QWidget>\n#include <foundation/Watched.h>\n",
    "sound/SpeedCurve.h": '#pragma once\n#include "foundation/Watched.h"\n',
    "sound/AppVlc.h": "#pragma once\n#include <QWidget>\n#include <QTimer>\n",
    "speedcourse/KvaTune.h": "#pragma once\n#include <QString>\n#include <QtCore/QObject>\n",
    "speedcourse/KvaPlayer.cpp": ('#include "speedcourse/KvaTune.h"\n'
                                  '#include "KvaTune.h"\n'
                                  '#include "./KvaTune.h"\n'
                                  '#include "../sound/SpeedCurve.h"\n'
                                  "#include <sound/SpeedCurve.h>\n"
                                  '#include "sound/SpeedCurve.h"\n'
                                  "#include <QCoreApplication>\n"
                                  "#include <vector>\n"),
    "speedcourse/pages/OrvKVA.h": ("#pragma once\n#include <QWidget>\n#include <QtWidgets/QLabel>\n"
                                   '#include "../KvaTune.h"\n#include "shell/Frame.h"\n'),
    "speedcourse/pages/OrvKVA.cpp": '#include "OrvKVA.h"\n#include <shell/Frame.h>\n',
    "online/HttpHelpers.h": "#pragma once\n#include <QByteArray>\n",
    "tests/speedcourse/kva_test.cpp": "#include <QWidget>\n#include <shell/Frame.h>\n",
}


def run_checker(tree: dict) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder)
        for name, text in tree.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text, encoding="utf-8")
        return subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True,
                              text=True, check=False)


class LayerCheckTest(unittest.TestCase):
    def test_a_tree_that_keeps_the_layers_passes(self):
        result = run_checker(CLEAN_TREE)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("every include points down", result.stdout)

    def test_each_include_that_breaks_the_layers_is_named_with_its_line(self):
        # (file, line added at its end, what the message says)
        cases = [
            ("speedcourse/KvaPlayer.cpp", "#include <shell/Frame.h>", "may not include shell"),
            ("speedcourse/KvaPlayer.cpp", '#include "../shell/Frame.h"', "may not include shell"),
            ("speedcourse/KvaPlayer.cpp", "#include <QWidget>", "Qt Widgets"),
            ("speedcourse/KvaTune.h", "#  include <QtWidgets/QPushButton>", "Qt Widgets"),
            ("speedcourse/KvaTune.h", "#include <QtWidgets>", "Qt Widgets"),
            ("speedcourse/KvaPlayer.cpp", '#include "pages/OrvKVA.h"',
             "may not include speedcourse/pages"),
            ("sound/SpeedCurve.h", "#include <QLabel>", "Qt Widgets"),
            ("online/HttpHelpers.h", "#include <qwidget.h>", "Qt Widgets"),
            ("sound/SpeedCurve.h", '#include "../speedcourse/KvaTune.h"',
             "sound (engines) may not include speedcourse"),
        ]
        for name, include, reason in cases:
            with self.subTest(file=name, include=include):
                tree = dict(CLEAN_TREE)
                tree[name] += include + "\n"
                line = tree[name].count("\n")
                result = run_checker(tree)
                self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
                self.assertIn(f"{name}:{line}: {include.strip()}\n", result.stdout)
                self.assertIn(reason, result.stdout)
                self.assertIn("layer check: 1 include(s)", result.stdout)


if __name__ == "__main__":
    unittest.main()
