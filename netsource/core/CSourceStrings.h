#pragma once
// The source's string table (UTF-8 texts by id), read from the resources of the module the source
// is built into. The source's language resource library, when there is one, replaces the texts it
// holds.

#include <string>

#include "platform/windows.h"

class CSourceStrings {
public:
    /// The text of `id`; false and `text` untouched when neither the language library nor the
    /// source's own table has it.
    static bool Load(unsigned id, std::string* text);
    /// The text of `id`, or "" when no table has it.
    static std::string Get(unsigned id);
    /// The module whose resources are the source's: the shared object (or program) this code is
    /// linked into.
    static HINSTANCE Module();
};
