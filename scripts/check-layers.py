#!/usr/bin/env python3
"""Checks every product #include against the layer chart of ARCHITECTURE.md.

The chart is the ```layers block of ARCHITECTURE.md: one line per folder, the folder and then the folders
it may include, separated by commas ("-" for none). A folder may also include whatever the folders it
names may include, so each line names only the floors just below it. A file belongs to the deepest
folder of the chart that holds it; "dir/*" stands for the files directly in dir, without its subfolders,
and a line may name a single file (a public header that a folder above may include alone).

Product files are the C and C++ sources, headers, inline parts (.inl, .ipp, .tcc) and resource scripts outside
tests/, bench/ and tools/, which may include anything: the tracked ones and those not yet added that git
does not ignore (every file of the tree outside a git checkout). A quoted include is looked for beside the
including file, then from the top of the tree; an angle include from the top of the tree. Includes that
name no file of the tree (system and library headers) are not checked, nor are includes inside comments
or raw strings, or in code a constant condition leaves out ("#if 0", "#if (0)", the later branches of a
taken "#if 1"). A directive continued over lines ends in a backslash is read whole; "#include NAME" is
read through the file's own "#define NAME "file"".

A header named *_internal.h belongs to its directory: a product file outside that directory and its
subdirectories that includes it fails the check.

The check fails, naming file and line, on an include of a folder the chart does not allow, on a product
file outside every folder of the chart and on a folder of the chart that does not exist; it also names
every loop between folders, both in the chart and in the includes themselves, and on a folder named on a
line of the chart that no include needs (the chart allows only what the code makes).

Usage: scripts/check-layers.py [tree]   (the tree holding ARCHITECTURE.md; the checkout by default)
"""
import os
import re
import subprocess
import sys
from collections import defaultdict

SOURCE = re.compile(r"\.(h|hh|hpp|hxx|c|cc|cpp|cxx|inc|inl|ipp|tcc|rc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
# An include of a macro's name; the macro is looked up among the file's own #defines.
INCLUDE_MACRO = re.compile(r"^\s*#\s*include\s+([A-Za-z_]\w*)\s*$")
DEFINE = re.compile(r'^\s*#\s*define\s+([A-Za-z_]\w*)\s+([<"][^">]+[">])\s*$')
CONDITION = re.compile(r"^\s*#\s*(if|ifdef|ifndef|elif|else|endif)\b\s*(.*)$")
# A raw string literal's delimiter and opening parenthesis, after R" (with an optional encoding prefix).
RAW_DELIMITER = re.compile(r'([^()\\\s"]{0,16})\(')
# An internal header: included only by the files of its own directory.
INTERNAL = re.compile(r"_internal\.(h|hh|hpp|hxx)$")
SKIPPED_DIRS = {".git", "build", "out"}
FREE = ("tests/", "bench/", "tools/")


def read_chart(root):
    """The chart as {folder: [folders it names]}, with the line of each folder, or exits with an error."""
    path = os.path.join(root, "ARCHITECTURE.md")
    chart, lines, inside, errors = {}, {}, False, []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        if line.startswith("```"):
            if inside:
                break
            inside = line.strip() == "```layers"
            continue
        text = line.split("#", 1)[0].strip()
        if not inside or not text:
            continue
        folder, _, rest = text.partition(" ")
        folder = folder.rstrip("/")
        names = [n.strip().rstrip("/") for n in rest.split(",") if n.strip() and n.strip() != "-"]
        if folder in chart:
            errors.append(f"ARCHITECTURE.md:{number}: {folder} is charted twice")
        chart[folder], lines[folder] = names, number
    if not chart:
        sys.exit("check-layers: ARCHITECTURE.md has no ```layers block")
    read_chart.lines = lines
    for folder, names in chart.items():
        for name in names:
            if name not in chart:
                errors.append(f"ARCHITECTURE.md:{lines[folder]}: {folder} names {name}, which has no line of its own")
        if not os.path.exists(os.path.join(root, folder.removesuffix("/*"))):
            errors.append(f"ARCHITECTURE.md:{lines[folder]}: {folder} does not exist")
    return chart, errors


def loops(graph):
    """The strongly connected components of more than one node (Tarjan), each sorted."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(graph.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(graph):
        if node not in index:
            visit(node)
    return sorted(found)


def shortest_path(graph, start, goal, members):
    """The folders from start to goal (both included) along the fewest includes, staying in members."""
    previous, frontier = {start: None}, [start]
    while goal not in previous:
        following = []
        for node in frontier:
            for nxt in sorted(graph.get(node, ())):
                if nxt in members and nxt not in previous:
                    previous[nxt] = node
                    following.append(nxt)
        frontier = following
    path, node = [], goal
    while node is not None:
        path.append(node)
        node = previous[node]
    return path[::-1]


def allowed_sets(chart):
    """For each folder, the folders it may include: itself and everything below the folders it names."""
    allowed = {}

    def below(folder, seen):
        if folder in allowed:
            return allowed[folder]
        result = {folder}
        for name in chart.get(folder, ()):
            if name not in seen:
                result |= below(name, seen | {name})
        allowed[folder] = result
        return result

    for folder in chart:
        below(folder, {folder})
    return allowed


def tracked_files(root):
    """The tree's files: tracked and untracked but not ignored ones in a git checkout, else every file."""
    done = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                          capture_output=True, text=True)
    if done.returncode == 0:
        names = [f for f in done.stdout.split("\0") if f]
    else:
        names = []
        for directory, folders, files in os.walk(root):
            folders[:] = sorted(f for f in folders if f not in SKIPPED_DIRS and not f.startswith("build"))
            names += [os.path.relpath(os.path.join(directory, f), root) for f in files]
    # A tracked file deleted from the work tree is no longer there to include anything.
    return sorted({f for f in names if SOURCE.search(f) and os.path.isfile(os.path.join(root, f))})


def raw_string_prefix(text, quote):
    """True when the quote at index quote opens a raw string: R, u8R, uR, UR or LR before it, as a token."""
    for prefix in ("u8R", "uR", "UR", "LR", "R"):
        start = quote - len(prefix)
        if start >= 0 and text.startswith(prefix, start) and (start == 0 or not (text[start - 1].isalnum() or text[start - 1] == "_")):
            return True
    return False


def without_comments(text):
    """The text with every comment blanked (newlines kept, so line numbers stay), strings left alone."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif c == '"' and raw_string_prefix(text, i) and (raw := RAW_DELIMITER.match(text, i + 1)):
            # A raw string: its text, over as many lines as it takes, is no code.
            closing = ")" + raw.group(1) + '"'
            end = text.find(closing, raw.end())
            end = n if end < 0 else end + len(closing)
            out.append('"' + "".join(ch if ch == "\n" else " " for ch in text[i + 1:end - 1]) + '"')
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(text[i:j + 1])
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def constant_value(condition):
    """True or False for a condition made only of integer literals, true/false, parentheses, !, &&, || and
    comparisons ("0", "(0)", "!1 || (0 && 1)"); None for anything else, such as a condition naming a macro."""
    tokens = re.findall(r"0[xX][0-9a-fA-F]+[uUlL]*|[0-9]+[uUlL]*|&&|\|\||[=!<>]=|[()!<>]|\w+|\S", condition)
    words = []
    for token in tokens:
        if token[0].isdigit():
            words.append(str(int(token.rstrip("uUlL"), 0)))
        elif token in ("true", "false"):
            words.append(str(token == "true"))
        elif token in ("&&", "||", "!"):
            words.append({"&&": " and ", "||": " or ", "!": " not "}[token])
        elif token in ("(", ")", "==", "!=", "<", ">", "<=", ">="):
            words.append(token)
        else:
            return None
    if not words:
        return None
    try:
        return bool(eval(" ".join(words), {"__builtins__": {}}, {}))
    except Exception:
        return None


def logical_lines(text):
    """(number, line) of each logical line: comments blanked, a line ended by a backslash joined with the
    next, numbered by its first physical line."""
    physical = without_comments(text).split("\n")
    number = 0
    while number < len(physical):
        first, line = number + 1, physical[number]
        while line.endswith("\\") and number + 1 < len(physical):
            number += 1
            line = line[:-1] + physical[number]
        number += 1
        yield first, line


def live_lines(text):
    """(number, line) of the lines the compiler reads: comments and raw strings blanked, continued lines
    joined, and the branches a constant condition leaves out dropped."""
    # Per open conditional: [its branch is read, a branch of it has surely been taken]. A condition
    # that depends on macros leaves its branch read, as the check cannot tell.
    stack = []
    for number, line in logical_lines(text):
        match = CONDITION.match(line)
        dead = any(not reading for reading, _ in stack)
        if match:
            word, rest = match.group(1), match.group(2).strip()
            if word in ("if", "ifdef", "ifndef"):
                value = constant_value(rest) if word == "if" else None
                stack.append([value is not False, value is True])
            elif word == "elif" and stack:
                if stack[-1][1]:
                    stack[-1][0] = False
                else:
                    value = constant_value(rest)
                    stack[-1] = [value is not False, value is True]
            elif word == "else" and stack:
                stack[-1] = [not stack[-1][1], True]
            elif word == "endif" and stack:
                stack.pop()
            continue
        if not dead:
            yield number, line


def includes(text):
    """(number, quote, name) of each include the compiler reads, through the file's own macros too."""
    macros = {}
    for number, line in live_lines(text):
        define = DEFINE.match(line)
        if define:
            macros[define.group(1)] = define.group(2)
            continue
        match = INCLUDE.match(line)
        if match:
            yield (number, *match.groups())
            continue
        named = INCLUDE_MACRO.match(line)
        if named and named.group(1) in macros:
            value = macros[named.group(1)]
            yield number, value[0], value[1:-1]


def folder_of(path, chart):
    """The deepest folder of the chart holding path, or None."""
    if path in chart:
        return path
    directory = os.path.dirname(path)
    if directory + "/*" in chart:
        return directory + "/*"
    while directory:
        if directory in chart:
            return directory
        directory = os.path.dirname(directory)
    return None


def resolve(root, including, quote, name):
    candidates = [os.path.join(os.path.dirname(including), name)] if quote == '"' else []
    candidates.append(name)
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
    chart, errors = read_chart(root)
    for loop in loops({folder: set(names) for folder, names in chart.items()}):
        errors.append("ARCHITECTURE.md: the chart has a loop between " + ", ".join(loop))
    allowed = allowed_sets(chart)
    graph = defaultdict(set)
    examples = {}
    files = tracked_files(root)
    for path in files:
        if path.startswith(FREE):
            continue
        source = folder_of(path, chart)
        if source is None:
            errors.append(f"{path}: in no folder of the chart (ARCHITECTURE.md)")
            continue
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, quote, name in includes(text.read()):
                target = resolve(root, path, quote, name)
                if target is None:
                    continue
                home = os.path.dirname(target) + "/"
                if INTERNAL.search(target) and not path.startswith(home):
                    errors.append(f"{path}:{number}: includes {target}, a header internal to "
                                  f"{os.path.dirname(target)}/, from outside that folder")
                if target.startswith(FREE):
                    errors.append(f"{path}:{number}: includes {target}: product code may not include {target.split('/')[0]}/")
                    continue
                destination = folder_of(target, chart)
                if destination is None:
                    errors.append(f"{path}:{number}: includes {target}, which is in no folder of the chart")
                    continue
                if destination != source:
                    graph[source].add(destination)
                    examples.setdefault((source, destination), f"{path}:{number}")
                if destination not in allowed[source]:
                    errors.append(f"{path}:{number}: includes {target}: {source} may not include {destination}")
    # Every folder a line names must let through an include that the code makes: one that the chart
    # without that name would refuse.
    for folder, names in chart.items():
        for name in names:
            fewer = dict(chart)
            fewer[folder] = [n for n in names if n != name]
            narrower = allowed_sets(fewer)
            if all(destination in narrower[source] for source, destinations in graph.items()
                   for destination in destinations if destination in allowed[source]):
                errors.append(f"ARCHITECTURE.md:{read_chart.lines[folder]}: {folder} names {name}, which no "
                              "include needs: the line allows includes no code makes (drop the name)")
    for loop in loops(graph):
        # One cycle of the loop, through an include against the chart where there is one.
        members = set(loop)
        edges = [(a, b) for a in loop for b in sorted(graph[a]) if b in members]
        a, b = next(((a, b) for a, b in edges if b not in allowed[a]), edges[0])
        path = shortest_path(graph, b, a, members)
        steps = [a] + path
        cycle = "; ".join(f"{x} -> {y} ({examples[(x, y)]})" for x, y in zip(steps, steps[1:]))
        errors.append(f"loop between folders {', '.join(loop)}: {cycle}")
    for error in errors:
        print(error, file=sys.stderr)
    if errors:
        print(f"check-layers: {len(errors)} includes or folders against the chart of ARCHITECTURE.md", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
