#!/usr/bin/env python3
"""scripts/layers on small source trees: what it accepts and what it reports."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else str(pathlib.Path(__file__).parents[2] / "scripts/layers")

LAYERS = """\
gameshell_shell_folder(core)
gameshell_shell_folder(script DEPS core)  # a comment
gameshell_shell_folder(camera DEPS core script)
gameshell_shell_folder(update DEPS core
                              script LIBS CURL::libcurl)
"""


TOP = """\
gameshell_layer(orvel)
gameshell_layer(lua DEPS orvel)
gameshell_layer(shell DEPS orvel lua)
"""

ORVEL = """\
gameshell_orvel_folder(core)
gameshell_orvel_folder(nav DEPS core)
gameshell_orvel_folder(render DEPS core)
"""


def run(files, layers=LAYERS, tree=None, args=()):
    """Runs the check on a tree of shell/ files (or of whole-tree paths in `tree`)."""
    with tempfile.TemporaryDirectory() as root:
        base = pathlib.Path(root)
        (base / "shell").mkdir()
        (base / "shell/CMakeLists.txt").write_text(layers)
        paths = {"shell/" + name: text for name, text in files.items()}
        paths.update(tree or {})
        for name, text in paths.items():
            path = base / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root, *args], capture_output=True, text=True)
        page = base / "docs/architecture.md"
        return done.returncode, done.stdout, done.stderr, (page.read_text() if page.exists() else None)


class Layers(unittest.TestCase):
    def test_a_clean_tree_prints_the_graph_lowest_first(self):
        code, out, err, _ = run({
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
                code, _, err, _ = run(files)
                self.assertEqual(code, 1)
                self.assertIn(fault, err)

    def test_a_dependency_declared_out_of_order_and_its_cycle(self):
        layers = "gameshell_shell_folder(core DEPS script)\ngameshell_shell_folder(script DEPS core)\n"
        code, _, err, _ = run({"core/A.cpp": '#include "shell/script/B.h"\n',
                            "script/B.cpp": '#include "shell/core/A.h"\n'}, layers)
        self.assertEqual(code, 1)
        self.assertIn("core uses script, which is not declared before it", err)
        self.assertIn("include cycle in shell: core -> script -> core", err)

    def test_a_declared_folder_no_file_reaches_is_reported(self):
        # update reaches core through script, so only camera is unused.
        layers = LAYERS.replace("update DEPS core\n", "update DEPS core camera\n")
        code, _, err, _ = run({"core/F.h": "", "script/L.h": '#include "shell/core/F.h"\n',
                               "camera/R.h": '#include "shell/script/L.h"\n',
                               "update/G.cpp": '#include "shell/script/L.h"\n'}, layers)
        self.assertEqual(code, 1)
        self.assertIn("update declares camera, which none of its files reaches", err)
        self.assertNotIn("update declares core", err)

    def test_the_top_and_the_engine_are_checked_as_the_shell_is(self):
        tree = {
            "CMakeLists.txt": TOP, "orvel/CMakeLists.txt": ORVEL,
            "orvel/World.cpp": '#include "orvel/nav/NavMesh.h"\n',
            "orvel/nav/NavMesh.cpp": '#include "orvel/World.h"\n',
            "orvel/render/Camera.cpp": '#include "orvel/World.h"\n',
            "lua/State.cpp": '#include "shell/core/F.h"\n#include "orvel/World.h"\n',
            "tests/AnyTest.cpp": '#include "shell/core/F.h"\n',  # tests are no layer
        }
        code, out, err, _ = run({"core/F.h": '#include "orvel/World.h"\n#include "lua/State.h"\n'}, tree=tree)
        self.assertEqual(code, 1)
        self.assertIn("orvel/World.cpp:1: includes orvel/nav/, which is above orvel/ (core)", err)
        self.assertIn("include cycle in orvel: core -> nav -> core", err)
        self.assertIn("lua/State.cpp:1: includes shell/, which is above lua/", err)
        self.assertNotIn("tests/", err)
        self.assertIn("  render: core", out)

    def test_the_docs_uses_column_is_written_from_the_graph(self):
        page = ("## The shell's layers\n\n| Folder | What | Uses |\n|---|---|---|\n"
                "| `core/` | facade | — |\n| `script/` | Lua | stale |\n")
        files = {"core/F.h": "", "script/L.cpp": '#include "shell/core/F.h"\n'}
        code, _, err, _ = run(files, tree={"docs/architecture.md": page}, args=["--check-docs"])
        self.assertEqual(code, 1)
        self.assertIn("run scripts/layers --docs", err)
        code, _, err, written = run(files, tree={"docs/architecture.md": page}, args=["--docs"])
        self.assertEqual((code, err), (0, ""))
        self.assertIn("| `script/` | Lua | core |", written)


if __name__ == "__main__":
    unittest.main()
