#!/usr/bin/env python3
"""scripts/syntax-alone.py on small planted trees: a file that does not include what it uses fails,
whether GoogleTest is precompiled for it or not, and a header that a test file includes before
GoogleTest is checked on its own, so the precompiled headers cannot hide what it misses."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                                 "../../scripts/syntax-alone.py")

SELF_CONTAINED = "#pragma once\n#include <vector>\ninline std::vector<int> Three() { return {1, 2, 3}; }\n"
# std::vector comes with GoogleTest: before it, the header does not compile on its own.
MISSES_VECTOR = "#pragma once\ninline std::vector<int> Three() { return {1, 2, 3}; }\n"
TEST_FILE = '#include "Three.h"\n#include <gtest/gtest.h>\nTEST(Three, HasThree) { EXPECT_EQ(Three().size(), 3u); }\n'
# Uses std::map with nothing that brings it.
PLAIN_MISSING = "#include <vector>\nstd::map<int, int> table;\n"
PLAIN_GOOD = "#include <vector>\nstd::vector<int> table;\n"


def plant(root, files):
    """Writes the files under root/src and a compile_commands.json of every .cpp among them, each in
    target "t" as CMake names its objects."""
    src = os.path.join(root, "src")
    build = os.path.join(root, "build")
    os.makedirs(build)
    entries = []
    for name, text in files.items():
        path = os.path.join(src, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
        if name.endswith(".cpp"):
            command = (f"clang++ -I{src} -std=c++20 -DGTEST_HAS_PTHREAD=1 -o CMakeFiles/t.dir/{name}.o "
                       f"-c {path}")
            entries.append({"directory": build, "command": command, "file": path})
    with open(os.path.join(build, "compile_commands.json"), "w") as f:
        json.dump(entries, f)
    return src, build


def check(root, files, parsed_alone=(), after_googletest=()):
    src, build = plant(root, files)
    plan = os.path.join(build, "plan.json")
    with open(plan, "w") as f:
        json.dump([["t", os.path.realpath(os.path.join(src, name))] for name in parsed_alone] +
                  [["t", os.path.realpath(os.path.join(src, name)), "gtest"] for name in after_googletest], f)
    return subprocess.run([sys.executable, SCRIPT, os.path.join(build, "compile_commands.json"), build, "2", plan,
                           src], capture_output=True, text=True, timeout=300)


@unittest.skipUnless(shutil.which("clang++"), "needs clang++")
class SyntaxAloneTest(unittest.TestCase):
    def test_files_and_the_headers_before_googletest_are_checked_on_their_own(self):
        cases = [
            # (why, files, files the unity builds parse alone, and after GoogleTest only, passes, words
            # expected in the report)
            ("a test file after a header that includes what it uses", {"Three.h": SELF_CONTAINED, "ThreeTest.cpp": TEST_FILE},
             (), (), True, ["1 headers checked", "1 with GoogleTest precompiled"]),
            ("a header before GoogleTest that misses an include", {"Three.h": MISSES_VECTOR, "ThreeTest.cpp": TEST_FILE},
             (), (), False, ["Three.h", "1 failed"]),
            ("the same header, first include of a file checked plainly",
             {"Three.h": MISSES_VECTOR, "ThreeTest.cpp": TEST_FILE, "Three.cpp": '#include "Three.h"\n'},
             (), (), False, ["0 headers checked", "Three.cpp", "1 failed"]),
            ("a plain file that misses an include", {"Table.cpp": PLAIN_MISSING}, (), (), False,
             ["Table.cpp", "1 failed"]),
            ("a file the unity builds parse alone is left out", {"Table.cpp": PLAIN_MISSING, "Good.cpp": PLAIN_GOOD},
             ("Table.cpp",), (), True, ["1 files and 0 headers", "1 files parsed alone", "0 failed"]),
            ("a test file parsed after GoogleTest is left out, not the header before it",
             {"Three.h": SELF_CONTAINED, "ThreeTest.cpp": TEST_FILE}, (), ("ThreeTest.cpp",), True,
             ["0 files and 1 headers", "1 after GoogleTest only", "0 failed"]),
            ("that header, when it misses an include, still fails",
             {"Three.h": MISSES_VECTOR, "ThreeTest.cpp": TEST_FILE}, (), ("ThreeTest.cpp",), False,
             ["Three.h", "1 failed"]),
            ("a file without GoogleTest parsed after it is checked", {"Table.cpp": PLAIN_MISSING}, (),
             ("Table.cpp",), False, ["Table.cpp", "0 after GoogleTest only", "1 failed"]),
        ]
        for why, files, alone, after, passes, words in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as root:
                done = check(root, files, alone, after)
                self.assertEqual(done.returncode == 0, passes, done.stderr)
                for word in words:
                    self.assertIn(word, done.stderr)


if __name__ == "__main__":
    unittest.main()
