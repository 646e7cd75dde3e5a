#pragma once
// Tokens of a resource script.
//
// The script language is the familiar resource-script form: keywords and names, numbers
// (decimal or 0x hexadecimal, an optional L or U suffix; L marks a 32-bit value), strings in
// double quotes with C escapes and "" for a quote, commas, `|` between flag numbers, `@` for
// ordinals, BEGIN/END or braces, `//` and `/* */` comments, and `#define NAME number` and
// `#include "header"` lines.

#include <cstdint>
#include <string>
#include <string_view>

namespace sdrc {

enum class TokenKind { End, Name, Number, String, Comma, Pipe, At, Begin, Finish, Define, Include };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;    // name or decoded string bytes (UTF-8 passes through unchanged)
    uint32_t number = 0; // value of a number token
    bool isLong = false; // number written with an L suffix
    int line = 1;
};

class RcLexer {
public:
    explicit RcLexer(std::string_view source) : src_(source) {}

    /// Returns the next token; throws RcError on an unterminated string or comment or a stray character.
    Token next();

private:
    void skipSpaceAndComments();
    Token lexNumber();
    Token lexString();

    std::string_view src_;
    size_t pos_ = 0;
    int line_ = 1;
    bool atLineStart_ = true;
};

} // namespace sdrc
