#!/usr/bin/env python3
"""scripts/shell-layers on small source trees: what it accepts and what it reports."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else str(pathlib.Path(__file__).parents[2] / "scripts/shell-layers")

LAYERS = """\
gameshell_shell_folder(core)
gameshell_shell_folder(script DEPS core)  # a comment
gameshell_shell_folder(camera DEPS core script)
gameshell_shell_folder(update DEPS core
                              script LIBS CURL::libcurl)
"""


def run(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        base = pathlib.Path(root)
        (base / "shell").mkdir()
        (base / "shell/CMakeLists.txt").write_text(layers)
        for name, text in files.items():
            path = base / "shell" / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout, done.stderr


class ShellLayers(unittest.TestCase):
    def test_a_clean_tree_prints_the_graph_lowest_first(self):
        code, out, err = run({
            "core/Facade.h": "#pragma once\n",
            "script/Lua.cpp": '#include "shell/script/Lua.h"\n#include "shell/core/Facade.h"\n',
            "update/Game.cpp": '#include "shell/script/Lua.h"\n  #  include "shell/core/Facade.h"\n',
        })
        self.assertEqual((code, err), (0, ""))
        lines = out.splitlines()[1:]
        self.assertEqual(lines, ["  core: -", "  script: core", "  [camera]", "  update: core script"])

    def test_faults_name_the_file_and_line(self):
        cases = [
            ("a higher folder", {"script/Lua.cpp": '\n#include "shell/update/Game.h"\n'},
             "shell/script/Lua.cpp:2: includes shell/update/, which is above shell/script/"),
            ("a lower folder not in DEPS", {"update/Game.cpp": '#include "shell/camera/Rig.h"\n'},
             "shell/update/Game.cpp:1: includes shell/camera/, which shell/update/ does not declare"),
            ("a folder missing from the list", {"chat/Store.cpp": "", "core/F.h": ""},
             "shell/chat/ is not declared in shell/CMakeLists.txt"),
        ]
        for name, files, fault in cases:
            with self.subTest(name):
                code, _, err = run(files)
                self.assertEqual(code, 1)
                self.assertIn(fault, err)

    def test_a_dependency_declared_out_of_order_and_its_cycle(self):
        layers = "gameshell_shell_folder(core DEPS script)\ngameshell_shell_folder(script DEPS core)\n"
        code, _, err = run({"core/A.cpp": '#include "shell/script/B.h"\n',
                            "script/B.cpp": '#include "shell/core/A.h"\n'}, layers)
        self.assertEqual(code, 1)
        self.assertIn("core uses script, which is not declared before it", err)
        self.assertIn("include cycle: core -> script -> core", err)


if __name__ == "__main__":
    unittest.main()
