#!/usr/bin/env python3
"""scripts/layer-check run over small source trees in a temporary folder.

    python3 tests/scripts/layer_check_test.py
"""
import os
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
    # A drawing control two headers deep, the two including each other.
    "drawing/Knob.h": '#pragma once\n#include "drawing/KnobBase.h"\n',
    "drawing/KnobBase.h": '#pragma once\n#include <QWidget>\n#include "drawing/Knob.h"\n',
    "drawing/Colours.h": "#pragma once\n#include <QColor>\n",
    "sound/Levels.h": '#pragma once\n#include "drawing/Colours.h"\n',
    "tests/speedcourse/kva_test.cpp": "#include <QWidget>\n#include <shell/Frame.h>\n",
}


# A Qt headers folder in small: modules with and without widgets, and in the
# widgets module a forwarding copy of a header that Qt Gui owns.
FAKE_QT = {
    "QtCore/QObject": "", "QtCore/qobject.h": "",
    "QtGui/QAction": "", "QtGui/qaction.h": "", "QtGui/QColor": "",
    "QtGui/QtGuiDepends": "#include <QtCore/QtCore>\n",
    "QtWidgets/QWidget": "", "QtWidgets/qwidget.h": "", "QtWidgets/qaction.h": "",
    "QtWidgets/QtWidgets": "", "QtWidgets/QtWidgetsDepends": "#include <QtGui/QtGui>\n",
    "QtMultimedia/QMediaPlayer": "",
    "QtMultimedia/QtMultimediaDepends": "#include <QtGui/QtGui>\n",
    "QtMultimediaWidgets/QVideoWidget": "", "QtMultimediaWidgets/qvideowidget.h": "",
    "QtMultimediaWidgets/QtMultimediaWidgetsDepends": ("#include <QtMultimedia/QtMultimedia>\n"
                                                       "#include <QtWidgets/QtWidgets>\n"),
    "QtSvgWidgets/QSvgWidget": "",
    "QtSvgWidgets/QtSvgWidgetsDepends": "#include <QtWidgets/QtWidgets>\n",
    "QtOpenGLWidgets/QOpenGLWidget": "",
    "QtOpenGLWidgets/QtOpenGLWidgetsDepends": "#include <QtWidgets/QtWidgets>\n",
}


def write_tree(root: pathlib.Path, tree: dict):
    for name, text in tree.items():
        (root / name).parent.mkdir(parents=True, exist_ok=True)
        (root / name).write_text(text, encoding="utf-8")


def run_checker(tree: dict, qt_headers: dict = None) -> subprocess.CompletedProcess:
    with tempfile.TemporaryDirectory() as folder:
        root = pathlib.Path(folder) / "src"
        write_tree(root, tree)
        env = dict(os.environ)
        if qt_headers is not None:
            write_tree(pathlib.Path(folder) / "qt", qt_headers)
            env["ORV_QT_HEADERS"] = str(pathlib.Path(folder) / "qt")
        return subprocess.run([sys.executable, str(CHECKER), str(root)], capture_output=True,
                              text=True, check=False, env=env)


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
            # Widgets that come in through project headers.
            ("speedcourse/KvaPlayer.cpp", '#include "drawing/Knob.h"',
             "through drawing/Knob.h -> drawing/KnobBase.h -> <QWidget>"),
            ("online/HttpHelpers.h", '#include "../drawing/KnobBase.h"',
             "through drawing/KnobBase.h -> <QWidget>"),
            ("sound/SpeedCurve.h", '#include "AppVlc.h"', "through sound/AppVlc.h -> <QWidget>"),
        ]
        for name, include, reason in cases:
            with self.subTest(file=name, include=include):
                self.expect_one_fault(CLEAN_TREE, name, include, reason)

    def test_widgets_of_every_qt_module_built_on_qt_widgets_are_barred(self):
        self.assertEqual(run_checker(CLEAN_TREE, FAKE_QT).returncode, 0)
        for include in ("#include <QVideoWidget>", "#include <QtMultimediaWidgets/QVideoWidget>",
                        "#include <qvideowidget.h>", "#include <QSvgWidget>",
                        "#include <QOpenGLWidget>", "#include <QtSvgWidgets/QSvgWidget>"):
            with self.subTest(include=include):
                self.expect_one_fault(CLEAN_TREE, "eartraining/Edges.h", include, "Qt Widgets",
                                      FAKE_QT)
        # Modules without widgets, and a widgets module's copy of a Qt Gui header.
        tree = dict(CLEAN_TREE)
        tree["eartraining/Edges.h"] = ("#include <QMediaPlayer>\n#include <QAction>\n"
                                       "#include <QtWidgets/qaction.h>\n")
        result = run_checker(tree, FAKE_QT)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def expect_one_fault(self, tree, name, include, reason, qt_headers=None):
        tree = dict(tree)
        tree[name] = tree.get(name, "") + include + "\n"
        line = tree[name].count("\n")
        result = run_checker(tree, qt_headers)
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(f"{name}:{line}: {include.strip()}\n", result.stdout)
        self.assertIn(reason, result.stdout)
        self.assertIn("layer check: 1 include(s)", result.stdout)


if __name__ == "__main__":
    unittest.main()
