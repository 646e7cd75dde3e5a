#!/usr/bin/env python3
"""Checks that every source file compiles on its own: each file's command from the non-unity
configuration, run with -fsyntax-only (no objects, no links).

  syntax-alone.py <compile_commands.json> <build folder> <jobs> <plan> <source folder>

<plan> names the (target, file) pairs that the unity builds of the same run parse on their own
(scripts/parsed-alone.py); they are left out. It may be missing: then every file is checked. A pair
marked "gtest" was parsed on its own after GoogleTest's header only (a unity batch of a test program that
takes it precompiled): that counts when the file includes GoogleTest or GoogleMock itself, since this
script would check it after their precompiled header too, and the rule below for the headers before
them applies to it as to a file checked here. A file that includes neither is checked here.

GoogleTest's and GoogleMock's headers take about 2.4 s of the 2.8 s clang spends on a test file, so a
file that includes them is checked with them precompiled, once for each set of flags. That puts their
declarations before the file's first line instead of at its include; it can hide only a header the
file includes before them that misses an include of its own. So every project header a file includes
before them is checked on its own too: it is the first include of a file checked here without them or
parsed alone by a unity build, or it is compiled alone here (with them precompiled when it includes
them itself, under the same rule). A file whose precompiled header did not build is checked as it is.
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)
TEST_HEADERS = {"gtest/gtest.h": "gtest", "gmock/gmock.h": "gmock"}


def target_of(entry):
    # The object path names the target's folder: .../CMakeFiles/<target>.dir/...
    words = shlex.split(entry["command"])
    output = words[words.index("-o") + 1]
    return output.split("CMakeFiles/", 1)[1].split(".dir/", 1)[0]


def command_of(entry):
    """The entry's compiler command without its output, dependency file and -c."""
    words = shlex.split(entry["command"])
    if "ccache" in words[0]:
        words = words[1:]
    kept, skip = [], 0
    for word in words:
        if skip:
            skip -= 1
        elif word in ("-o", "-MT", "-MF"):
            skip = 1
        elif word not in ("-c", "-MD"):
            kept.append(word)
    return kept


def path_of(entry):
    return os.path.realpath(os.path.join(entry["directory"], entry["file"]))


def search_dirs(command, directory):
    dirs, i = [], 0
    while i < len(command):
        word = command[i]
        for flag in ("-I", "-isystem", "-iquote"):
            if word == flag and i + 1 < len(command):
                dirs.append(command[i + 1])
                i += 1
            elif word.startswith(flag) and len(word) > len(flag):
                dirs.append(word[len(flag):])
        i += 1
    return [os.path.join(directory, d) for d in dirs]


def resolve(name, quoted, source, dirs):
    """The real path of an include, or None when it is not found in the file's folder or search paths."""
    candidates = ([os.path.dirname(source)] if quoted else []) + dirs
    for folder in candidates:
        path = os.path.join(folder, name)
        if os.path.isfile(path):
            return os.path.realpath(path)
    return None


class Check:
    """One file compiled on its own: a source file with its own command, or a header compiled alone
    through a stub that includes it, with the command of a file that includes it."""

    def __init__(self, entry, root, header=None, stub=None):
        self.entry = entry
        self.directory = entry["directory"]
        source = path_of(entry)
        command = command_of(entry)
        if header:
            command = [stub if os.path.realpath(os.path.join(self.directory, word)) == source else word
                       for word in command]
        self.command = command
        self.path = header or source
        self.kind = None  # "gtest" or "gmock" when the file includes them itself
        self.before = []  # project headers included before them
        self.first = None  # the project header the file includes first
        with open(self.path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        dirs = search_dirs(command, self.directory)
        includes = [(m.group(1) == '"', m.group(2)) for m in INCLUDE.finditer(text)]
        names = [name for _, name in includes]
        for position, (quoted, name) in enumerate(includes):
            path = resolve(name, quoted, self.path, dirs)
            inside = path is not None and path.startswith(root + os.sep)
            if position == 0 and inside:
                self.first = path
            if name in TEST_HEADERS:
                self.kind = "gmock" if "gmock/gmock.h" in names else "gtest"
                break
            if inside:
                self.before.append(path)

    def flags_key(self):
        # Everything but the search paths and the file itself.
        kept, skip = [], 0
        for word in self.command[1:]:
            if skip:
                skip -= 1
            elif word in ("-I", "-isystem", "-iquote"):
                skip = 1
            elif word.startswith(("-I", "-isystem", "-iquote")) or word.endswith((".cpp", ".c")):
                continue
            else:
                kept.append(word)
        return (self.command[0], tuple(kept), self.kind)


def main():
    entries = json.load(open(sys.argv[1]))
    build, jobs, plan = sys.argv[2], int(sys.argv[3]), sys.argv[4]
    root = os.path.realpath(sys.argv[5])
    alone, after_googletest = set(), set()
    if os.path.exists(plan):
        for pair in json.load(open(plan)):
            if len(pair) == 2:
                alone.add(tuple(pair))
            elif pair[2:] == ["gtest"]:
                after_googletest.add(tuple(pair[:2]))
    # Files the build generates (resource tables) are compiled by the builds above.
    entries = [e for e in entries if not e["file"].startswith(build)]
    checked, parsed_alone, parsed_after = [], [], []
    for entry in entries:
        key = (target_of(entry), path_of(entry))
        if key in alone:
            parsed_alone.append(entry)
            continue
        if key in after_googletest:
            check = Check(entry, root)
            if check.kind:
                parsed_after.append(check)
                continue
        checked.append(entry)
    checks = [Check(e, root) for e in checked]
    pch_dir = os.path.join(build, "syntax-alone-pch")
    os.makedirs(pch_dir, exist_ok=True)

    # A header is checked on its own already when it is the first include of a file parsed alone by a
    # unity build or checked here without the precompiled headers. Every other project header that a
    # file includes before GoogleTest (checked here, or parsed after GoogleTest by a unity build) is
    # compiled alone here, and so are those such a header includes before GoogleTest in turn.
    covered = {Check(e, root).first for e in parsed_alone}
    covered |= {c.first for c in checks if not c.kind}
    pending = [c for c in checks if c.kind] + parsed_after
    while pending:
        check = pending.pop()
        for header in check.before:
            if header in covered:
                continue
            covered.add(header)
            stub = os.path.join(pch_dir, f"alone-{len(checks)}.cpp")
            with open(stub, "w") as f:
                f.write(f'#include "{header}"\n')
            alone_check = Check(check.entry, root, header, stub)
            checks.append(alone_check)
            if alone_check.kind:
                pending.append(alone_check)

    groups = {}
    for c in checks:
        if c.kind:
            groups.setdefault(c.flags_key(), []).append(c)

    def make_pch(item):
        number, (key, members) = item
        kind = key[2]
        header = os.path.join(pch_dir, f"{kind}.h")
        pch = os.path.join(pch_dir, f"{number}-{kind}.pch")
        # The first file's own command, its search paths included, with the header in place of the file.
        first = members[0]
        command = [word for word in first.command if not word.endswith((".cpp", ".c"))]
        done = subprocess.run(command + ["-x", "c++-header", header, "-o", pch], cwd=first.directory,
                              capture_output=True, text=True)
        if done.returncode != 0:
            sys.stderr.write(f"syntax-alone: GoogleTest did not precompile ({kind}), its files are checked as "
                             f"they are:\n{done.stderr}")
            return key, None
        return key, pch

    for kind in ("gtest", "gmock"):
        with open(os.path.join(pch_dir, f"{kind}.h"), "w") as f:
            f.write(f"#include <{kind}/{kind}.h>\n")
    with ThreadPoolExecutor(jobs) as pool:
        pchs = dict(pool.map(make_pch, enumerate(groups.items())))
    pch_of = {}
    for key, members in groups.items():
        if pchs[key]:
            for c in members:
                pch_of[id(c)] = pchs[key]

    def syntax_only(c):
        command = list(c.command)
        if id(c) in pch_of:
            command[1:1] = ["-include-pch", pch_of[id(c)]]
        done = subprocess.run(command + ["-fsyntax-only"], cwd=c.directory, capture_output=True, text=True)
        return c.path, done.returncode, done.stderr

    # The slowest files first, so that no long one is left for the end.
    order = sorted(checks, key=lambda c: id(c) in pch_of)
    failed = 0
    with ThreadPoolExecutor(jobs) as pool:
        for name, code, errors in pool.map(syntax_only, order):
            if code != 0:
                failed += 1
                sys.stderr.write(f"== {name}\n{errors}")
    headers = len(checks) - len(checked)
    print(f"test.sh: {len(checked)} files and {headers} headers checked on their own ({len(pch_of)} with "
          f"GoogleTest precompiled; {len(parsed_alone)} files parsed alone by the unity builds, "
          f"{len(parsed_after)} after GoogleTest only), {failed} failed", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
