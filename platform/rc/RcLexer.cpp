/*
 * Turns the text of a resource script into tokens, one for each call of next(). Each call first
 * skips blanks and comments, then picks the token's kind from its first character and hands
 * numbers and strings to their own readers. The position, the line number and the flag for "no
 * token yet on this line" persist between calls, so tokens come strictly in source order.
 * Malformed input throws RcError with the line; the end of the source gives an End token, however
 * often next() is called again.
 */
#include "platform/rc/RcLexer.h"

#include <cctype>

#include "platform/rc/RcError.h"

namespace sdrc {

namespace {
// The character functions accept only unsigned char values or EOF, so a UTF-8 byte that is a
// negative char needs the cast.
bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
}
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

void RcLexer::skipSpaceAndComments() {
    while (pos_ < src_.size()) {
        char c = src_[pos_];
        if (c == '\n') {
            ++line_;
            ++pos_;
            atLineStart_ = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++pos_;
        } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
            while (pos_ < src_.size() && src_[pos_] != '\n')
                ++pos_;
        } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
            int startLine = line_;
            size_t end = src_.find("*/", pos_ + 2);
            if (end == std::string_view::npos)
                throw RcError(startLine, "comment is not closed");
            // Newlines inside the comment advance the line number but leave atLineStart_ alone, so
            // a '#' after a comment that followed a token is still refused.
            for (size_t i = pos_; i < end; ++i)
                if (src_[i] == '\n')
                    ++line_;
            pos_ = end + 2;
        } else {
            return;
        }
    }
}

Token RcLexer::next() {
    skipSpaceAndComments();
    Token t;
    t.line = line_;
    if (pos_ >= src_.size())
        return t;
    // Saved before it is cleared: every token ends the line start, but '#' still needs to know
    // whether it was the first on its line.
    const bool lineStart = atLineStart_;
    atLineStart_ = false;
    char c = src_[pos_];
    if (c == '#') {
        if (!lineStart)
            throw RcError(line_, "'#' must start a line");
        ++pos_;
        size_t start = pos_;
        while (pos_ < src_.size() && isNameChar(src_[pos_]))
            ++pos_;
        std::string_view word = src_.substr(start, pos_ - start);
        if (word == "define")
            t.kind = TokenKind::Define;
        else if (word == "include")
            t.kind = TokenKind::Include;
        else
            throw RcError(line_, "expected #define or #include, found #" + std::string(word));
        return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c)))
        return lexNumber();
    if (c == '"')
        return lexString();
    if (isNameStart(c)) {
        size_t start = pos_;
        while (pos_ < src_.size() && isNameChar(src_[pos_]))
            ++pos_;
        t.text = std::string(src_.substr(start, pos_ - start));
        // BEGIN and END in capitals get the same kinds as the braces, so the parser handles one
        // form.
        if (t.text == "BEGIN")
            t.kind = TokenKind::Begin;
        else if (t.text == "END")
            t.kind = TokenKind::Finish;
        else
            t.kind = TokenKind::Name;
        return t;
    }
    ++pos_;
    switch (c) {
    case ',':
        t.kind = TokenKind::Comma;
        return t;
    case '|':
        t.kind = TokenKind::Pipe;
        return t;
    case '@':
        t.kind = TokenKind::At;
        return t;
    case '{':
        t.kind = TokenKind::Begin;
        return t;
    case '}':
        t.kind = TokenKind::Finish;
        return t;
    default:
        break;
    }
    throw RcError(line_, std::string("unexpected character '") + c + "'");
}

Token RcLexer::lexNumber() {
    Token t;
    t.kind = TokenKind::Number;
    t.line = line_;
    uint64_t value = 0;
    int base = 10;
    if (src_[pos_] == '0' && pos_ + 1 < src_.size() && (src_[pos_ + 1] == 'x' || src_[pos_ + 1] == 'X')) {
        base = 16;
        pos_ += 2;
        if (pos_ >= src_.size() || hexValue(src_[pos_]) < 0)
            throw RcError(line_, "expected hexadecimal digits after 0x");
    }
    while (pos_ < src_.size()) {
        int d = hexValue(src_[pos_]);
        // A letter ends a decimal number here and is then refused by the check after the suffixes,
        // so "12ab" is an error rather than two tokens. A leading 0 does not mean octal: "010" is
        // 10.
        if (d < 0 || d >= base)
            break;
        value = value * base + d;
        // Checked after each digit, so the 64-bit value stays far from overflow however many
        // digits follow.
        if (value > 0xFFFFFFFFu)
            throw RcError(line_, "number does not fit 32 bits");
        ++pos_;
    }
    while (pos_ < src_.size() &&
           (src_[pos_] == 'L' || src_[pos_] == 'l' || src_[pos_] == 'U' || src_[pos_] == 'u')) {
        if (src_[pos_] == 'L' || src_[pos_] == 'l')
            t.isLong = true;
        ++pos_;
    }
    if (pos_ < src_.size() && isNameChar(src_[pos_]))
        throw RcError(line_, std::string("unexpected character '") + src_[pos_] + "' in a number");
    t.number = static_cast<uint32_t>(value);
    return t;
}

Token RcLexer::lexString() {
    Token t;
    t.kind = TokenKind::String;
    t.line = line_;
    ++pos_; // opening quote
    for (;;) {
        if (pos_ >= src_.size() || src_[pos_] == '\n')
            throw RcError(t.line, "string is not closed");
        char c = src_[pos_++];
        if (c == '"') {
            // The source "a""b" is therefore one string holding a"b; strings that the parser is to
            // join need a blank or comment between them.
            if (pos_ < src_.size() && src_[pos_] == '"') { // "" stands for one quote
                t.text += '"';
                ++pos_;
                continue;
            }
            return t;
        }
        if (c != '\\') {
            t.text += c;
            continue;
        }
        if (pos_ >= src_.size())
            throw RcError(t.line, "string is not closed");
        char e = src_[pos_++];
        switch (e) {
        case 'n':
            t.text += '\n';
            break;
        case 'r':
            t.text += '\r';
            break;
        case 't':
            t.text += '\t';
            break;
        case 'a':
            t.text += '\a';
            break;
        case '\\':
            t.text += '\\';
            break;
        case '"':
            t.text += '"';
            break;
        // Takes only the one digit: \012 gives a zero byte followed by the characters 1 and 2.
        case '0':
            t.text += '\0';
            break;
        case 'x': {
            int v = 0, digits = 0;
            // At most two digits belong to the escape, so \x412 is the byte 0x41 followed by the
            // character 2.
            while (digits < 2 && pos_ < src_.size() && hexValue(src_[pos_]) >= 0) {
                v = v * 16 + hexValue(src_[pos_++]);
                ++digits;
            }
            if (digits == 0)
                throw RcError(t.line, "expected hexadecimal digits after \\x");
            t.text += static_cast<char>(v);
            break;
        }
        default:
            throw RcError(t.line, std::string("unknown escape \\") + e);
        }
    }
}

} // namespace sdrc
