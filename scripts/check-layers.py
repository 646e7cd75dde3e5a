#!/usr/bin/env python3
"""Checks every product #include against the layer chart of ARCHITECTURE.md.

The chart is the ```layers block of ARCHITECTURE.md: one line per folder, the folder and then the folders
it may include, separated by commas ("-" for none). A folder may also include whatever the folders it
names may include, so each line names only the floors just below it. A file belongs to the deepest
folder of the chart that holds it; "dir/*" stands for the files directly in dir, without its subfolders,
and a line may name a single file (a public header that a folder above may include alone).

Product files are the C and C++ sources, headers, inline parts (.inl, .ipp, .tcc), module units (.cppm)
and resource scripts outside tests/, bench/ and tools/, whatever the case of their names, which may
include anything: the tracked ones and those not yet added that git does not ignore (every file of the
tree outside a git checkout), and the files of a folder a link lends the tree. A file counts for the
folder it really lies in, links followed. A quoted include is looked for beside the including file, then
from the top of the tree; an angle include from the top of the tree. Includes that name no file of the
tree (system and library headers) are not checked, nor are includes inside comments (a line comment goes
on over a line it ends with a backslash) or raw strings, or in code a condition leaves out whatever the
macros say ("#if 0", "#if 1 - 1", "#if 0 ? 1 : 0", "#if defined(X) && 0", "#if '\\0'", "#if -1 < 0u", the
later branches of a taken "#if 1"). A condition is worked out as the preprocessor does, with every operator
of C on 64-bit integers (digit separators, suffixes and character literals read; a literal too large for
the signed type is unsigned, as 0xFFFFFFFFFFFFFFFF); a macro, defined X and __has_include are unknown, and
a branch whose condition hangs on them is read, as are the branches of #ifdef, #ifndef, #elifdef and
#elifndef ("X ? a : b" is known only where a and b agree), except for a name the file itself surely
defined or undefined (#define X, #undef X where the compiler surely reads them) with no include since
(a header may change any macro) and no "#pragma pop_macro" in the file: after "#undef X", "#ifdef X"
leaves its branch out, and "defined X" and X are 0. true is 1 in C++ (a .C and a .H are C++ too); C
before C23 (what the build compiles C as) has no such word, so in a .c file true is 0 until the file
includes a header or defines true, 1 after <stdbool.h> where the compiler surely reads it, and unknown
after another header, a definition of true or a <stdbool.h> in a branch that hangs on a macro; in a .h,
which C and C++ both read, it is unknown. A
directive continued over lines ended in a backslash is read whole, and so is one a block comment runs
over (a comment is one space to the compiler: the name after "#include /* ... */" on the next line is
the include's, and a "#" after a comment that began after code opens no directive); a byte-order mark
before the first line is passed over. "#include", "%:include", "#include_next" and "#import" are read,
and an include of macros as the preprocessor replaces them, function-like ones too ("#include NAME",
"#define INC(x) <x>" with "#include INC(dir/file.h)", # and ## with their arguments), through the file's
own macros and those of the headers of the tree it includes, and of the headers those include: a
definition in a branch that hangs on a macro may or may not replace the one before, so the include names
every file the macro may stand for (both, when #ifdef X and #else each define it). What the text reading
cannot tell is left to --deps: a macro of the command line or of the file that included the header
(or of a system header), and an include whose replacement keeps a name that no file defines.

With --deps and the folders of ninja builds, the check reads instead what the compiler read for every
object of those builds (ninja -t deps): each file a source reached through the includes the preprocessor
took, through macros of any header and function-like ones too, must lie in a folder that the source's
folder may include (the chart's reach is transitive, so a chain of allowed includes passes). In a unity
batch a file counts for the batch's source that read it first; g++ also takes headers of one text for one
file under #pragma once. An include of macros in any product file the source read (a header included
only from a higher folder, or a source of a unity batch whose header an earlier source read first) is also
read through the macros of all the files the source read, and the file it names, when the source read
it, must lie in a folder that the including file's folder may include. The text reading above still sees
every include that is written plainly.

A header named *_internal.h belongs to its directory: a product file outside that directory and its
subdirectories that includes it fails the check. With --deps, a source outside the directory that reached
such a header fails unless a file of the directory, read before the header for that source, may have
included it: one whose includes name it, or one with an include of macros (the compiler's list tells
which files were read, in the order first read, not which file read which). Where one did, a file from
outside the directory that the source read may still include the header again, which #pragma once and
include guards leave out of the list: such a file fails when an include of macros in it names the header
through the macros of the files the source read (see above), or, where those do not tell what it names
(a function-like macro of the command line), through the words of its arguments, a word naming the header
alone ("Part_internal.h") too. A file from outside the directory whose include of macros names an
internal header the source read fails as well, whoever read the header first.

The check fails, naming file and line, on an include of a folder the chart does not allow, on a product
file outside every folder of the chart and on a folder of the chart that does not exist; it also names
every loop between folders, both in the chart and in the includes themselves, and on a folder named on a
line of the chart that no include needs (the chart allows only what the code makes).

Usage: scripts/check-layers.py [tree] [--deps build...]   (the tree holding ARCHITECTURE.md; the checkout by
default)
"""
import argparse
import os
import re
import subprocess
import sys
from collections import defaultdict

# Whatever the case of the name (a .CPP is compiled as C++ too), and C++ module units.
SOURCE = re.compile(r"\.(h|hh|hpp|hxx|h\+\+|c|cc|cpp|cxx|c\+\+|cppm|ixx|inc|inl|ipp|tcc|rc)$", re.IGNORECASE)
# The files only C++ reads (a .C and a .H too, told apart from C's by their case).
CPLUSPLUS = re.compile(r"\.(hh|hpp|hxx|h\+\+|cc|cpp|cxx|c\+\+|cppm|ixx|inl|ipp|tcc)$", re.IGNORECASE)
# The files a compiler takes as a translation unit of its own (the rest are included).
UNIT = re.compile(r"\.(c|cc|cpp|cxx|c\+\+|cppm|ixx)$", re.IGNORECASE)
# A directive starts with # or its digraph %:.
HASH = r"^\s*(?:#|%:)\s*"
# #import reads a file as #include does (once only).
INCLUDE = re.compile(HASH + r'(?:include(?:_next)?|import)\s*([<"])([^">]+)[">]')
# Anywhere in a text, what may be an include of something other than a written name (over continued
# lines too), and a definition: files without either need no closer look for macros.
MACRO_INCLUDE = re.compile(r"""(?:#|%:)[\s\\]*(?:include|import)[\s\\]*[^\s\\<"]""")
MACRO_FILE = re.compile(r"""(?:#|%:)[\s\\]*define\b""")
# Any include, whatever follows: one the two above cannot name is made of macros the check does not read.
ANY_INCLUDE = re.compile(HASH + r"(?:include(?:_next)?|import)\b")
# Any other definition of a name, and its end.
DEFINED = re.compile(HASH + r"(?:define|undef)\s+([A-Za-z_]\w*)")
# A definition of true, and the header of C that makes a macro of it (1).
DEFINES_TRUE = re.compile(HASH + r"(?:define|undef)\s+true\b")
STDBOOL = re.compile(HASH + r"include\s*<stdbool\.h>")
CONDITION = re.compile(HASH + r"(if|ifdef|ifndef|elif|elifdef|elifndef|else|endif)\b\s*(.*)$")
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


def in_tree(root, path, real_roots={}):
    """path relative to the tree with every symbolic link followed, or None when it lies outside the tree."""
    if root not in real_roots:
        real_roots[root] = os.path.realpath(root)
    real = os.path.relpath(os.path.realpath(os.path.join(root, path)), real_roots[root])
    return None if real == ".." or real.startswith("../") else real


def tracked_files(root):
    """The tree's files: tracked and untracked but not ignored ones in a git checkout, else every file.
    A file is named by its place in the tree with symbolic links followed; a link to a folder lends its
    files to the tree under the link's name only when the folder lies outside the tree."""
    done = subprocess.run(["git", "-C", root, "ls-files", "-z", "--cached", "--others", "--exclude-standard"],
                          capture_output=True, text=True)
    if done.returncode == 0:
        names = [f for f in done.stdout.split("\0") if f]
    else:
        names = []
        for directory, folders, files in os.walk(root):
            folders[:] = sorted(f for f in folders if f not in SKIPPED_DIRS and not f.startswith("build"))
            names += [os.path.relpath(os.path.join(directory, f), root) for f in files]
    # Git names a link to a folder as one file: the files under it are the tree's too.
    for name in list(names):
        if os.path.islink(os.path.join(root, name)) and os.path.isdir(os.path.join(root, name)):
            for directory, _, files in os.walk(os.path.join(root, name), followlinks=True):
                names += [os.path.relpath(os.path.join(directory, f), root) for f in files]
    found = set()
    for name in names:
        # A tracked file deleted from the work tree is no longer there to include anything.
        if SOURCE.search(name) and os.path.isfile(os.path.join(root, name)):
            found.add(in_tree(root, name) or name)
    return sorted(found)


def raw_string_prefix(text, quote):
    """True when the quote at index quote opens a raw string: R, u8R, uR, UR or LR before it, as a token."""
    for prefix in ("u8R", "uR", "UR", "LR", "R"):
        start = quote - len(prefix)
        if start >= 0 and text.startswith(prefix, start) and (start == 0 or not (text[start - 1].isalnum() or text[start - 1] == "_")):
            return True
    return False


def without_comments(text):
    """The text with every comment blanked, strings left alone. Line numbers stay: a line comment keeps its
    newline, and a block comment over lines ends each of them in a backslash, for they make one line."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == "/" and text.startswith("//", i):
            # A line comment goes on over every line its lines end in a backslash.
            end = text.find("\n", i)
            while end > 0 and (text[end - 1] == "\\" or text[end - 2:end] == "\\\r"):
                following = text.find("\n", end + 1)
                end = n if following < 0 else following
            end = n if end < 0 else end
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif c == "/" and text.startswith("/*", i):
            # A block comment is one space: the lines it runs over are one line, as after a backslash.
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("".join("\\\n" if ch == "\n" else " " for ch in text[i:end]))
            i = end
        elif c == '"' and raw_string_prefix(text, i) and (raw := RAW_DELIMITER.match(text, i + 1)):
            # A raw string: its text, over as many lines as it takes, is no code.
            closing = ")" + raw.group(1) + '"'
            end = text.find(closing, raw.end())
            end = n if end < 0 else end + len(closing)
            out.append('"' + "".join(ch if ch == "\n" else " " for ch in text[i + 1:end - 1]) + '"')
            i = end
        elif c.isalpha() or c == "_":
            # A name whole, so that a prefix's quote (u8'a', L"x") opens its literal.
            j = i + 1
            while j < n and (text[j].isalnum() or text[j] == "_"):
                j += 1
            out.append(text[i:j])
            i = j
        elif c.isdigit() or (c == "." and text[i + 1:i + 2].isdigit()):
            # A number whole: a quote between its digits (1'000) separates them and opens no literal.
            j = i + 1
            while j < n:
                if text[j] in "eEpP" and text[j + 1:j + 2] in ("+", "-"):
                    j += 2
                elif text[j] == "'" and j + 1 < n and (text[j + 1].isalnum() or text[j + 1] == "_"):
                    j += 2
                elif text[j].isalnum() or text[j] in "_.":
                    j += 1
                else:
                    break
            out.append(text[i:j])
            i = j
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


CHARACTER_ESCAPES = {"n": 10, "t": 9, "r": 13, "a": 7, "b": 8, "f": 12, "v": 11, "\\": 92, "'": 39, '"': 34, "?": 63}


def character_value(literal):
    """The value of a character literal's text between its quotes ('a', '\\0', '\\x41', '\\n'), or None."""
    if len(literal) == 1 and literal != "\\":
        return ord(literal)
    if literal.startswith("\\x") and len(literal) > 2:
        return int(literal[2:], 16) if all(c in "0123456789abcdefABCDEF" for c in literal[2:]) else None
    if literal.startswith("\\") and literal[1:].isdigit() and all(c in "01234567" for c in literal[1:]):
        return int(literal[1:], 8)
    if len(literal) == 2 and literal[0] == "\\":
        return CHARACTER_ESCAPES.get(literal[1])
    return None


# The tokens of a condition: numbers (with digit separators and suffixes), character and string literals
# with their prefixes, names, the operators of two characters, and any other character alone.
CONDITION_TOKEN = re.compile(r"""\s*(\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*"""
                             r"""|(?:u8|u|U|L)?'(?:\\.|[^'\\])*'|(?:u8|u|U|L)?"(?:\\.|[^"\\])*"|[A-Za-z_]\w*"""
                             r"""|<<|>>|<=|>=|==|!=|&&|\|\||\S)""")
# An integer literal once its digit separators are gone: the digits, then u, l, ll or z in any order of
# the two, in either case (ll and LL, not lL).
INTEGER = re.compile(r"(0[xX][0-9a-fA-F]+|0[bB][01]+|0[0-7]*|[1-9][0-9]*)"
                     r"((?:[uU](?:ll|LL|[lLzZ])?|(?:ll|LL|[lLzZ])[uU]?)?)")
# The alternative spellings C++ gives some operators (C's <iso646.h> makes the same of them).
ALTERNATIVE = {"and": "&&", "or": "||", "not": "!", "bitand": "&", "bitor": "|", "xor": "^", "compl": "~",
               "not_eq": "!="}
WORD = 1 << 64


class Unknown(Exception):
    """The condition is no constant the check can work out; the compiler may read its branch."""


def constant_value(condition, true=1, known=None):
    """True or False for a condition whose value does not hang on what the check cannot know; None when it
    does, and for one the compiler would refuse. The expression is read as the preprocessor reads it: its
    integers in 64 bits, signed unless a suffix or their size makes them unsigned, every operator of C with
    the usual conversions, character literals, true (worth the given true, None for unknown) and false. A
    macro, defined X and a function-like call (__has_include too) are unknown, and so is every value
    computed from them, except where the operator does not need it: "defined(X) && 0" is false, "X || 1"
    true and "1 ? 2 : X" 2 whatever X is. known tells of some names whether they are surely defined (True)
    or surely not (False): defined X is then known, and so is a name surely not defined (0)."""
    known = known or {}
    tokens, at = [], 0
    while at < len(condition):
        match = CONDITION_TOKEN.match(condition, at)
        if not match:
            break  # only blanks are left
        tokens.append(ALTERNATIVE.get(match.group(1), match.group(1)))
        at = match.end()
    position = 0

    def peek():
        return tokens[position] if position < len(tokens) else None

    def take():
        nonlocal position
        if position >= len(tokens):
            raise Unknown
        position += 1
        return tokens[position - 1]

    def expect(token):
        if take() != token:
            raise Unknown

    # A value is (integer, unsigned) with the integer already in its type's range, or None when it hangs
    # on a macro; a condition the check cannot read raises Unknown.
    def typed(number, unsigned):
        number %= WORD
        return (number, True) if unsigned else (number - WORD if number >= WORD // 2 else number, False)

    def truth(value):
        return None if value is None else value[0] != 0

    def number(token):
        match = INTEGER.fullmatch(token.replace("'", ""))
        if not match or "''" in token or token.endswith("'"):
            raise Unknown  # a floating number, a bad digit or suffix: the compiler refuses it
        digits, suffix = match.groups()
        if digits[:2] in ("0b", "0B"):
            value = int(digits[2:], 2)
        elif len(digits) > 1 and digits[0] == "0" and digits[1] not in "xX":
            value = int(digits, 8)
        else:
            value = int(digits, 0)
        if value >= WORD:
            raise Unknown  # too large for any integer type
        # Too large for the signed type: unsigned (a decimal one only with a warning).
        return typed(value, "u" in suffix.lower() or value >= WORD // 2)

    def character(token):
        prefix, text = token.split("'", 1)
        value = character_value(text[:-1])
        # A plain char's sign is the target's; a wider one holds the value.
        if value is None or (value >= 128 and prefix in ("", "u8")):
            raise Unknown
        return (value, False)

    def skip_group():
        depth = 0
        while True:
            part = take()
            depth += part == "("
            depth -= part == ")"
            if depth == 0:
                return

    def primary():
        token = take()
        if token == "(":
            value = comma()
            expect(")")
            return value
        if token[0].isdigit() or token[0] == ".":
            return number(token)
        if token.endswith("'"):
            return character(token)
        if token == "false":
            return (0, False)
        if token == "true":
            return None if true is None else (true, False)
        if token == "defined":
            if peek() == "(":
                take()
                name = take()
                expect(")")
            else:
                name = take()
            return None if known.get(name) is None else (int(known[name]), False)
        if token[0].isalpha() or token[0] == "_":
            # A macro's value, or a function-like macro's (the arguments are no expression of ours).
            if peek() == "(":
                skip_group()
            elif known.get(token) is False:
                return (0, False)  # a name that is no macro is 0
            return None
        raise Unknown

    def unary():
        if peek() in ("+", "-", "~", "!"):
            operator, value = take(), unary()
            if value is None:
                return None
            number, unsigned = value
            if operator == "!":
                return (int(number == 0), False)
            return typed({"+": number, "-": -number, "~": ~number}[operator], unsigned)
        return primary()

    def arithmetic(operator, left, right):
        if left is None or right is None:
            return None
        if operator in ("<<", ">>"):
            # The left operand's type; a count past the width or below zero is no value.
            if right[0] < 0 or right[0] >= 64:
                return None
            return typed(left[0] << right[0] if operator == "<<" else left[0] >> right[0], left[1])
        unsigned = left[1] or right[1]
        a, b = typed(left[0], unsigned)[0], typed(right[0], unsigned)[0]
        if operator in ("==", "!=", "<", ">", "<=", ">="):
            return (int({"==": a == b, "!=": a != b, "<": a < b, ">": a > b, "<=": a <= b, ">=": a >= b}[operator]),
                    False)
        if operator in ("/", "%"):
            if b == 0:
                return None  # the compiler refuses it where it is evaluated
            quotient = abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1)  # towards zero
            if not unsigned and quotient >= WORD // 2:
                return None  # the lowest number divided by -1 overflows
            return typed(quotient if operator == "/" else a - quotient * b, unsigned)
        return typed({"*": a * b, "+": a + b, "-": a - b, "&": a & b, "^": a ^ b, "|": a | b}[operator], unsigned)

    LEVELS = [("|",), ("^",), ("&",), ("==", "!="), ("<", ">", "<=", ">="), ("<<", ">>"), ("+", "-"),
              ("*", "/", "%")]

    def binary(level):
        if level == len(LEVELS):
            return unary()
        value = binary(level + 1)
        while peek() in LEVELS[level]:
            operator = take()
            value = arithmetic(operator, value, binary(level + 1))
        return value

    def conjunction():
        value = binary(0)
        while peek() == "&&":
            take()
            left, right = truth(value), truth(binary(0))
            # False on either side is false whatever the other; otherwise it needs both.
            value = (0, False) if False in (left, right) else None if None in (left, right) else (1, False)
        return value

    def disjunction():
        value = conjunction()
        while peek() == "||":
            take()
            left, right = truth(value), truth(conjunction())
            value = (1, False) if True in (left, right) else None if None in (left, right) else (0, False)
        return value

    def conditional():
        test = disjunction()
        if peek() != "?":
            return test
        take()
        taken = comma()
        expect(":")
        other = conditional()
        if truth(test) is None:
            # Either operand, in their common type: known only when both come to the same.
            if taken is None or other is None:
                return None
            unsigned = taken[1] or other[1]
            taken, other = typed(taken[0], unsigned), typed(other[0], unsigned)
            return taken if taken == other else None
        chosen, skipped = (taken, other) if truth(test) else (other, taken)
        if chosen is None or skipped is None:
            return chosen
        # Both operands are converted to their common type.
        return typed(chosen[0], chosen[1] or skipped[1])

    def comma():
        value = conditional()
        while peek() == ",":
            take()
            value = conditional()
        return value

    if not tokens:
        return None
    try:
        value = comma()
    except Unknown:
        return None
    if position != len(tokens):
        return None
    return truth(value)


def logical_lines(text):
    """(number, line) of each logical line: comments blanked, a line ended by a backslash joined with the
    next, numbered by its first physical line."""
    # A byte-order mark before the first line is no part of it.
    physical = without_comments(text.removeprefix("\ufeff")).split("\n")
    number = 0
    while number < len(physical):
        first, line = number + 1, physical[number]
        while line.endswith("\\") and number + 1 < len(physical):
            number += 1
            line = line[:-1] + physical[number]
        number += 1
        yield first, line


def language(path):
    """"c" for a C source, "c++" for a C++ file, None for a header either may read (.h, .inc, .rc)."""
    if path is None:
        return None
    if path.endswith(".c"):
        return "c"
    # A .C and a .H are C++ to the compiler.
    if CPLUSPLUS.search(path) or path.endswith((".C", ".H")):
        return "c++"
    return None


def live_lines(text, kind=None):
    """(number, line, sure) of the lines the compiler reads: comments and raw strings blanked, continued
    lines joined, and the branches a constant condition leaves out dropped; sure when the compiler reads
    the line whatever the macros say. kind is the file's language (see language()): true is 1 in C++. C
    before C23 has no such word, so in a C file true is 0 until an include or a definition of it; after an
    include of <stdbool.h> it is 1, after another include or a definition unknown (a header may have
    brought <stdbool.h>). In a header C and C++ may read, it is unknown. A name the file surely defines or
    surely undefines (#define, #undef where the compiler surely reads them) is known to be defined or not
    until the next include, which may define or undefine anything (and in no file that restores a macro by
    #pragma pop_macro)."""
    true = {"c++": 1, "c": 0}.get(kind)
    # {name: surely defined} of the names the file itself surely defined or undefined since its last include.
    known = {}
    tracked = "pop_macro" not in text
    # Per open conditional: [its branch is read, a branch of it is surely taken, a branch of it may have been
    # taken, its branch is surely taken]. A condition that depends on macros leaves its branch read, as the
    # check cannot tell, and no branch after it sure.
    stack = []

    def branch(entry, value):
        if entry[1]:
            entry[0] = entry[3] = False
            return
        entry[0], entry[3] = value is not False, value is True and not entry[2]
        entry[1], entry[2] = value is True, entry[2] or value is None

    for number, line in logical_lines(text):
        match = CONDITION.match(line)
        if match:
            word, rest = match.group(1), match.group(2).strip()
            if word in ("if", "ifdef", "ifndef"):
                stack.append([True, False, False, False])
                branch(stack[-1], condition_value(word, rest, true, known))
            elif word in ("elif", "elifdef", "elifndef") and stack:
                branch(stack[-1], condition_value(word, rest, true, known))
            elif word == "else" and stack:
                branch(stack[-1], True)
            elif word == "endif" and stack:
                stack.pop()
            continue
        if all(entry[0] for entry in stack):
            if kind == "c" and STDBOOL.match(line) and all(entry[3] for entry in stack):
                true = 1
            elif kind == "c" and (true == 0 and ANY_INCLUDE.match(line) or DEFINES_TRUE.match(line)):
                true = None
            sure = all(entry[3] for entry in stack)
            directive = line.lstrip()[:1]
            if tracked and directive and directive in "#%":
                if named := DEFINED.match(line):
                    if sure:
                        known[named.group(1)] = line.lstrip().lstrip("#%:").lstrip().startswith("define")
                    else:
                        known.pop(named.group(1), None)
                elif ANY_INCLUDE.match(line):
                    known.clear()
            yield number, line, sure


def condition_value(word, rest, true, known):
    """The value of the condition of an #if, #elif, #ifdef, #ifndef, #elifdef or #elifndef, as
    constant_value gives it."""
    if word in ("if", "elif"):
        return constant_value(rest, true, known)
    name = re.match(r"[A-Za-z_]\w*", rest)
    defined = known.get(name.group(0)) if name else None
    if defined is None:
        return None
    return defined if word.endswith("ifdef") else not defined


def includes(text, path=None):
    """(number, quote, name) of each include the compiler reads, through the file's own macros too."""
    for number, quote, name in include_lines(text, path):
        if quote is not None:
            yield number, quote, name


def include_lines(text, path=None, outside=None):
    """(number, quote, name) of each include the compiler reads, through the file's own macros too (and
    through outside, {name: {value, ...}}, the macros of other headers, for names the file leaves
    undefined), and (number, None, words) of each include it reads whose file those may not name, with
    the words that follow the directive's name."""
    return read_includes(text, path, outside)[0]


# A preprocessing token with the blanks before it: a name, a number, a character or string literal, ## (or
# its digraph), or any other character alone (the < and > of a file's name among them).
PP_TOKEN = re.compile(r"""(\s*)([A-Za-z_]\w*|\.?[0-9](?:[eEpP][+-]|'[0-9A-Za-z_]|[0-9A-Za-z_.])*"""
                      r"""|(?:u8|u|U|L)?'(?:\\.|[^'\\])*'|(?:u8|u|U|L)?"(?:\\.|[^"\\])*"|##|%:%:|%:|\S)""")
# A definition: its name, the parameters of a function-like macro (a parenthesis right after the name) and
# what it is replaced by.
DEFINITION = re.compile(HASH + r"define\s+([A-Za-z_]\w*)(\([^)]*\))?(.*)$")
# What a name stands for after #undef: itself.
UNDEFINED = "#undef"
# How far the replacement of one include's macros goes: the macros replaced, and the texts it may come to.
EXPANSION_STEPS = 2000
EXPANSION_TEXTS = 32


class PastTelling(Exception):
    """A replacement of macros the check does not follow to its end (or one the compiler refuses)."""


def pp_tokens(text):
    """[(token, blank before, names not to replace in it)] of a text."""
    tokens, at = [], 0
    while (match := PP_TOKEN.match(text, at)) and match.group(2):
        tokens.append(({"%:%:": "##", "%:": "#"}.get(match.group(2), match.group(2)), bool(match.group(1)),
                       frozenset()))
        at = match.end()
    return tokens


def definition(line):
    """(name, (parameters or None for an object-like macro, tokens it is replaced by)) of a #define line;
    "..." is the parameter __VA_ARGS__."""
    name, parameters, replacement = DEFINITION.match(line).groups()
    if parameters is not None:
        names = [p.strip() for p in parameters[1:-1].split(",") if p.strip()]
        parameters = tuple("__VA_ARGS__" if p == "..." else p.removesuffix("...").strip() for p in names)
    return name, (parameters, tuple(pp_tokens(replacement.strip())))


def spelling(tokens):
    """The text of tokens, one blank where blanks stood between them."""
    return "".join((" " if space and i else "") + token for i, (token, space, _) in enumerate(tokens))


def expand_include(words, lookup):
    """The files an include of macros may name (words, the text after the directive's name), the macros
    replaced as the preprocessor replaces them: a set of (quote, name), with None where it may name
    something else. lookup(name) gives a name's definitions, each (parameters, replacement) or UNDEFINED, or
    None when no file the check read defines it: the include of such a name is unknown, and one whose
    replacement keeps such a name in a file's name (the command line may define it) may be another."""
    budget = {"steps": EXPANSION_STEPS, "guessed": False}
    try:
        texts = replace_macros(pp_tokens(words), lookup, budget)
    except PastTelling:
        return {None}
    found = {header_name(text) for text in texts}
    if budget["guessed"]:
        found.add(None)
    return found


def header_name(tokens):
    """(quote, name) of an include's tokens once its macros are replaced: a string, or the tokens between <
    and the first > (blanks between them one blank, as the compiler reads them); None for anything else."""
    if tokens and len(tokens[0][0]) > 1 and tokens[0][0][0] == tokens[0][0][-1] == '"':
        return ('"', tokens[0][0][1:-1])
    if tokens and tokens[0][0] == "<":
        for end in range(1, len(tokens)):
            if tokens[end][0] == ">":
                inner = tokens[1:end]
                return ("<", (" " if inner and inner[0][1] else "") + spelling(inner))
    return None


def replace_macros(tokens, lookup, budget):
    """Every token list tokens may come to once their macros are replaced, each macro by each of its
    definitions, and the result read again for more (a name is not replaced inside its own replacement)."""
    done, pending = [], [(tokens, 0)]
    while pending:
        tokens, at = pending.pop()
        while at < len(tokens):
            token, _, hidden = tokens[at]
            if not (token[0].isalpha() or token[0] == "_") or token in hidden:
                at += 1
                continue
            meanings = lookup(token)
            if meanings is None:
                budget["guessed"] = True
                at += 1
                continue
            budget["steps"] -= 1
            if budget["steps"] < 0 or len(pending) + len(done) > EXPANSION_TEXTS:
                raise PastTelling
            forks = []
            for meaning in sorted(meanings, key=repr):
                if meaning == UNDEFINED:
                    forks.append((tokens, at + 1))
                    continue
                parameters, replacement = meaning
                end, arguments = at + 1, []
                if parameters is not None:
                    if at + 1 >= len(tokens) or tokens[at + 1][0] != "(":
                        forks.append((tokens, at + 1))  # a function-like macro's name without a call
                        continue
                    arguments, end = call_arguments(tokens, at + 2, parameters)
                hide = hidden | {token}
                for text in substitute(parameters or (), replacement, arguments, lookup, budget):
                    text = [(t, s, h | hide) for t, s, h in text]
                    forks.append((tokens[:at] + text + tokens[end:], at))
            if not forks:
                break
            pending += forks[1:]
            tokens, at = forks[0]
        else:
            done.append(tokens)
    return done


def call_arguments(tokens, start, parameters):
    """The arguments of a call whose parenthesis opened before start, and the index after its end."""
    variadic = bool(parameters) and parameters[-1] == "__VA_ARGS__"
    arguments, depth, end = [[]], 1, start
    while end < len(tokens):
        token = tokens[end][0]
        depth += (token == "(") - (token == ")")
        if depth == 0:
            break
        if token == "," and depth == 1 and not (variadic and len(arguments) >= len(parameters)):
            arguments.append([])
        else:
            arguments[-1].append(tokens[end])
        end += 1
    else:
        raise PastTelling  # the call goes on past the directive
    if not parameters and arguments == [[]]:
        arguments = []
    if variadic and len(arguments) == len(parameters) - 1:
        arguments.append([])
    if len(arguments) != len(parameters):
        raise PastTelling
    return arguments, end + 1


def substitute(parameters, replacement, arguments, lookup, budget):
    """The texts a replacement may come to with the call's arguments: # makes a string of an argument as
    written, an argument beside ## is taken as written and glued to the token on the other side, and any
    other stands for itself with its own macros replaced first."""
    texts, count = [[]], len(replacement)
    index = 0
    while index < count:
        token, space, _ = replacement[index]
        following = replacement[index + 1][0] if index + 1 < count else None
        if token == "#" and following in parameters:
            written = spelling(arguments[parameters.index(following)])
            literal = '"' + written.replace("\\", "\\\\").replace('"', '\\"') + '"'
            texts = [text + [(literal, space, frozenset())] for text in texts]
            index += 2
            continue
        if token in parameters:
            argument = arguments[parameters.index(token)]
            if following == "##" or (index > 0 and replacement[index - 1][0] == "##"):
                choices = [argument or [("", space, frozenset())]]  # an empty one glues nothing
            else:
                # The argument keeps its own blanks, the one before it in the call too, not the parameter's.
                choices = replace_macros(argument, lookup, budget)
            texts = [text + choice for text in texts for choice in choices]
            if len(texts) > EXPANSION_TEXTS:
                raise PastTelling
            index += 1
            continue
        texts = [text + [(token, space, frozenset())] for text in texts]
        index += 1
    glued = []
    for text in texts:
        out, index = [], 0
        while index < len(text):
            if text[index][0] == "##" and out and index + 1 < len(text):
                right = text[index + 1]
                out[-1] = (out[-1][0] + right[0], out[-1][1], out[-1][2] | right[2])
                index += 2
                continue
            out.append(text[index])
            index += 1
        glued.append([t for t in out if t[0]])
    return glued


def read_includes(text, path=None, outside=None):
    """The includes of include_lines as a list, and the file's macros at its end: {name: {meaning, ...}},
    each meaning (parameters, replacement) or UNDEFINED, more than one where a definition the compiler may
    not read may or may not replace the one before."""
    macros, found = {}, []
    if isinstance(outside, dict):
        outside = outside.get
    outside = outside or (lambda name: None)

    def lookup(name):
        return macros[name] if name in macros else outside(name)

    for number, line, sure in live_lines(text, language(path)):
        named = DEFINED.match(line)
        if named:
            # Where the compiler surely reads it, a definition is the macro's only one; where it may not, the
            # macro may keep what it was before.
            name, meaning = definition(line) if DEFINITION.match(line) else (named.group(1), UNDEFINED)
            if sure:
                macros[name] = {meaning}
            else:
                macros[name] = set(lookup(name) or {UNDEFINED}) | {meaning}
            continue
        match = INCLUDE.match(line)
        if match:
            found.append((number, *match.groups()))
            continue
        if ANY_INCLUDE.match(line):
            words = ANY_INCLUDE.sub("", line, count=1).strip()
            named = expand_include(words, lookup)
            found += [(number, *value) for value in sorted(v for v in named if v is not None)]
            if None in named:
                found.append((number, None, words))
    return found, macros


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
            # The folder a file is in is the one it really lies in, through any link on the way.
            return in_tree(root, candidate)
    return None


def build_deps(root, build):
    """[(object, [file, ...])] of a ninja build: the files the compiler read for each object, in the
    order it first read them (as the compiler's dependency files list them), each named in the tree with
    links followed. Files outside the tree or inside the build are left out."""
    done = subprocess.run(["ninja", "-C", build, "-t", "deps"], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"check-layers: ninja -t deps in {build} failed: {done.stderr.strip()}")
    real_build = os.path.realpath(build)
    # The system's headers, named by absolute paths outside the tree, are most of the lines: they are
    # passed over without a look at the file system; every other name is looked up once.
    tree_prefixes = tuple(p + os.sep for p in {os.path.abspath(root), os.path.realpath(root)})
    looked_up = {}

    def lookup(path):
        if path not in looked_up:
            real = os.path.realpath(os.path.join(build, path))
            inside = real == real_build or real.startswith(real_build + os.sep)
            looked_up[path] = (real, None if inside else in_tree(root, real))
        return looked_up[path]

    named = []
    reads = None
    for line in done.stdout.split("\n"):
        if not line.strip():
            continue
        if not line.startswith(" "):
            reads = []
            named.append((line.split(":", 1)[0], reads))
            continue
        path = line.strip()
        # The first file is the object's source, wherever it lies: it tells which files are units.
        if reads and os.path.isabs(path) and not path.startswith(tree_prefixes):
            continue
        reads.append(lookup(path))
    return named


def units_of(reads):
    """The translation units among an object's files: its source, or, when that is a unity batch the build
    wrote, the files the batch includes."""
    if not reads:
        return set()
    first, name = reads[0]
    if name is not None:
        return {name}
    units = set()
    try:
        text = open(first, encoding="utf-8", errors="replace").read()
    except OSError:
        return units
    for _, quote, included in includes(text, first):
        real = os.path.realpath(os.path.join(os.path.dirname(first), included))
        units.add(real)
    return units


def included_from_outside(root, source, header, earlier, named):
    """True when header, internal to its folder and reached by source from outside that folder, can only
    have been included from outside it: none of the files of its folder that the source read before it
    names it (or a file of that name) in an include, or has an include of macros the check does not read.
    named caches each file's names."""
    folder = os.path.dirname(header) + "/"
    if not INTERNAL.search(header) or source.startswith(folder):
        return False
    for name in earlier:
        if not name.startswith(folder) or name == header:
            continue
        if name not in named:
            try:
                text = open(os.path.join(root, name), encoding="utf-8", errors="replace").read()
            except OSError:
                text = "#include UNREAD\n"  # what it includes cannot be told
            named[name] = {None if quote is None else (resolve(root, name, quote, included) or included)
                           for _, quote, included in include_lines(text, name)}
        if any(n is None or n == header or header.endswith("/" + n.lstrip("./")) for n in named[name]):
            return False
    return True


def check_deps(root, builds, chart):
    """The check on what the compiler read in each build: every file an object's source reached, through
    every include its preprocessor took (macros of any header, %:include, #include_next, links), must lie
    in a folder the source's folder may include. A file read by a unity batch counts for the source of the
    batch that read it first. A header internal to a folder that a source outside it reached fails unless a
    file of that folder read before it may have included it (the compiler's list tells which files were
    read, in the order first read, not which file read which). Where one did, the header may still have been
    included again from outside through a macro (#pragma once and include guards leave no trace of that in
    the list): every file the source read from outside the folder is read for an include that names the
    header through the macros of all the files read so far, or through the words of a function-like
    macro's arguments."""
    allowed = allowed_sets(chart)
    errors, seen, named, facts = [], set(), {}, {}
    # {source: {file}} of the files a source reached against the chart, each told once.
    flagged = defaultdict(set)

    def report(message):
        key = message.split(" (", 1)[0] + message.rsplit(")", 1)[-1]
        if key not in seen:
            seen.add(key)
            errors.append(message)

    def through_macros(files, internal, build, target):
        """Reports the includes of macros in the files a source read (the source's and those before it in a
        unity batch) that name, through the macros of all those files, a file the source read against the
        chart: from a folder that may not include it, or a header internal to a folder from outside it. The
        words of an include whose macros those do not tell (a function-like macro of the command line) are
        taken for the names of the internal headers read after a file of their folder."""
        read = set(files)

        def visible(macro):
            meanings = set()
            for name in files:
                meanings |= file_macros(root, name, facts).get(macro, set())
            return meanings or None

        for name in files:
            text, through = file_facts(root, name, facts)
            home = folder_of(name, chart)
            if name.startswith(FREE) or not through or home is None:
                continue
            for number, quote, included in include_lines(text, name, visible):
                if quote is None:
                    # The words of a function-like macro's arguments, as the names of files.
                    words = [word for word in re.findall(r'[^\s()<>",#]+', included) if "." in word]
                    headers = {header for header in internal for word in words
                               if header == resolve(root, name, '"', word) or header.endswith("/" + word.lstrip("./"))}
                else:
                    headers = {resolve(root, name, quote, included)} & read
                for header in sorted(headers - flagged.get(name, set())):
                    where = f"({build}: {target}, through its macros)"
                    if INTERNAL.search(header) and not name.startswith(os.path.dirname(header) + "/"):
                        report(f"{name}:{number}: includes {header}, a header internal to "
                               f"{os.path.dirname(header)}/, from outside that folder {where}")
                    destination = folder_of(header, chart)
                    if header.startswith(FREE):
                        report(f"{name}:{number}: includes {header}: product code may not include "
                               f"{header.split('/')[0]}/ {where}")
                    elif destination is not None and destination not in allowed[home]:
                        report(f"{name}:{number}: includes {header}: {home} may not include {destination} {where}")

    for build in builds:
        for target, reads in build_deps(root, build):
            units = units_of(reads)
            source, earlier, read_here, again = None, [], [], set()
            # The end of the list ends the last source's files.
            for real, name in reads + [(None, None)]:
                unit = real is None or name in units or real in units
                if unit:
                    if source is not None:
                        # In a unity batch, the files read for the sources before count too.
                        through_macros(read_here, again, build, target)
                    if real is None:
                        break
                    source = name if name is not None and not name.startswith(FREE) else None
                    earlier, again = [], set()
                if name is not None:
                    read_here.append(name)
                if unit:
                    continue
                if source is None or name is None or name == source:
                    continue
                messages = []
                home = folder_of(source, chart)
                if home is None:
                    messages.append(f"{source}: in no folder of the chart (ARCHITECTURE.md)")
                elif name.startswith(FREE):
                    messages.append(f"{source}: reaches {name} through its includes ({build}: {target}): product "
                                    f"code may not include {name.split('/')[0]}/")
                else:
                    destination = folder_of(name, chart)
                    if destination is None:
                        messages.append(f"{source}: reaches {name} through its includes ({build}: {target}), which "
                                        "is in no folder of the chart")
                    elif destination not in allowed[home]:
                        messages.append(f"{source}: reaches {name} through its includes ({build}: {target}): {home} "
                                        f"may not include {destination}")
                if included_from_outside(root, source, name, earlier, named):
                    messages.append(f"{source}: reaches {name} through its includes ({build}: {target}), a header "
                                    f"internal to {os.path.dirname(name)}/, from outside that folder")
                elif INTERNAL.search(name) and not source.startswith(os.path.dirname(name) + "/"):
                    again.add(name)
                earlier.append(name)
                if messages:
                    flagged[source].add(name)
                for message in messages:
                    report(message)
    return errors


def text_facts(root, path, facts):
    """(text, includes, macros) of a file of the tree read alone (read_includes), cached in facts; the text
    is kept only where an include goes through macros the file does not define."""
    if path not in facts:
        try:
            text = open(os.path.join(root, path), encoding="utf-8", errors="replace").read()
        except OSError:
            text = ""
        found, macros = read_includes(text, path)
        facts[path] = (text if any(quote is None for _, quote, _ in found) else "", found, macros)
    return facts[path]


def included_macros(root, path, facts):
    """A lookup of the macros of the headers of the tree that path includes, and of those they include:
    {meaning, ...} of a name that any of them defines, None for one that none does."""
    headers, pending = [], [path]
    while pending:
        current = pending.pop()
        for _, quote, name in text_facts(root, current, facts)[1]:
            header = None if quote is None else resolve(root, current, quote, name)
            if header is not None and header != path and header not in headers:
                headers.append(header)
                pending.append(header)

    def lookup(name):
        meanings = set()
        for header in headers:
            meanings |= text_facts(root, header, facts)[2].get(name, set())
        return meanings or None

    return lookup


def file_facts(root, name, facts):
    """(text, whether an include may go through a macro) of a file of the tree, cached in facts."""
    if name not in facts:
        try:
            text = open(os.path.join(root, name), encoding="utf-8", errors="replace").read()
        except OSError:
            text = ""
        facts[name] = (text, bool(MACRO_INCLUDE.search(text)))
    return facts[name]


def file_macros(root, name, facts):
    """The macros of a file of the tree at its end (read_includes), cached in facts."""
    key = ("macros", name)
    if key not in facts:
        text = file_facts(root, name, facts)[0]
        facts[key] = read_includes(text, name)[1] if MACRO_FILE.search(text) else {}
    return facts[key]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\nUsage:")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("tree", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."),
                        help="the tree holding ARCHITECTURE.md (the checkout by default)")
    parser.add_argument("--deps", nargs="+", default=[], metavar="build",
                        help="check what the compiler read in these ninja builds instead")
    arguments = parser.parse_args()
    root, builds = os.path.abspath(arguments.tree), arguments.deps
    if not os.path.isfile(os.path.join(root, "ARCHITECTURE.md")):
        sys.exit(f"check-layers: {root} holds no ARCHITECTURE.md")
    chart, errors = read_chart(root)
    if builds:
        errors += check_deps(root, builds, chart)
        for error in errors:
            print(error, file=sys.stderr)
        if errors:
            print(f"check-layers: {len(errors)} files the builds read against the chart of ARCHITECTURE.md",
                  file=sys.stderr)
            return 1
        return 0
    for loop in loops({folder: set(names) for folder, names in chart.items()}):
        errors.append("ARCHITECTURE.md: the chart has a loop between " + ", ".join(loop))
    allowed = allowed_sets(chart)
    graph = defaultdict(set)
    examples = {}
    files = tracked_files(root)
    facts = {}
    for path in files:
        if path.startswith(FREE):
            continue
        source = folder_of(path, chart)
        if source is None:
            errors.append(f"{path}: in no folder of the chart (ARCHITECTURE.md)")
            continue
        found = text_facts(root, path, facts)[1]
        if any(quote is None for _, quote, _ in found):
            # An include of macros the file does not define: those of the headers it includes may.
            found = read_includes(text_facts(root, path, facts)[0], path, included_macros(root, path, facts))[0]
        for number, quote, name in found:
            if quote is None:
                continue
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
