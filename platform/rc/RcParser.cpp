/*
 * Turns the tokens of a resource script into an RcScript by recursive descent with one token of
 * lookahead. parse() runs parseStatement until the end of the script, and each statement starts
 * with tok_ on its first token and leaves it on the first token after it. Numbers from #define
 * lines and included headers collect in defines_, so a name must be defined before the statement
 * that uses it as a number. Strings, ordinals, version blocks and file resources are added to the
 * script as their statements are read; the first error throws RcError and no script is returned.
 */
#include "platform/rc/RcParser.h"

#include "platform/rc/RcError.h"

namespace sdrc {

namespace {
const char* kindName(TokenKind k) {
    switch (k) {
    case TokenKind::End:
        return "end of script";
    case TokenKind::Name:
        return "a name";
    case TokenKind::Number:
        return "a number";
    case TokenKind::String:
        return "a string";
    case TokenKind::Comma:
        return "','";
    case TokenKind::Pipe:
        return "'|'";
    case TokenKind::At:
        return "'@'";
    case TokenKind::Begin:
        return "BEGIN";
    case TokenKind::Finish:
        return "END";
    case TokenKind::Define:
        return "#define";
    case TokenKind::Include:
        return "#include";
    }
    return "?";
}

std::string describe(const Token& t) {
    if (t.kind == TokenKind::Name)
        return "'" + t.text + "'";
    if (t.kind == TokenKind::String)
        return "\"" + t.text + "\"";
    if (t.kind == TokenKind::Number)
        return std::to_string(t.number);
    return kindName(t.kind);
}

// 0 means that the type is not built in; parseStatement then keeps its name instead. The
// comparison is case-sensitive, so "icon" is such a name.
uint16_t builtinType(const std::string& name) {
    if (name == "CURSOR")
        return 1;
    if (name == "BITMAP")
        return 2;
    if (name == "ICON")
        return 3;
    if (name == "RCDATA")
        return 10;
    return 0;
}

// Writes the low byte first: 0x0409 in two bytes becomes 09 04.
void appendLittleEndian(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
} // namespace

RcParser::RcParser(std::string_view source, const IncludeReader& readInclude)
    : lexer_(source), readInclude_(readInclude) {
    // tok_ must hold the first token before any parsing method looks at it. A script that starts
    // with a bad token therefore throws from the constructor.
    advance();
}

void RcParser::advance() {
    tok_ = lexer_.next();
}

Token RcParser::expect(TokenKind kind, const char* what) {
    if (tok_.kind != kind)
        throw RcError(tok_.line, std::string("expected ") + what + ", found " + describe(tok_));
    Token t = tok_;
    advance();
    return t;
}

// Reads one or more values joined by '|' and combines their bits: "1 | 2 | 4" gives 7. A trailing
// '|' is an error, since the loop then wants another value.
uint32_t RcParser::numberValue(const char* what) {
    uint32_t value = 0;
    for (;;) {
        if (tok_.kind == TokenKind::Number) {
            value |= tok_.number;
        } else if (tok_.kind == TokenKind::Name && defines_.count(tok_.text)) {
            value |= defines_[tok_.text];
        } else {
            throw RcError(tok_.line, std::string("expected ") + what + ", found " + describe(tok_));
        }
        advance();
        if (tok_.kind != TokenKind::Pipe)
            return value;
        advance();
    }
}

uint16_t RcParser::resourceId(const char* what) {
    int line = tok_.line;
    uint32_t v = numberValue(what);
    // 0 is refused because an id of 0 marks a resource known by its name.
    if (v == 0 || v > 0xFFFF)
        throw RcError(line, std::string(what) + " must be 1 to 65535, found " + std::to_string(v));
    return static_cast<uint16_t>(v);
}

RcScript RcParser::parse(std::string_view source, const IncludeReader& readInclude) {
    RcParser parser(source, readInclude);
    RcScript script;
    while (parser.tok_.kind != TokenKind::End)
        parser.parseStatement(script);
    return script;
}

void RcParser::parseStatement(RcScript& script) {
    if (tok_.kind == TokenKind::Define) {
        advance();
        parseDefine();
        return;
    }
    if (tok_.kind == TokenKind::Include) {
        advance();
        parseInclude();
        return;
    }
    if (tok_.kind == TokenKind::Name && tok_.text == "STRINGTABLE") {
        advance();
        parseStringTable(script);
        return;
    }
    if (tok_.kind == TokenKind::Name && tok_.text == "EXPORTS") {
        advance();
        parseExports(script);
        return;
    }
    // Checked for its form only; both numbers are dropped and nothing is recorded.
    if (tok_.kind == TokenKind::Name && tok_.text == "LANGUAGE") {
        advance();
        numberValue("a language number");
        expect(TokenKind::Comma, "','");
        numberValue("a sublanguage number");
        return;
    }
    // id-or-name TYPE …
    const int line = tok_.line;
    uint16_t id = 0;
    std::string name;
    // A name without a definition is the resource's own name, with id 0; a defined one stands for
    // its number. After "#define IDI_APP 101", IDI_APP gives id 101 and an empty name; without
    // that line the resource is named IDI_APP and no error is raised.
    if (tok_.kind == TokenKind::Name && !defines_.count(tok_.text)) {
        name = tok_.text;
        advance();
    } else if (tok_.kind == TokenKind::Number || tok_.kind == TokenKind::Name) {
        id = resourceId("a resource id");
    } else {
        throw RcError(line, "expected a statement, found " + describe(tok_));
    }
    Token type = expect(TokenKind::Name, "a resource type");
    if (type.text == "VERSIONINFO") {
        if (!name.empty())
            throw RcError(line, "VERSIONINFO needs a number, found '" + name + "'");
        parseVersionInfo(script, id, line);
        return;
    }
    if (type.text == "STRINGTABLE" || type.text == "EXPORTS")
        throw RcError(type.line, type.text + " takes no id");
    // Called with tok_ just after the type. An answer of true ends the statement; otherwise the
    // type is read as a file resource, whether built in or custom.
    if (parseUiResource(script, type, id, name, line))
        return;
    FileResource file;
    file.typeId = builtinType(type.text);
    if (file.typeId == 0)
        file.typeName = type.text;
    file.id = id;
    file.name = name;
    file.line = line;
    file.path = expect(TokenKind::String, "a file name in quotes").text;
    if (file.path.empty())
        throw RcError(line, "file name is empty");
    script.files.push_back(std::move(file));
}

void RcParser::parseDefine() {
    Token name = expect(TokenKind::Name, "a name after #define");
    Token value = expect(TokenKind::Number, "a number after the #define name");
    // Repeating a definition with the same number is allowed. Unlike a header line, a definition
    // in the script takes only a number, not an earlier name.
    if (defines_.count(name.text) && defines_[name.text] != value.number)
        throw RcError(name.line, name.text + " is already defined as " + std::to_string(defines_[name.text]));
    defines_[name.text] = value.number;
}

void RcParser::parseInclude() {
    Token name = expect(TokenKind::String, "a header name in quotes after #include");
    if (!readInclude_)
        throw RcError(name.line, "#include \"" + name.text + "\" cannot be read here");
    // Runs when the token behind the header name is already in tok_. That token may itself be a
    // name from the header, because defines_ is consulted only when a statement uses it.
    readHeaderDefines(readInclude_(name.text, name.line), name.text, name.line);
}

// A header is C++: only lines "#define NAME number" (or NAME of an earlier number) are taken;
// include guards, comments and everything else are passed over.
void RcParser::readHeaderDefines(const std::string& header, const std::string& name, int includeLine) {
    size_t start = 0;
    int line = 0;
    while (start < header.size()) {
        size_t end = header.find('\n', start);
        if (end == std::string::npos)
            end = header.size();
        const std::string text = header.substr(start, end - start);
        start = end + 1;
        ++line;
        // Four tokens decide the line: #define, name, value and End. Anything after the value
        // makes the fourth token something else, so "#define A 1 | 2" is passed over, as is an
        // #include inside the header.
        Token t[4];
        try {
            RcLexer lexer(text);
            for (Token& token : t)
                token = lexer.next();
        } catch (const RcError&) {
            continue; // "#pragma once", "#ifndef …", "#define X (1 + 2)": nothing that names an id
        }
        if (t[0].kind != TokenKind::Define || t[1].kind != TokenKind::Name || t[3].kind != TokenKind::End)
            continue;
        uint32_t number = 0;
        if (t[2].kind == TokenKind::Number)
            number = t[2].number;
        else if (t[2].kind == TokenKind::Name && defines_.count(t[2].text))
            number = defines_[t[2].text];
        else
            continue;
        // The same number again is accepted, so a header may be included twice. A conflict is
        // reported at the script's #include line, with the header's own line in the message.
        auto known = defines_.find(t[1].text);
        if (known != defines_.end() && known->second != number)
            throw RcError(includeLine, name + " line " + std::to_string(line) + ": " + t[1].text +
                                           " is already defined as " + std::to_string(known->second));
        defines_[t[1].text] = number;
    }
}

void RcParser::parseStringTable(RcScript& script) {
    // Optional statements between STRINGTABLE and BEGIN (LANGUAGE, CHARACTERISTICS) are not used.
    expect(TokenKind::Begin, "BEGIN after STRINGTABLE");
    while (tok_.kind != TokenKind::Finish) {
        if (tok_.kind == TokenKind::End)
            throw RcError(tok_.line, "STRINGTABLE is not closed by END");
        const int line = tok_.line;
        uint16_t id = resourceId("a string id");
        if (tok_.kind == TokenKind::Comma)
            advance();
        std::string text = expect(TokenKind::String, "a string in quotes").text;
        while (tok_.kind == TokenKind::String) { // adjacent strings join, as in C
            text += tok_.text;
            advance();
        }
        // emplace leaves an existing entry alone, so a repeated id is caught here, also across
        // separate STRINGTABLE blocks; stringLines supplies the earlier line for the message.
        auto [it, inserted] = script.strings.emplace(id, std::move(text));
        if (!inserted)
            throw RcError(line, "string " + std::to_string(id) + " is already defined on line " +
                                    std::to_string(script.stringLines[id]));
        script.stringLines[id] = line;
    }
    advance();
}

void RcParser::parseVersionInfo(RcScript& script, uint16_t id, int line) {
    for (const VersionResource& v : script.versions)
        if (v.id == id)
            throw RcError(line, "VERSIONINFO " + std::to_string(id) + " is already defined");
    VersionResource v;
    v.id = id;
    v.line = line;
    // The fixed fields come in any order and a repeated one overwrites the earlier value. BEGIN
    // has its own token kind and so ends the loop.
    while (tok_.kind == TokenKind::Name) {
        Token field = tok_;
        advance();
        if (field.text == "FILEVERSION" || field.text == "PRODUCTVERSION") {
            uint32_t part[4] = {0, 0, 0, 0};
            for (int i = 0; i < 4; ++i) {
                if (i > 0) {
                    // Parts left out stay 0, so "FILEVERSION 1,2" means 1.2.0.0.
                    if (tok_.kind != TokenKind::Comma)
                        break;
                    advance();
                }
                uint32_t n = numberValue("a version number");
                if (n > 0xFFFF)
                    throw RcError(field.line, field.text + " part " + std::to_string(n) + " exceeds 65535");
                part[i] = n;
            }
            // Two 16-bit parts share each word, which is why larger parts are refused above:
            // 1,2,3,4 gives 0x00010002 and 0x00030004.
            uint32_t ms = (part[0] << 16) | part[1], ls = (part[2] << 16) | part[3];
            if (field.text == "FILEVERSION") {
                v.fileVersionMS = ms;
                v.fileVersionLS = ls;
            } else {
                v.productVersionMS = ms;
                v.productVersionLS = ls;
            }
        } else if (field.text == "FILEFLAGSMASK") {
            v.fileFlagsMask = numberValue("a number");
        } else if (field.text == "FILEFLAGS") {
            v.fileFlags = numberValue("a number");
        } else if (field.text == "FILEOS") {
            v.fileOS = numberValue("a number");
        } else if (field.text == "FILETYPE") {
            v.fileType = numberValue("a number");
        } else if (field.text == "FILESUBTYPE") {
            v.fileSubtype = numberValue("a number");
        } else {
            throw RcError(field.line, "unknown VERSIONINFO field '" + field.text + "'");
        }
    }
    expect(TokenKind::Begin, "BEGIN of VERSIONINFO");
    while (tok_.kind != TokenKind::Finish) {
        if (tok_.kind == TokenKind::End)
            throw RcError(tok_.line, "VERSIONINFO is not closed by END");
        v.blocks.push_back(parseVersionBlock(tok_.line));
    }
    advance();
    script.versions.push_back(std::move(v));
}

// Reads one VALUE, or one BLOCK with its contents by calling itself for each child, and leaves
// tok_ on the token after it.
VersionNode RcParser::parseVersionBlock(int line) {
    VersionNode node;
    node.line = line;
    Token kw = expect(TokenKind::Name, "BLOCK or VALUE");
    if (kw.text == "BLOCK") {
        node.isBlock = true;
        node.key = expect(TokenKind::String, "a block name in quotes").text;
        expect(TokenKind::Begin, "BEGIN of BLOCK");
        while (tok_.kind != TokenKind::Finish) {
            if (tok_.kind == TokenKind::End)
                throw RcError(tok_.line, "BLOCK \"" + node.key + "\" is not closed by END");
            node.children.push_back(parseVersionBlock(tok_.line));
        }
        advance();
        return node;
    }
    if (kw.text != "VALUE")
        throw RcError(kw.line, "expected BLOCK or VALUE, found '" + kw.text + "'");
    node.key = expect(TokenKind::String, "a value name in quotes").text;
    if (node.key.empty())
        throw RcError(kw.line, "value name is empty");
    expect(TokenKind::Comma, "',' after the value name");
    if (tok_.kind == TokenKind::String) {
        // A value is either text or numbers. Adjacent strings join, but a comma after them is not
        // taken here and makes the caller's next read fail.
        node.isText = true;
        while (tok_.kind == TokenKind::String) {
            node.text += tok_.text;
            advance();
        }
        return node;
    }
    for (;;) {
        // Read before numberValue moves on, so the first operand alone sets the width: "1L | 2"
        // takes four bytes. A value that starts with a defined name has no L and so must fit 16
        // bits.
        bool isLong = tok_.isLong;
        int numLine = tok_.line;
        uint32_t n = numberValue("a string or numbers");
        if (!isLong && n > 0xFFFF)
            throw RcError(numLine, std::to_string(n) + " does not fit 16 bits; add L for 32 bits");
        // Values follow one another without padding: "0x0409, 1200" gives 09 04 B0 04.
        appendLittleEndian(node.binary, n, isLong ? 4 : 2);
        if (tok_.kind != TokenKind::Comma)
            break;
        advance();
    }
    return node;
}

void RcParser::parseExports(RcScript& script) {
    expect(TokenKind::Begin, "BEGIN after EXPORTS");
    while (tok_.kind != TokenKind::Finish) {
        if (tok_.kind == TokenKind::End)
            throw RcError(tok_.line, "EXPORTS is not closed by END");
        Token name = expect(TokenKind::Name, "an exported function name");
        expect(TokenKind::At, "'@' before the ordinal");
        uint16_t ordinal = resourceId("an ordinal");
        // An ordinal can have one name across all EXPORTS blocks, and a failed emplace points to
        // the earlier owner for the message. The same name under two ordinals is accepted.
        auto [it, inserted] = script.ordinals.emplace(ordinal, name.text);
        if (!inserted)
            throw RcError(name.line,
                          "ordinal " + std::to_string(ordinal) + " is already given to " + it->second);
    }
    advance();
}

} // namespace sdrc
