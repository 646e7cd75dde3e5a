/*
 * Parses a small subset of XML into a tree of elements and offers lookup, editing and path
 * building on that tree. XMLTStm_Next cuts the stream into delimiters and words for the tag
 * parsers, while ReadContent takes raw characters between tags from the same stream; a single
 * pushed-back character lets the two hand over. Tokens and content share one buffer, so text that
 * must outlive the next read is copied first. A syntax error leaves through ParseError, which does
 * not return, and the blocks made so far stay tracked by the context.
 */
#include "compactpdf/src/XML.h"

#include "compactpdf/src/NLayFail.h"

#include <cstring>

namespace {

constexpr const char* kXMLUnit = ".\\src\\XML.cpp";
// Nesting deeper than this is refused: each level recurses once.
constexpr int kMaxDepth = 256;

bool IsSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The end of the file also yields None, so loops over words have to test for EOF themselves.
XMLDelim DelimOf(int c) {
    switch (c) {
    case '/':
        return XMLDelim::Slash;
    case '<':
        return XMLDelim::Open;
    case '=':
        return XMLDelim::Equals;
    case '>':
        return XMLDelim::Close;
    default:
        return XMLDelim::None;
    }
}

int GetChar(XMLTStm* s) {
    int c;
    // EOF in pushedBack marks the slot as empty. A character read again from it is not counted as
    // a line again.
    if (s->pushedBack != EOF) {
        c = s->pushedBack;
        s->pushedBack = EOF;
        return c;
    }
    c = std::fgetc(s->file);
    if (c == '\n')
        s->line++;
    return c;
}

// An empty token reads as the text "NULL", so a caller that accepts empty values must test the
// length itself.
const char* TokenText(XMLTStm* s) {
    return s->token->used > 0 ? reinterpret_cast<const char*>(s->token->data) : "NULL";
}

void SetToken(XMLTStm* s, const char* text) {
    s->token->used = 0;
    ByteBuf_Append(s->token, text, static_cast<int>(std::strlen(text)) + 1);
    // The buffer thus holds a C string whose length is used, and the next append overwrites the
    // terminator. TerminateToken keeps the same rule.
    s->token->used--; // the terminator stays behind used
}

[[noreturn]] void ParseError(XMLTStm* s, const char* text, const char* token, int line) {
    SState_Message(s->ctx, "  XML_ParseError in line: %d\n", s->line);
    SState_Message(s->ctx, "  %s  %s\n", text, token != nullptr ? token : "NULL");
    NLay_Fail(s->ctx, kXMLUnit, line);
}

void TerminateToken(XMLTStm* s) {
    ByteBuf_AppendByte(s->token, 0);
    s->token->used--;
}

// The parent pointer is set, but the element is not yet in the parent's child list; callers link
// it with AppendChild.
XMLElement* NewElement(SState* ctx, const char* name, XMLElement* parent) {
    XMLElement* e = static_cast<XMLElement*>(SState_Calloc(ctx, 1, sizeof(XMLElement)));
    e->name = SState_StrDup(ctx, name);
    e->parent = parent;
    e->ctx = ctx;
    return e;
}

// Appending at the tail keeps document order, which XCfg_GetUChAry relies on for the order of
// array values.
void AppendChild(XMLElement* parent, XMLElement* child) {
    XMLElement** link = &parent->child;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = child;
}

// The next "/"-separated component of path, copied into part; returns the rest or null.
const char* NextComponent(const char* path, char* part, size_t partSize) {
    // For "a/b" the first call copies "a" and returns "b"; the second copies "b" and returns null.
    // A component too long for part is cut to partSize - 1 bytes.
    const char* slash = std::strchr(path, '/');
    size_t n = slash != nullptr ? static_cast<size_t>(slash - path) : std::strlen(path);
    if (n >= partSize)
        n = partSize - 1;
    std::memcpy(part, path, n);
    part[n] = '\0';
    return slash != nullptr ? slash + 1 : nullptr;
}

// Reads attributes up to the end of a start tag; true when the element has a body.
bool ParseAttributes(XMLTStm* s, XMLElement* e) {
    for (;;) {
        XMLDelim d = XMLTStm_Next(s);
        if (d == XMLDelim::Close)
            return true;
        // A slash must be followed directly by the closing bracket as the next token; the false
        // result tells the caller not to look for an end tag.
        if (d == XMLDelim::Slash) {
            if (XMLTStm_Next(s) != XMLDelim::Close)
                ParseError(s, "  XML_ParseAttributes: Expecting:>", TokenText(s), __LINE__);
            return false;
        }
        if (d == XMLDelim::Open)
            ParseError(s, "  XML_ParseAttributes: Unexpected:<", TokenText(s), __LINE__);
        if (d == XMLDelim::Equals)
            ParseError(s, "  XML_ParseAttributes: Unexpected:=", TokenText(s), __LINE__);
        // The name is copied because reading "=" and the value overwrites the token buffer.
        char* name = SState_StrDup(s->ctx, TokenText(s));
        if (XMLTStm_Next(s) != XMLDelim::Equals)
            ParseError(s, "  XML_ParseAttributes: Expecting:=", TokenText(s), __LINE__);
        if (XMLTStm_Next(s) != XMLDelim::None)
            ParseError(s, "  XML_ParseAttributes: Expecting value", TokenText(s), __LINE__);
        // An empty quoted value is stored as "", not as the "NULL" that TokenText would give.
        XML_SetAttribute(e, name, s->quoted && s->token->used == 0 ? "" : TokenText(s));
        SState_Free(s->ctx, name);
    }
}

// Reads raw content up to "<" (left unread) or the end of the file.
void ReadContent(XMLTStm* s, XMLElement* e) {
    ByteBuf* text = s->token;
    text->used = 0;
    int c;
    while ((c = GetChar(s)) != EOF && c != '<')
        ByteBuf_AppendByte(text, static_cast<unsigned char>(c));
    // The bracket is put back so that ParseElement reads it as the Open token it expects. At the
    // end of the file nothing is put back, and the next token read reports the error.
    if (c == '<')
        s->pushedBack = c;
    int begin = 0;
    int end = text->used;
    // White space is trimmed at both ends only, so " 1 2 " becomes "1 2". Entities are kept as
    // written.
    while (begin < end && IsSpace(text->data[begin]))
        ++begin;
    while (end > begin && IsSpace(text->data[end - 1]))
        --end;
    // A blank stretch leaves earlier content alone, so indentation around child elements does not
    // erase it.
    if (end == begin)
        return;
    char* content = static_cast<char*>(SState_Malloc(s->ctx, static_cast<size_t>(end - begin + 1)));
    if (content == nullptr)
        ParseError(s, "  XML_ParseElement Content Add ERROR", nullptr, __LINE__);
    std::memcpy(content, text->data + begin, static_cast<size_t>(end - begin));
    content[end - begin] = '\0';
    // A later stretch of text replaces an earlier one: <a>x<b/>y</a> ends with the content "y".
    SState_Free(s->ctx, e->content);
    e->content = content;
}

// Reads the body of e up to and including its end tag, alternating between content and tags. Only
// a child with a body recurses; the root's body counts as depth 1, so a body at depth 257 is
// refused.
void ParseElement(XMLTStm* s, XMLElement* e, int depth) {
    if (depth > kMaxDepth)
        ParseError(s, "  XML_ParseElement: Nesting too deep", e->name, __LINE__);
    for (;;) {
        ReadContent(s, e);
        if (XMLTStm_Next(s) != XMLDelim::Open)
            ParseError(s, "  XML_ParseElement Content ERROR", TokenText(s), __LINE__);
        XMLDelim d = XMLTStm_Next(s);
        if (d == XMLDelim::Slash) {
            // The end tag must carry the name of the element being read, which catches crossed or
            // missing end tags.
            if (XMLTStm_Next(s) != XMLDelim::None || std::strcmp(TokenText(s), e->name) != 0)
                ParseError(s, "  XML_ParseElement: Wrong Name", TokenText(s), __LINE__);
            if (XMLTStm_Next(s) != XMLDelim::Close)
                ParseError(s, "  XML_ParseElement: Expecting:>", TokenText(s), __LINE__);
            return;
        }
        if (d != XMLDelim::None)
            ParseError(s, "  XML_ParseElement: Expecting name", TokenText(s), __LINE__);
        // Siblings with the same name each get their own element, as arrays with one child per
        // value need.
        XMLElement* child = XML_AddElement(e, TokenText(s));
        if (ParseAttributes(s, child))
            ParseElement(s, child, depth + 1);
    }
}

} // namespace

// Returns the kind of the next token and leaves its text in the token buffer, valid until the next
// read. For <a b="1"> the sequence is Open, "a", "b", Equals, quoted "1", Close. The end of the
// file is an error here, so callers need not check for it.
XMLDelim XMLTStm_Next(XMLTStm* s) {
    s->token->used = 0;
    s->quoted = false;
    int c = GetChar(s);
    while (c != EOF && IsSpace(c))
        c = GetChar(s);
    if (c == EOF) {
        s->token->used = 0;
        TerminateToken(s);
        ParseError(s, "XMLTStm_Next: Unexpected EOF", nullptr, __LINE__);
    }
    if (c == '"') {
        // Blanks and delimiters lose their meaning between quotes, and the result is None as for a
        // word; only the quoted flag tells them apart. A quote inside a word does not start a
        // quoted token.
        s->quoted = true;
        while ((c = GetChar(s)) != EOF && c != '"')
            ByteBuf_AppendByte(s->token, static_cast<unsigned char>(c));
        if (c == EOF) {
            TerminateToken(s);
            ParseError(s, "XMLTStm_Next: Unexpected EOF", TokenText(s), __LINE__);
        }
        TerminateToken(s);
        s->lastDelim = XMLDelim::None;
        return XMLDelim::None;
    }
    XMLDelim d = DelimOf(c);
    if (d != XMLDelim::None) {
        const char text[2] = {static_cast<char>(c), '\0'};
        SetToken(s, text);
        s->lastDelim = d;
        return d;
    }
    while (c != EOF && !IsSpace(c) && DelimOf(c) == XMLDelim::None) {
        ByteBuf_AppendByte(s->token, static_cast<unsigned char>(c));
        c = GetChar(s);
    }
    // The delimiter that ended the word must become the next token, as the "=" in b="1" does.
    // White space that ended it is dropped.
    if (c != EOF && DelimOf(c) != XMLDelim::None)
        s->pushedBack = c;
    TerminateToken(s);
    s->lastDelim = XMLDelim::None;
    return XMLDelim::None;
}

// Reading stops at the end of the root element; what follows is not examined, and the file stays
// open. The first tag has to be the root itself: a leading <?xml ...?> declaration fails, since
// its closing "?" is taken as an attribute name without "=".
XMLElement* XML_Parse(SState* ctx, FILE* file) {
    SState_Validate(ctx);
    XMLTStm stream{ctx, file, ByteBuf_Create(ctx, 200), 1, EOF, XMLDelim::None, false};
    XMLElement* root = nullptr;
    if (XMLTStm_Next(&stream) != XMLDelim::Open)
        ParseError(&stream, "  XML_Parse: Expecting:<", TokenText(&stream), __LINE__);
    if (XMLTStm_Next(&stream) != XMLDelim::None)
        ParseError(&stream, "  XML_Parse: Expecting name", TokenText(&stream), __LINE__);
    root = NewElement(ctx, TokenText(&stream), nullptr);
    if (ParseAttributes(&stream, root))
        ParseElement(&stream, root, 1);
    ByteBuf_Free(stream.token);
    return root;
}

// Frees the element, its following siblings and everything below them: siblings by the loop,
// children by recursion. The parent's child pointer is not cleared, so this suits a root or a
// detached list.
void XML_FreeElement(XMLElement* element) {
    while (element != nullptr) {
        SState* ctx = element->ctx;
        // The link is read before the element that holds it is released.
        XMLElement* next = element->next;
        for (XMLAttribute* a = element->attributes; a != nullptr;) {
            XMLAttribute* an = a->next;
            SState_Free(ctx, a->name);
            SState_Free(ctx, a->value);
            SState_Free(ctx, a);
            a = an;
        }
        XML_FreeElement(element->child);
        SState_Free(ctx, element->name);
        SState_Free(ctx, element->content);
        SState_Free(ctx, element);
        element = next;
    }
}

// The search starts among the children, so the element's own name is not part of the path. Each
// step takes the first child with a matching name and does not go back to try a later one.
XMLElement* XML_FindElement(XMLElement* element, const char* path) {
    char part[256];
    const char* rest = path;
    while (element != nullptr && rest != nullptr) {
        rest = NextComponent(rest, part, sizeof part);
        XMLElement* c = element->child;
        while (c != nullptr && std::strcmp(c->name, part) != 0)
            c = c->next;
        element = c;
    }
    return element;
}

// Null means either that the element is missing or that its content was blank.
const char* XML_GetChildContent(XMLElement* element, const char* path) {
    XMLElement* e = XML_FindElement(element, path);
    return e != nullptr ? e->content : nullptr;
}

XMLElement* XML_EnsureElementChild(XMLElement* element, const char* name) {
    if (name == nullptr) {
        SState_Message(element->ctx, "  XML_EnsureElementChild: Can't Handle NULL name\n");
        NLay_Fail(element->ctx, kXMLUnit, __LINE__);
    }
    for (XMLElement* c = element->child; c != nullptr; c = c->next)
        if (std::strcmp(c->name, name) == 0)
            return c;
    XMLElement* c = NewElement(element->ctx, name, element);
    AppendChild(element, c);
    return c;
}

// Existing elements are reused along the path, but the last component is always new: adding "a/b"
// twice gives one "a" with two children "b".
XMLElement* XML_AddElement(XMLElement* element, const char* path) {
    char part[256];
    const char* rest = path;
    for (;;) {
        rest = NextComponent(rest, part, sizeof part);
        if (rest == nullptr)
            break;
        element = XML_EnsureElementChild(element, part);
    }
    XMLElement* c = NewElement(element->ctx, part, element);
    AppendChild(element, c);
    return c;
}

// The last component names the attribute and those before it name elements, created when absent,
// even when value is null. A null value removes the attribute.
void XML_SetAttribute(XMLElement* element, const char* path, const char* value) {
    char part[256];
    const char* rest = path;
    for (;;) {
        rest = NextComponent(rest, part, sizeof part);
        if (rest == nullptr)
            break;
        element = XML_EnsureElementChild(element, part);
    }
    SState* ctx = element->ctx;
    XMLAttribute** link = &element->attributes;
    while (*link != nullptr && std::strcmp((*link)->name, part) != 0)
        link = &(*link)->next;
    if (*link != nullptr) {
        XMLAttribute* a = *link;
        if (value == nullptr) {
            *link = a->next;
            SState_Free(ctx, a->name);
            SState_Free(ctx, a->value);
            SState_Free(ctx, a);
        } else {
            // Copied before the old value is released, so value may point at the attribute's
            // current text.
            char* copy = SState_StrDup(ctx, value);
            SState_Free(ctx, a->value);
            a->value = copy;
        }
        return;
    }
    if (value == nullptr)
        return;
    XMLAttribute* a = static_cast<XMLAttribute*>(SState_Calloc(ctx, 1, sizeof(XMLAttribute)));
    a->name = SState_StrDup(ctx, part);
    a->value = SState_StrDup(ctx, value);
    a->ctx = ctx;
    *link = a;
}

// Takes a plain name, not a path. The text belongs to the attribute and is valid until that
// attribute is changed or freed.
const char* XML_GetAttribute(const XMLElement* element, const char* name) {
    for (const XMLAttribute* a = element->attributes; a != nullptr; a = a->next)
        if (std::strcmp(a->name, name) == 0)
            return a->value;
    return nullptr;
}

char* XML_PathNameFrom(XMLElement* element, XMLElement* ancestor) {
    SState* ctx = element->ctx;
    size_t total = 0;
    int levels = 0;
    XMLElement* e = element;
    for (; e != nullptr && e != ancestor; e = e->parent) {
        total += std::strlen(e->name) + 1;
        ++levels;
    }
    // The climb passed the root without meeting the ancestor; with a null ancestor the two are
    // equal and the path is complete.
    if (e != ancestor) {
        SState_Info(ctx, "XML_PathNameFrom: %s NOT IN %s\n", element->name, ancestor->name);
        return nullptr;
    }
    // The names are met from the innermost outwards, so the block is filled from its end. For
    // P/NLAY total is 5 + 2 = 7 while the text has 6 characters, so it starts one byte in and is
    // moved to the front afterwards. The caller releases the block with SState_Free.
    char* out = static_cast<char*>(SState_Malloc(ctx, total + 1));
    char* p = out + total;
    *p = '\0';
    for (e = element; e != ancestor; e = e->parent) {
        const size_t n = std::strlen(e->name);
        // True once something has been written, so no slash follows the innermost name.
        if (p != out + total)
            *--p = '/';
        p -= n;
        std::memcpy(p, e->name, n);
    }
    // The path begins at the first byte written.
    if (p != out)
        std::memmove(out, p, std::strlen(p) + 1);
    return out;
}
