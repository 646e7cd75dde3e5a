#!/usr/bin/env python3
"""Checks every product #include against the layer chart of ARCHITECTURE.md.

The chart is the ```layers block of ARCHITECTURE.md: one line per folder, the folder and then the folders
it may include, separated by commas ("-" for none). A folder may also include whatever the folders it
names may include, so each line names only the floors just below it. A file belongs to the deepest
folder of the chart that holds it; "dir/*" stands for the files directly in dir, without its subfolders.

Product files are the tracked C and C++ sources and headers and resource scripts outside tests/, bench/
and tools/, which may include anything. A quoted include is looked for beside the including file, then
from the top of the tree; an angle include from the top of the tree. Includes that name no file of the
tree (system and library headers) are not checked.

The check fails, naming file and line, on an include of a folder the chart does not allow, on a product
file outside every folder of the chart and on a folder of the chart that does not exist; it also names
every loop between folders, both in the chart and in the includes themselves.

Usage: scripts/check-layers.py [tree]   (the tree holding ARCHITECTURE.md; the checkout by default)
"""
import os
import re
import subprocess
import sys
from collections import defaultdict

SOURCE = re.compile(r"\.(h|hh|hpp|c|cc|cpp|cxx|inc|rc)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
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
    for folder, names in chart.items():
        for name in names:
            if name not in chart:
                errors.append(f"ARCHITECTURE.md:{lines[folder]}: {folder} names {name}, which has no line of its own")
        if not os.path.isdir(os.path.join(root, folder.removesuffix("/*"))):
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
    done = subprocess.run(["git", "-C", root, "ls-files", "-z"], capture_output=True, text=True, check=True)
    return [f for f in done.stdout.split("\0") if f and SOURCE.search(f)]


def folder_of(path, chart):
    """The deepest folder of the chart holding path, or None."""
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
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = resolve(root, path, *match.groups())
                if target is None:
                    continue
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
