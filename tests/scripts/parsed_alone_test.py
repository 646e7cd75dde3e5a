#!/usr/bin/env python3
"""scripts/parsed-alone.py on planted compile commands: the first file of a unity batch and a file
compiled outside any batch count as parsed alone, the files after the first do not, and nothing compiled
with a precompiled header before its first line counts."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__),
                                                                 "../../scripts/parsed-alone.py")
PCH = "-Xclang -include-pch -Xclang {d}/CMakeFiles/h.dir/cmake_pch.hxx.pch -Xclang -include -Xclang {d}/cmake_pch.hxx"


class ParsedAloneTest(unittest.TestCase):
    def test_what_counts_as_parsed_alone(self):
        # (why, the target's sources, a batch of them or each alone, extra flags, the files expected alone)
        cases = [
            ("a batch: its first file only", ["a.cpp", "b.cpp", "c.cpp"], True, "", ["a.cpp"]),
            ("a file outside any batch", ["a.cpp"], False, "", ["a.cpp"]),
            ("a batch after a precompiled header: none", ["a.cpp", "b.cpp"], True, PCH, []),
            ("a file after a precompiled header: not it", ["a.cpp"], False, PCH, []),
        ]
        for why, sources, batched, flags, expected in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as root:
                src = os.path.join(root, "src")
                build = os.path.join(root, "build")
                os.makedirs(src)
                os.makedirs(os.path.join(build, "Unity"))
                for name in sources:
                    with open(os.path.join(src, name), "w") as f:
                        f.write("int x;\n")
                flags = flags.format(d=build)
                compiled = []
                if batched:
                    batch = os.path.join(build, "Unity", "unity_0_cxx.cxx")
                    with open(batch, "w") as f:
                        f.writelines(f'#include "{os.path.join(src, name)}"\n' for name in sources)
                    compiled.append(batch)
                else:
                    compiled = [os.path.join(src, name) for name in sources]
                entries = [{"directory": build, "file": path,
                            "command": f"clang++ {flags} -o CMakeFiles/t.dir/x.o -c {path}"}
                           for path in compiled]
                commands = os.path.join(build, "compile_commands.json")
                with open(commands, "w") as f:
                    json.dump(entries, f)
                done = subprocess.run([sys.executable, SCRIPT, commands, build], capture_output=True,
                                      text=True, timeout=60)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertEqual(json.loads(done.stdout),
                                 [["t", os.path.realpath(os.path.join(src, name))] for name in expected])


if __name__ == "__main__":
    unittest.main()
