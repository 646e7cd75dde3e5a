#!/usr/bin/env python3
"""Runs scripts/check-layers.py on small planted trees: each case plants a chart and a few files in a
fresh git repository and states whether the check passes and which messages it must print."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

CHECK = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/check-layers.py")

CHART = """# Architecture
```
app ▸ lib ▸ base (prose, not the chart)
```
```layers
# folder      may include
base          -
lib/core      base
lib/*         lib/core
app           lib/*
```
"""

# The files of a tree that keeps the chart; each case adds or replaces some.
GOOD = {
    "base/Base.h": "#pragma once\n",
    "lib/core/Core.h": '#pragma once\n#include "base/Base.h"\n#include <vector>\n',
    "lib/core/part/Part.h": '#include "Part_internal.h"\n#include "base/Base.h"\n',
    "lib/core/part/Part_internal.h": "#pragma once\n",
    "lib/All.h": '#include "lib/core/Core.h"\n',
    "app/main.cpp": '#include "lib/All.h"\n#include "base/Base.h"\n#include "missing/generated.h"\n',
    "tests/LibTest.cpp": '#include "app/main.cpp"\n',
}

CASES = [
    # (name, files to add or replace, chart or None for CHART, passes, messages expected on stderr)
    ("a tree that keeps the chart", {}, None, True, []),
    ("a lower folder includes a higher one",
     {"base/Base.cpp": '#include "base/Base.h"\n\n#include "app/App.h"\n', "app/App.h": ""}, None, False,
     ["base/Base.cpp:3: includes app/App.h: base may not include app"]),
    ("a quoted include found beside the file counts as well",
     {"lib/core/Core.cpp": '#include "../../app/App.h"\n', "app/App.h": ""}, None, False,
     ["lib/core/Core.cpp:1: includes app/App.h: lib/core may not include app"]),
    ("an angle include of a file of the tree is checked too",
     {"base/B.cpp": "#  include <lib/core/Core.h>\n"}, None, False,
     ["base/B.cpp:1: includes lib/core/Core.h: base may not include lib/core"]),
    ("two folders that include each other are named as a loop",
     {"base/Back.h": '#include "lib/core/Core.h"\n'}, None, False,
     ["base/Back.h:1: includes lib/core/Core.h: base may not include lib/core",
      "loop between folders base, lib/core: base -> lib/core (base/Back.h:1); lib/core -> base (lib/core/Core.h:2)"]),
    ("a folder reaches the floors below the ones it names, its subfolders included",
     {"app/Deep.cpp": '#include "lib/core/part/Part.h"\n#include "base/Base.h"\n'}, None, True, []),
    ("lib/* is the files directly in lib: lib/core may not include them",
     {"lib/core/part/Up.h": '#include "lib/All.h"\n'}, None, False,
     ["lib/core/part/Up.h:1: includes lib/All.h: lib/core may not include lib/*"]),
    ("a commented-out include is not an include",
     {"base/C.cpp": '// #include "app/App.h"\n/* #include "app/App.h" */\n', "app/App.h": ""}, None, True, []),
    ("a product file outside every folder of the chart (lib/* holds no subfolder)",
     {"lib/other/X.cpp": '#include "base/Base.h"\n'}, None, False,
     ["lib/other/X.cpp: in no folder of the chart"]),
    ("product code may not include the tests",
     {"lib/core/L.cpp": '#include "tests/LibTest.cpp"\n'}, None, False,
     ["lib/core/L.cpp:1: includes tests/LibTest.cpp: product code may not include tests/"]),
    ("a loop in the chart itself",
     {}, CHART.replace("base          -", "base          app"), False,
     ["the chart has a loop between app, base, lib/*, lib/core"]),
    ("a folder charted twice is refused, even with the same rule",
     {}, CHART.replace("app           lib/*\n", "app           lib/*\nbase          -\n"), False,
     ["ARCHITECTURE.md:11: base is charted twice"]),
    ("a folder charted twice, once with a trailing slash",
     {}, CHART.replace("app           lib/*\n", "app           lib/*\nlib/core/     base\n"), False,
     ["ARCHITECTURE.md:11: lib/core is charted twice"]),
    ("a loop is told from the include that breaks the chart, though the allowed one sorts first",
     {"lib/core/part/Up.h": '#include "lib/All.h"\n'}, None, False,
     ["loop between folders lib/*, lib/core: lib/core -> lib/* (lib/core/part/Up.h:1); "
      "lib/* -> lib/core (lib/All.h:1)"]),
    ("a charted folder that does not exist, and a name without a line of its own",
     {}, CHART.replace("app           lib/*", "app           lib/*, gone\nold           base"), False,
     ["app names gone, which has no line of its own", "old does not exist"]),
    ("inline parts are product files too",
     {"base/Base.inl": '#include "app/App.h"\n', "base/Base.ipp": '\n#include "app/App.h"\n', "app/App.h": ""},
     None, False,
     ["base/Base.inl:1: includes app/App.h: base may not include app",
      "base/Base.ipp:2: includes app/App.h: base may not include app"]),
    ("includes in a block comment over several lines or in code that #if 0 leaves out are no includes",
     {"base/C.cpp": '/*\n#include "app/App.h"\n*/\n'
                    '#if 0\n#include "app/App.h"\n#ifdef X\n#else\n#include "app/App.h"\n#endif\n#endif\n'
                    '#if 1\n#include "base/Base.h"\n#else\n#include "app/App.h"\n#endif\n',
      "app/App.h": ""}, None, True, []),
    ("the #else of a #if 0, and code after a comment marker inside a string, are read",
     {"base/E.cpp": '#if 0\n#else\n#include "app/App.h"\n#endif\nconst char* s = "/*";\n#include "app/A2.h"\n',
      "app/App.h": "", "app/A2.h": ""}, None, False,
     ["base/E.cpp:3: includes app/App.h: base may not include app",
      "base/E.cpp:6: includes app/A2.h: base may not include app"]),
    ("an include through a macro, over continued lines and in .tcc and .hxx parts is read",
     {"base/M.cpp": '#define UP "app/App.h"\n#include UP\n#include \\\n  "app/A2.h"\n#\\\ninclude <app/A3.h>\n',
      "base/Base.tcc": '#include "app/App.h"\n', "base/Base.hxx": '\n\n#include "app/App.h"\n',
      "app/App.h": "", "app/A2.h": "", "app/A3.h": ""}, None, False,
     ["base/M.cpp:2: includes app/App.h: base may not include app",
      "base/M.cpp:3: includes app/A2.h: base may not include app",
      "base/M.cpp:5: includes app/A3.h: base may not include app",
      "base/Base.tcc:1: includes app/App.h: base may not include app",
      "base/Base.hxx:3: includes app/App.h: base may not include app"]),
    ("branches a constant condition leaves out, and raw strings, hold no includes",
     {"base/C.cpp": '#if (0)\n#include "app/App.h"\n#endif\n'
                    '#if 1\n#include "base/Base.h"\n#elif X\n#include "app/App.h"\n#else\n#include "app/App.h"\n#endif\n'
                    '#if !1 || (0 && 1)\n#include "app/App.h"\n#endif\n'
                    'const char* text = R"x(\n#include "app/App.h"\n)x";\n'
                    'const char* more = u8R"(\n#include "app/App.h"\n)";\n',
      "app/App.h": ""}, None, True, []),
    ("a condition that names a macro leaves every branch read, and code after a raw string is read",
     {"base/D.cpp": '#if X\n#elif 0\n#else\n#include "app/App.h"\n#endif\n'
                    'const char* text = R"(\n)";\n#include "app/A2.h"\n',
      "app/App.h": "", "app/A2.h": ""}, None, False,
     ["base/D.cpp:4: includes app/App.h: base may not include app",
      "base/D.cpp:8: includes app/A2.h: base may not include app"]),
    ("a header internal to a folder is included only by that folder and its subfolders",
     {"lib/core/Other.cpp": '#include "lib/core/part/Part_internal.h"\n',
      "lib/core/part/deep/Deep.cpp": '#include "lib/core/part/Part_internal.h"\n'}, None, False,
     ["lib/core/Other.cpp:1: includes lib/core/part/Part_internal.h, a header internal to lib/core/part/"]),
    ("a name that the folders already named allow",
     {}, CHART.replace("app           lib/*", "app           lib/*, base"), False,
     ["ARCHITECTURE.md:10: app names base, which no include needs"]),
    ("a name whose folder no include reaches",
     {"extra/E.h": "#pragma once\n"}, CHART.replace("app           lib/*", "extra         -\napp           lib/*, extra"),
     False, ["ARCHITECTURE.md:11: app names extra, which no include needs"]),
    ("a line naming one file lets that header through",
     {"ext/Api.h": "#pragma once\n", "ext/Impl.h": "#pragma once\n", "app/UsesApi.cpp": '#include "ext/Api.h"\n'},
     CHART.replace("app           lib/*", "ext/Api.h     -\next           -\napp           lib/*, ext/Api.h"), True, []),
    ("a line naming one file lets no other file of its folder through",
     {"ext/Api.h": "#pragma once\n", "ext/Impl.h": "#pragma once\n", "app/UsesApi.cpp": '#include "ext/Api.h"\n',
      "app/UsesImpl.cpp": '#include "ext/Impl.h"\n'},
     CHART.replace("app           lib/*", "ext/Api.h     -\next           -\napp           lib/*, ext/Api.h"), False,
     ["app/UsesImpl.cpp:1: includes ext/Impl.h: app may not include ext"]),
    ("the digraph %:include, #include_next and a macro naming another macro are read",
     {"base/F.cpp": '%:include "app/App.h"\n#include_next <app/A2.h>\n'
                    '#define INNER "app/A3.h"\n#define OUTER INNER\n#include OUTER\n',
      "app/App.h": "", "app/A2.h": "", "app/A3.h": ""}, None, False,
     ["base/F.cpp:1: includes app/App.h: base may not include app",
      "base/F.cpp:2: includes app/A2.h: base may not include app",
      "base/F.cpp:5: includes app/A3.h: base may not include app"]),
    ("a name in capitals, a .h++ header and a module unit are product files too",
     {"base/U.CPP": '#include "app/App.h"\n', "base/V.h++": '#include "app/App.h"\n',
      "base/W.cppm": 'module;\n#include "app/App.h"\n', "app/App.h": ""}, None, False,
     ["base/U.CPP:1: includes app/App.h: base may not include app",
      "base/V.h++:1: includes app/App.h: base may not include app",
      "base/W.cppm:2: includes app/App.h: base may not include app"]),
    ("a branch that is out whatever a macro says, a line comment continued by a backslash and a false "
     "character literal hold no includes",
     {"base/G.cpp": '#if defined(X) && 0\n#include "app/App.h"\n#endif\n'
                    '#if !defined X && (1 == 2)\n#include "app/App.h"\n#endif\n'
                    '// the next line is part of this comment \\\n#include "app/App.h"\n'
                    "#if '\\0'\n#include \"app/App.h\"\n#endif\n"
                    "#if X || '\\x41' == 65\n#include \"base/Base.h\"\n#else\n#include \"app/App.h\"\n#endif\n"
                    '#if 010 != 8\n#include "app/App.h"\n#endif\n',  # an octal literal
      "app/App.h": ""}, None, True, []),
    ("what the compiler might read is still read: a macro that may be set, a comment's next line",
     {"base/H.cpp": '#if defined(X) && 1\n#include "app/App.h"\n#endif\n'
                    '// a comment ending in a slash /\n#include "app/A2.h"\n',
      "app/App.h": "", "app/A2.h": ""}, None, False,
     ["base/H.cpp:2: includes app/App.h: base may not include app",
      "base/H.cpp:5: includes app/A2.h: base may not include app"]),
    ("#import and %:import read a file as #include does",
     {"base/I.cpp": '#import "app/App.h"\n%:import <app/A2.h>\n', "app/App.h": "", "app/A2.h": ""}, None, False,
     ["base/I.cpp:1: includes app/App.h: base may not include app",
      "base/I.cpp:2: includes app/A2.h: base may not include app"]),
    ("a byte-order mark before the first include does not hide it",
     {"base/B.cpp": '\ufeff#include "app/App.h"\n', "app/App.h": ""}, None, False,
     ["base/B.cpp:1: includes app/App.h: base may not include app"]),
    ("arithmetic that comes to 0 leaves its branch out",
     {"base/C.cpp": '#if 1 - 1\n#include "app/App.h"\n#endif\n'
                    '#if (2 * 3 - 6) | (1 << 4 >> 5) | 7 / 8 | 8 % 2 | (0x10 ^ 16) | (~0 + 1)\n'
                    '#include "app/App.h"\n#endif\n'
                    '#if -1 < 0u\n#include "app/App.h"\n#endif\n'  # -1 is the largest unsigned number
                    '#if 0b11 != 3 || -7 / 2 != -3 || -7 % 2 != -1\n#include "app/App.h"\n#endif\n',
      "app/App.h": ""}, None, True, []),
    ("a conditional operator that chooses 0 leaves its branch out, whatever the branch not chosen holds",
     {"base/C.cpp": '#if 0 ? 1 : 0\n#include "app/App.h"\n#endif\n'
                    '#if 1 ? 0 : X\n#include "app/App.h"\n#endif\n'
                    '#if X ? 0 : 0\n#include "app/App.h"\n#endif\n',
      "app/App.h": ""}, None, True, []),
    ("a digit separator opens no character literal: the comment after it is a comment",
     {"base/C.cpp": "#if 1'000 == 0 // not a thousand\n#include \"app/App.h\"\n#endif\n"
                    "#if 0'0 /* a comment over\n#include \"app/App.h\"\n   two lines */\n"
                    "#include \"app/App.h\"\n#endif\n",
      "app/App.h": ""}, None, True, []),
    ("an internal header named by a macro of another header, in a lower folder's header",
     {"base/Names.h": '#define PART_HEADER "lib/core/part/Part_internal.h"\n',
      "base/Low.h": '#include "base/Names.h"\n#include PART_HEADER\n', "lib/core/part/Impl.cpp": '#include "base/Low.h"\n'},
     None, False,
     ["base/Low.h:2: includes lib/core/part/Part_internal.h, a header internal to lib/core/part/, from outside that folder",
      "base/Low.h:2: includes lib/core/part/Part_internal.h: base may not include lib/core"]),
    ("an internal header named by a function-like macro's argument without its folder or its end",
     {"lib/core/Fn.cpp": '#define PART(name) <lib/core/part/name.h>\n#include PART(Part_internal)\n'}, None, False,
     ["lib/core/Fn.cpp:2: includes lib/core/part/Part_internal.h, a header internal to lib/core/part/, from outside"]),
    ("a condition that holds, by any operator, leaves its branch read, and #elifdef is a condition too",
     {"base/K.cpp": '#if 2 - 1\n#include "app/App.h"\n#endif\n'
                    '#if 0 ? 0 : 1\n#include "app/A2.h"\n#endif\n'
                    '#if -1 > 0u\n#include "app/A3.h"\n#endif\n'
                    "#if 1'000 == 1000 // a thousand\n#include \"app/A4.h\"\n#endif\n"
                    '#if 0\n#elifdef X\n#include "app/A5.h"\n#endif\n',
      "app/App.h": "", "app/A2.h": "", "app/A3.h": "", "app/A4.h": "", "app/A5.h": ""}, None, False,
     ["base/K.cpp:2: includes app/App.h: base may not include app",
      "base/K.cpp:5: includes app/A2.h: base may not include app",
      "base/K.cpp:8: includes app/A3.h: base may not include app",
      "base/K.cpp:11: includes app/A4.h: base may not include app",
      "base/K.cpp:15: includes app/A5.h: base may not include app"]),
]

# Forms of the preprocessor the text reading reads as the compiler does. Each row is one file of base/ that
# may include the empty headers app/A.h ... app/D.h: (what it shows, the file, its text, the headers of app/
# the compiler reads, the settings it is run under). A name the file leaves to other headers or the command
# line may be set or not, so a row runs the compiler once per setting (its flags), and the headers read
# under any of them are the ones the check must name for the file, no more and no fewer. A .h row is read
# as C and as C++, for either may include it. The compiler is run on every row, so the headers each row
# states are the compiler's.
PLAIN = [[]]
PREPROCESSOR_ROWS = [
    ("the name after a block comment over two lines",
     "base/P1.cpp", '#include /* a\n b */ "app/A.h"\n', {"app/A.h"}, PLAIN),
    ("a directive after a block comment over lines: at the start of a line, and after code, where it is none",
     "base/P2.cpp", '/* a\n */ #include "app/A.h"\nint x; /* b\n */ #include "app/B.h"\n', {"app/A.h"}, PLAIN),
    ("a block comment over two lines in a condition",
     "base/P3.cpp", '#if 1 /* a comment over\n two lines */ - 1\n#include "app/A.h"\n#endif\n', set(), PLAIN),
    ("a macro defined in both branches of #ifdef/#else: either may be the one",
     "base/P4.cpp", '#ifdef X\n#define H "app/A.h"\n#else\n#define H "app/B.h"\n#endif\n#include H\n',
     {"app/A.h", "app/B.h"}, [[], ["-DX"]]),
    ("a macro defined again in a branch a macro decides keeps what it was before",
     "base/P5.cpp", '#define H "app/A.h"\n#ifndef X\n#undef H\n#define H "app/B.h"\n#endif\n#include H\n',
     {"app/A.h", "app/B.h"}, [[], ["-DX"]]),
    ("a macro defined again where the compiler surely reads it names only the last file",
     "base/P6.cpp", '#define H "app/A.h"\n#if 1\n#undef H\n#define H "app/B.h"\n#endif\n#include H\n',
     {"app/B.h"}, PLAIN),
    ("true is no word of C: 0 until a header may have made a macro of it",
     "base/P7.c", '#if true\n#include "app/A.h"\n#endif\n#if !true\n#include "app/B.h"\n#endif\n'
                  '#if !false\n#include "app/C.h"\n#endif\n', {"app/B.h", "app/C.h"}, PLAIN),
    ("true in C after <stdbool.h>",
     "base/P8.c", '#include <stdbool.h>\n#if true\n#include "app/A.h"\n#endif\n'
                  '#if !true\n#include "app/B.h"\n#endif\n', {"app/A.h"}, PLAIN),
    ("true in C after a header that may bring <stdbool.h>",
     "base/P9.c", '#include "base/Base.h"\n#if true\n#include "app/A.h"\n#endif\n'
                  '#if !true\n#include "app/B.h"\n#endif\n', {"app/A.h", "app/B.h"}, [[], ["-include", "stdbool.h"]]),
    ("true in a header C and C++ both read",
     "base/P10.h", '#if !true\n#include "app/A.h"\n#endif\n#if true\n#include "app/B.h"\n#endif\n',
     {"app/A.h", "app/B.h"}, [["-x", "c"], ["-x", "c++"]]),
    ("true in C++",
     "base/P11.cpp", '#if !true\n#include "app/A.h"\n#endif\n#if true\n#include "app/B.h"\n#endif\n',
     {"app/B.h"}, PLAIN),
    ("an integer literal of 2^63 or more without a u is unsigned",
     "base/P12.cpp", '#if 0xFFFFFFFFFFFFFFFF > 0\n#include "app/A.h"\n#endif\n'
                     '#if 0x8000000000000000 > 0\n#include "app/B.h"\n#endif\n'
                     '#if -1 < 0x8000000000000000\n#include "app/C.h"\n#endif\n'
                     '#if 0x7FFFFFFFFFFFFFFF > -1\n#include "app/D.h"\n#endif\n',
     {"app/A.h", "app/B.h", "app/D.h"}, PLAIN),
    ("a conditional operator on a macro is unknown unless both operands agree, in their common type",
     "base/P13.cpp", '#if X ? 0 : 1\n#include "app/A.h"\n#endif\n'
                     '#if X ? 1 : 0\n#include "app/B.h"\n#endif\n'
                     '#if (X ? -1 : 0xFFFFFFFFFFFFFFFF) < 0\n#include "app/C.h"\n#endif\n'
                     '#if X ? 2 : 2\n#include "app/D.h"\n#endif\n',
     {"app/A.h", "app/B.h", "app/D.h"}, [[], ["-DX=1"]]),
    ("true in C after <stdbool.h> in a branch a macro decides: 1 or 0",
     "base/P14.c", '#ifdef X\n#include <stdbool.h>\n#endif\n#if true\n#include "app/A.h"\n#endif\n'
                   '#if !true\n#include "app/B.h"\n#endif\n', {"app/A.h", "app/B.h"}, [[], ["-DX"]]),
    ("true in C after a definition of it in a branch a macro decides: 1 or 0",
     "base/P15.c", '#ifdef X\n#define true 1\n#endif\n#if true\n#include "app/A.h"\n#endif\n'
                   '#if !true\n#include "app/B.h"\n#endif\n', {"app/A.h", "app/B.h"}, [[], ["-DX"]]),
    ("true in a .C source, which is C++",
     "base/P16.C", '#if !true\n#include "app/A.h"\n#endif\n#if true\n#include "app/B.h"\n#endif\n', {"app/B.h"}, PLAIN),
    ("true in a .H header, which is C++",
     "base/P17.H", '#if !true\n#include "app/A.h"\n#endif\n#if true\n#include "app/B.h"\n#endif\n', {"app/B.h"}, PLAIN),
    ("a name the file undefines or defines is known not defined or defined, until a header may change it",
     "base/P18.cpp", '#define X\n#undef X\n#ifdef X\n#include "app/A.h"\n#endif\n'
                     '#if defined(X) || X\n#include "app/A.h"\n#endif\n'
                     '#define Y 1\n#ifndef Y\n#include "app/A.h"\n#else\n#include "app/B.h"\n#endif\n'
                     '#ifdef W\n#undef X\n#endif\n#define W\n#ifdef W\n#elif defined X\n#include "app/A.h"\n#endif\n'
                     '#undef X\n#include "base/MayDefine.h"\n#ifdef X\n#include "app/C.h"\n#endif\n',
     {"app/B.h", "app/C.h"}, [[], ["-DZ"], ["-DX"]]),
    ("a name undefined where the compiler may not read it may be defined",
     "base/P19.cpp", '#ifdef Z\n#undef X\n#endif\n#ifdef X\n#include "app/A.h"\n#endif\n',
     {"app/A.h"}, [[], ["-DX", "-DZ"], ["-DX"]]),
    ("a name restored by #pragma pop_macro is defined",
     "base/P22.cpp", '#define W\n#pragma push_macro("W")\n#undef W\n#pragma pop_macro("W")\n'
                     '#ifdef W\n#include "app/B.h"\n#endif\n', {"app/B.h"}, PLAIN),
    ("an include built by function-like macros: <x>, # of an argument after its macros, ## and a name in <>",
     "base/P20.cpp", '#define INC(x) <x>\n#include INC(app/A.h)\n'
                     '#define STR(x) #x\n#define XSTR(x) STR(x)\n#define DIR app\n#include XSTR(DIR/B.h)\n'
                     '#define LETTER(l) <app/l.h>\n#include LETTER(C)\n'
                     '#define CAT(a, b) a##b\n#define AB_HEADER "app/AB.h"\n#include CAT(AB_, HEADER)\n',
     {"app/A.h", "app/B.h", "app/C.h", "app/AB.h"}, PLAIN),
    ("an include through the macros of the headers the file includes, and of the headers they include",
     "base/P21.cpp", '#include "base/MacrosOuter.h"\n#include APP_D\n#include ANGLE(app/C.h)\n',
     {"app/C.h", "app/D.h"}, PLAIN),
    ("calls in the replacement, an object-like macro naming a function-like one, and variadic arguments",
     "base/P23.cpp", '#define ANGLE(x) <x>\n#define VIA(x) ANGLE(x)\n#include VIA(app/A.h)\n'
                     '#define OTHER ANGLE\n#include OTHER(app/B.h)\n#define ALL(...) <__VA_ARGS__>\n#include ALL(app/C.h)\n'
                     '#define SELF SELF\n#define PARTS(dir, name) <dir/name>\n#include PARTS(app,D.h)\n',
     {"app/A.h", "app/B.h", "app/C.h", "app/D.h"}, PLAIN),
    ("blanks inside <>: a parameter's blank is not the argument's, and a macro's first token has none",
     "base/P24.cpp", '#define ANGLE(x) < x>\n#include ANGLE(app/A.h)\n#define DIR app\n#define IN(x) <x/B.h>\n#include IN( DIR)\n',
     {"app/A.h", "app/B.h"}, PLAIN),
]

# Headers the rows above include.
PREPROCESSOR_HEADERS = {"base/MayDefine.h": "#ifdef Z\n#define X\n#endif\n", "app/AB.h": "",
                        "base/Macros.h": '#define APP_D "app/D.h"\n#define ANGLE(x) <x>\n',
                        "base/MacrosOuter.h": '#include "base/Macros.h"\n'}

# Files planted after the others are added to git: left untracked, or ignored through .gitignore.
UNTRACKED_CASES = [
    ("a file not yet added to git is checked",
     {"base/New.cpp": '#include "app/App.h"\n', "app/App.h": ""}, False,
     ["base/New.cpp:1: includes app/App.h: base may not include app"]),
    ("a file git ignores is not",
     {".gitignore": "scratch/\n", "scratch/X.cpp": '#include "app/main.cpp"\n'}, True, []),
]


def write(root, files):
    for path, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as out:
            out.write(text)


def plant(root, files, chart, untracked=None):
    write(root, {**GOOD, **files, "ARCHITECTURE.md": chart or CHART})
    subprocess.run(["git", "init", "-q", root], check=True)
    subprocess.run(["git", "-C", root, "add", "-A"], check=True)
    write(root, untracked or {})


def compiler_reads(root, path, flags):
    """The headers of app/ the compiler reads for path under flags (gcc -M), or None without a compiler."""
    compiler = shutil.which("gcc" if path.endswith(".c") else "g++")
    if compiler is None:
        return None
    done = subprocess.run([compiler, "-M", "-I", root, *flags, os.path.join(root, path)], capture_output=True,
                          text=True, cwd=root)
    if done.returncode != 0:
        raise AssertionError(f"{path}: {done.stderr}")
    words = done.stdout.replace("\\\n", " ").split()
    return {os.path.relpath(os.path.normpath(os.path.join(root, w)), root) for w in words if "/app/" in "/" + w}


class CheckLayersTest(unittest.TestCase):
    def test_preprocessor_forms(self):
        app = {f"app/{letter}.h": "" for letter in "ABCD"}
        with tempfile.TemporaryDirectory() as root:
            plant(root, {**app, **PREPROCESSOR_HEADERS, **{path: text for _, path, text, _, _ in PREPROCESSOR_ROWS}},
                  None)
            done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            named = {}
            for line in done.stderr.splitlines():
                if ": includes app/" in line:
                    path, rest = line.split(":", 1)
                    named.setdefault(path, set()).add(rest.split(": includes ", 1)[1].split(":", 1)[0])
            for name, path, text, reads, settings in PREPROCESSOR_ROWS:
                with self.subTest(name):
                    read = [compiler_reads(root, path, flags) for flags in settings]
                    self.assertNotIn(None, read, "no gcc to check the row against")
                    compiled = set().union(*read)
                    self.assertEqual(compiled, reads, "the compiler reads otherwise than the row says")
                    self.assertEqual(named.get(path, set()), reads, done.stderr)

    def test_cases(self):
        for name, files, chart, passes, messages in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                plant(root, files, chart)
                done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(done.returncode == 0, passes, done.stderr)
                for message in messages:
                    self.assertIn(message, done.stderr)
                if passes:
                    self.assertEqual(done.stderr, "")

    def test_usage(self):
        # --help tells how to call the check; a folder without the chart, or --deps without a build, is told
        # in a line, not a traceback.
        with tempfile.TemporaryDirectory() as empty:
            for arguments, passes, said in ((["--help"], True, "--deps"), ([empty], False, "ARCHITECTURE.md"),
                                            ([empty, "--deps"], False, "--deps")):
                with self.subTest(arguments):
                    done = subprocess.run([sys.executable, CHECK, *arguments], capture_output=True, text=True)
                    self.assertEqual(done.returncode == 0, passes, done.stderr)
                    self.assertIn(said, done.stdout + done.stderr)
                    self.assertNotIn("Traceback", done.stderr)

    def test_files_outside_git(self):
        for name, untracked, passes, messages in UNTRACKED_CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as root:
                plant(root, {}, None, untracked)
                done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
                self.assertEqual(done.returncode == 0, passes, done.stderr)
                for message in messages:
                    self.assertIn(message, done.stderr)

    def test_linked_folders(self):
        # A link inside a folder to a higher one, and a folder outside the tree lent to it by a link.
        with tempfile.TemporaryDirectory() as root, tempfile.TemporaryDirectory() as outside:
            write(outside, {"X.cpp": '#include "app/App.h"\n'})
            plant(root, {"app/App.h": "", "base/B.cpp": '#include "base/up/App.h"\n'}, None)
            os.symlink("../app", os.path.join(root, "base/up"))
            os.symlink(outside, os.path.join(root, "base/ext"))
            subprocess.run(["git", "-C", root, "add", "-A"], check=True)
            done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            self.assertIn("base/B.cpp:1: includes app/App.h: base may not include app", done.stderr)
            self.assertIn("base/ext/X.cpp:1: includes app/App.h: base may not include app", done.stderr)
            self.assertNotIn("base/up/", done.stderr, "the files under the link are app's own")


# A tree built with CMake and Ninja: the check reads what the compiler read (ninja -t deps), so that includes
# of macros are caught, those of the command line and of the file that includes a header too. "mixed" is a
# unity batch of a legal file and a faulty one. Through a function-like macro, lib/core reaches headers
# internal to lib/core/part: Part.h's own, which Part.h may include for it, and another one that no file of
# lib/core/part read before it names. Once Part.h has pulled its own in, lib/core includes it again, through
# another header's macro and through a function-like one (one of the command line too): #pragma once leaves
# nothing of that in the compiler's list, the files' text tells. base/ headers, included only from higher
# folders, include a header of lib/core and an internal one of lib/core/part through the macros of a header
# their includer read before them.
BUILT = {
    "CMakeLists.txt": "cmake_minimum_required(VERSION 3.16)\nproject(planted CXX)\n"
                      "include_directories(${PROJECT_SOURCE_DIR})\n"
                      "add_library(plain STATIC base/Fn.cpp base/Other.cpp app/main.cpp\n"
                      "  lib/core/Peek.cpp lib/core/Through.cpp lib/core/Again.cpp lib/core/Picked.cpp lib/core/Named.cpp\n"
                      "  app/Up.cpp lib/core/part/Impl.cpp)\n"
                      # A function-like macro the files do not define: its argument names the header alone.
                      "set_source_files_properties(lib/core/Named.cpp PROPERTIES\n"
                      "  COMPILE_OPTIONS [[-DPART(name)=<lib/core/part/name>]])\n"
                      "add_library(mixed STATIC app/First.cpp base/Second.cpp base/Third.cpp)\n"
                      "set_target_properties(mixed PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)\n",
    # Headers of one text are one file to #pragma once in g++ (it compares contents): each has its own.
    "app/App.h": "#pragma once\nint app_value();\n", "app/Other.h": "#pragma once\nint other_value();\n",
    "app/main.cpp": '#include "lib/All.h"\n#include "base/Base.h"\nint main_value() { return 0; }\n',
    "base/Fn.cpp": "#define PICK(name) <name>\n#include PICK(app/App.h)\nint fn_value() { return 1; }\n",
    "base/Names.h": '#pragma once\n#define APP_HEADER "app/App.h"\n'
                    '#define PART_HEADER "lib/core/part/Part_internal.h"\n#define CORE_HEADER "lib/core/Core.h"\n',
    "base/Low.h": "#pragma once\n#include CORE_HEADER\n", "base/LowPart.h": "#pragma once\n#include PART_HEADER\n",
    "app/Up.cpp": '#include "base/Names.h"\n#include "base/Low.h"\nint up_value() { return 10; }\n',
    "lib/core/part/Impl.cpp": '#include "base/Names.h"\n#include "base/LowPart.h"\nint impl_value() { return 11; }\n',
    "base/Other.cpp": '#include "base/Names.h"\n#include APP_HEADER\nint other_value() { return 2; }\n',
    "app/First.cpp": '#include "lib/core/Core.h"\n#include "app/App.h"\nint first_value() { return 3; }\n',
    # app/App.h counts for app/First.cpp, which read it first: the list keeps no trace of Third.cpp's include.
    "base/Third.cpp": "#define PICK(name) <name>\n#include PICK(app/App.h)\nint third_value() { return 12; }\n",
    "base/Second.cpp": '#include "base/Names.h"\n#define OTHER(x) #x\n#include OTHER(app/Other.h)\n'
                       "int second_value() { return 4; }\n",
    "lib/core/part/Other_internal.h": "#pragma once\nint other_internal();\n",
    "lib/core/Peek.cpp": "#define PICK(name) <name>\n#include PICK(lib/core/part/Part_internal.h)\n"
                         "int peek_value() { return 5; }\n",
    "lib/core/Through.cpp": '#include "lib/core/part/Part.h"\n#define PICK(name) <name>\n'
                            "#include PICK(lib/core/part/Other_internal.h)\nint through_value() { return 6; }\n",
    "lib/core/Again.cpp": '#include "lib/core/part/Part.h"\n#include "base/Names.h"\n#include PART_HEADER\n'
                          "int again_value() { return 7; }\n",
    "lib/core/Picked.cpp": '#include "lib/core/part/Part.h"\n#define PICK(name) <name>\n'
                           "#include PICK(lib/core/part/Part_internal.h)\nint picked_value() { return 8; }\n",
    "lib/core/Named.cpp": '#include "lib/core/part/Part.h"\n#include PART(Part_internal.h)\nint named_value() { return 9; }\n',
}


class CheckLayersDepsTest(unittest.TestCase):
    def test_what_the_compiler_read(self):
        with tempfile.TemporaryDirectory() as root:
            files = {k: v for k, v in GOOD.items() if not k.startswith(("app/", "tests/"))}
            write(root, {**files, **BUILT, "ARCHITECTURE.md": CHART})
            build = os.path.join(root, "build")
            for command in (["cmake", "-S", root, "-B", build, "-G", "Ninja"], ["cmake", "--build", build]):
                made = subprocess.run(command, capture_output=True, text=True)
                self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            # The text reading sees the includes of macros that the file or the headers it includes define ...
            text = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
            self.assertNotEqual(text.returncode, 0)
            for source in ("base/Fn.cpp:2", "base/Other.cpp:2", "base/Second.cpp:3", "base/Third.cpp:2",
                           "lib/core/Again.cpp:3",
                           "lib/core/Peek.cpp:2", "lib/core/Picked.cpp:3", "lib/core/Through.cpp:3"):
                self.assertIn(f"{source}: includes ", text.stderr)
            # ... not those of the command line or of the file that includes the header: the compiler's list does.
            for source in ("Named.cpp", "Low.h", "LowPart.h"):
                self.assertNotIn(source, text.stderr)
            done = subprocess.run([sys.executable, CHECK, root, "--deps", build], capture_output=True, text=True)
            self.assertNotEqual(done.returncode, 0)
            for source, target, folder in (("base/Fn.cpp", "app/App.h", "app"),
                                           ("base/Other.cpp", "app/App.h", "app"),
                                           ("base/Second.cpp", "app/Other.h", "app")):
                self.assertRegex(done.stderr, rf"{source}: reaches {target} through its includes \(.*\): base may "
                                              rf"not include {folder}")
            for source, header in (("lib/core/Peek.cpp", "Part_internal.h"),
                                   ("lib/core/Through.cpp", "Other_internal.h")):
                self.assertRegex(done.stderr, rf"{source}: reaches lib/core/part/{header} through its includes "
                                              r"\(.*\), a header internal to lib/core/part/, from outside that folder")
            self.assertNotIn("app/First.cpp", done.stderr, "its includes keep the chart")
            self.assertNotIn("app/main.cpp", done.stderr)
            for source in ("lib/core/Again.cpp", "lib/core/Picked.cpp"):
                self.assertRegex(done.stderr, rf"{source}:3: includes lib/core/part/Part_internal.h, a header internal "
                                              r"to lib/core/part/, from outside that folder \(.*, through its macros\)")
            self.assertRegex(done.stderr, r"lib/core/Named.cpp:2: includes lib/core/part/Part_internal.h, a header "
                                          r"internal to lib/core/part/, from outside that folder \(.*, through its macros\)")
            self.assertRegex(done.stderr, r"base/Third.cpp:2: includes app/App.h: base may not include app "
                                          r"\(.*unity_0_cxx.cxx.o, through its macros\)")
            self.assertRegex(done.stderr, r"base/Low.h:2: includes lib/core/Core.h: base may not include lib/core "
                                          r"\(.*app/Up.cpp.o, through its macros\)")
            self.assertRegex(done.stderr, r"base/LowPart.h:2: includes lib/core/part/Part_internal.h, a header internal "
                                          r"to lib/core/part/, from outside that folder \(.*Impl.cpp.o, through its macros\)")
            self.assertRegex(done.stderr, r"base/LowPart.h:2: includes lib/core/part/Part_internal.h: base may not "
                                          r"include lib/core \(.*Impl.cpp.o, through its macros\)")
            self.assertNotIn("Through.cpp: reaches lib/core/part/Part_internal.h", done.stderr, "Part.h read it")
            self.assertNotRegex(done.stderr, r"Through\.cpp:\d", "it includes Part_internal.h through Part.h only")
            self.assertEqual(len(done.stderr.strip().split("\n")), 13, done.stderr)

    def test_a_build_that_keeps_the_chart_passes(self):
        with tempfile.TemporaryDirectory() as root:
            files = {k: v for k, v in GOOD.items() if not k.startswith(("app/", "tests/"))}
            built = {"CMakeLists.txt": "cmake_minimum_required(VERSION 3.16)\nproject(planted CXX)\n"
                                       "include_directories(${PROJECT_SOURCE_DIR})\n"
                                       "add_library(plain STATIC app/main.cpp lib/core/Core.cpp)\n",
                     "app/main.cpp": '#include "lib/All.h"\n#include "base/Base.h"\nint main_value() { return 0; }\n',
                     "lib/core/Core.cpp": '#include "lib/core/part/Part.h"\nint core_value() { return 0; }\n'}
            write(root, {**files, **built, "ARCHITECTURE.md": CHART})
            build = os.path.join(root, "build")
            for command in (["cmake", "-S", root, "-B", build, "-G", "Ninja"], ["cmake", "--build", build]):
                made = subprocess.run(command, capture_output=True, text=True)
                self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
            done = subprocess.run([sys.executable, CHECK, root, "--deps", build], capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            self.assertEqual(done.stderr, "")


if __name__ == "__main__":
    unittest.main()
