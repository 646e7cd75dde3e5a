#!/usr/bin/env python3
"""Lists the source files that a unity build parses on their own, as JSON [[target, file], ...].

Reads the compile_commands.json of a tree configured with unity builds. A batch file
(Unity/unity_N_cxx.cxx) includes its target's sources one after the other: the first of them is
parsed with nothing before it, exactly as it would be alone. A source compiled outside any batch
(a target built without unity, or a file the target keeps out of its batches) is parsed alone too.
Every other file follows another one in its batch, which may supply an include or a declaration
that the file itself lacks: only those need the check on their own. A batch or file compiled with a
precompiled header (CMake's cmake_pch, the test programs of SD_TEST_PCH) has the header's declarations
before its first line: none of its files is parsed alone.

Usage: parsed-alone.py compile_commands.json build_dir > plan.json
"""
import json
import os
import re
import shlex
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def target_of(entry):
    # The object path names the target's folder: .../CMakeFiles/<target>.dir/...
    words = shlex.split(entry["command"])
    output = words[words.index("-o") + 1]
    return output.split("CMakeFiles/", 1)[1].split(".dir/", 1)[0]


def main():
    commands, build = sys.argv[1], sys.argv[2]
    alone = []
    for entry in json.load(open(commands)):
        name = os.path.join(entry["directory"], entry["file"])
        target = target_of(entry)
        if "cmake_pch" in entry["command"]:
            continue
        if re.search(r"/Unity/unity_[0-9]+_cxx\.cxx$", name):
            with open(name) as batch:
                included = INCLUDE.findall(batch.read())
            if included:
                alone.append([target, os.path.realpath(included[0])])
        elif not name.startswith(build):
            alone.append([target, os.path.realpath(name)])
    json.dump(alone, sys.stdout)


if __name__ == "__main__":
    main()
