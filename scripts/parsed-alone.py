#!/usr/bin/env python3
"""Lists the source files that a unity build parses on their own, as JSON [[target, file], ...].

Reads the compile_commands.json of a tree configured with unity builds. A batch file
(Unity/unity_N_cxx.cxx) includes its target's sources one after the other: the first of them is
parsed with nothing before it, exactly as it would be alone. A source compiled outside any batch
(a target built without unity, or a file the target keeps out of its batches) is parsed alone too.
Every other file follows another one in its batch, which may supply an include or a declaration
that the file itself lacks: only those need the check on their own. A batch or file compiled with a
precompiled header (CMake's cmake_pch) has the header's declarations before its first line. When that
header is GoogleTest's alone (the test programs of SD_TEST_PCH), the file that comes first is listed as
[target, file, "gtest"]: parsed on its own after GoogleTest, as scripts/syntax-alone.py parses a file that
includes GoogleTest itself (that script says when this counts). After any other header, no file is listed.

Usage: parsed-alone.py compile_commands.json build_dir > plan.json
"""
import functools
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


def forced_includes(command, directory):
    """The headers a command includes before the file (-include, also passed through -Xclang)."""
    words = shlex.split(command)
    words = [w for w in words if w != "-Xclang"]
    return [os.path.join(directory, words[i + 1]) for i, w in enumerate(words[:-1]) if w == "-include"]


@functools.lru_cache(maxsize=None)
def only_googletest(header):
    """Whether a precompiled header of CMake's names GoogleTest's header and nothing else."""
    try:
        with open(header) as f:
            text = f.read()
    except OSError:
        return False
    included = re.findall(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', text, re.M)
    return included == ["gtest/gtest.h"]


def main():
    commands, build = sys.argv[1], sys.argv[2]
    alone = []
    for entry in json.load(open(commands)):
        name = os.path.join(entry["directory"], entry["file"])
        target = target_of(entry)
        marker = []
        if "cmake_pch" in entry["command"]:
            headers = [h for h in forced_includes(entry["command"], entry["directory"]) if "cmake_pch" in h]
            if len(headers) != 1 or not only_googletest(headers[0]):
                continue
            marker = ["gtest"]
        if re.search(r"/Unity/unity_[0-9]+_cxx\.cxx$", name):
            with open(name) as batch:
                included = INCLUDE.findall(batch.read())
            if included:
                alone.append([target, os.path.realpath(included[0])] + marker)
        elif not name.startswith(build):
            alone.append([target, os.path.realpath(name)] + marker)
    json.dump(alone, sys.stdout)


if __name__ == "__main__":
    main()
