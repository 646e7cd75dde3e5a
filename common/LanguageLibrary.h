#pragma once
// Finder and loader of a program's language resource library: a library beside the module named
// after the module's stem and a three-letter language abbreviation, "scandeskENU.dll" for
// scandesk in English (libscandeskENU.so or scandeskENU.so on this platform).

#include "platform/windows.h"

/// Finds and loads the language library of `module` (null: the program). With `probeCodePage`
/// the library of the ANSI code page (CHS, KOR, CHT) is tried first. Then, unless the ANSI code
/// page is 932, the class library's probe of the user-interface languages; when that finds none,
/// nothing for a Japanese user interface, else the English ("ENU") library when it exists.
/// `found` and `library` (either may be null) are cleared first and set when a library is loaded;
/// with `makeResourceHandle` the library also becomes the resource handle and the process's
/// language library. Answers FALSE only when the module's path cannot be obtained or split.
BOOL LoadLanguageLibrary(HMODULE module, BOOL probeCodePage, BOOL* found, HINSTANCE* library,
                         BOOL makeResourceHandle);

/// Loads the library of the ANSI code page: `format` with its two "%s" filled by `prefix` and the
/// abbreviation ("CHS" for 936, "KOR" for 949, "CHT" for 950; none for other code pages, 932 and
/// 1252 among them). "%%" in `format` stands for "%". Null when there is none or it does not load.
HINSTANCE LoadCodePageLanguageLibrary(LPCSTR prefix, LPCSTR format);

/// The language library made process-wide by LoadLanguageLibrary, or null.
HINSTANCE GetLanguageLibrary();
