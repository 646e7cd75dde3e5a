#pragma once
// The source's string table (UTF-8 texts by id). The language resource library may replace it.

#include <string>

class CSourceStrings {
public:
    /// The text of `id`; false and `text` untouched when the table has none.
    static bool Load(unsigned id, std::string* text);
    /// The text of `id`, or "" when the table has none.
    static std::string Get(unsigned id);
};
