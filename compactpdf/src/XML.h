#pragma once
// The library's reader of a strict XML subset: elements, attributes with word or
// quoted values, and text content. No declarations, comments, references or CDATA.

#include "compactpdf/src/SState.h"

#include <cstdio>

struct XMLAttribute {
    char* name;
    char* value;
    XMLAttribute* next;
    SState* ctx;
};

struct XMLElement {
    char* name;
    char* content;
    XMLAttribute* attributes;
    XMLElement* parent;
    XMLElement* child;
    XMLElement* next;
    SState* ctx;
};

/// Token delimiters remembered by the token stream.
enum class XMLDelim { None, Slash, Open, Equals, Close };

/// Token stream over an open stdio FILE (owned by the caller).
struct XMLTStm {
    SState* ctx;
    FILE* file;
    ByteBuf* token;
    int line;
    int pushedBack; // EOF when none
    XMLDelim lastDelim;
    bool quoted; // the last token was a quoted word
};

/// Reads one root element with everything inside it. On a syntax error the error
/// exit is taken after "  XML_ParseError in line: %d\n" and "  %s  %s\n".
XMLElement* XML_Parse(SState* ctx, FILE* file);
/// Frees the element, its attributes, its children and its following siblings.
void XML_FreeElement(XMLElement* element);
/// First child per "/"-separated component (exact comparison); null when a level is missing.
XMLElement* XML_FindElement(XMLElement* element, const char* path);
/// Content of the element found by path, or null.
const char* XML_GetChildContent(XMLElement* element, const char* path);
/// First child of that name, appended when there is none.
XMLElement* XML_EnsureElementChild(XMLElement* element, const char* name);
/// Ensures every component but the last; the last is always appended as a new child.
XMLElement* XML_AddElement(XMLElement* element, const char* path);
/// Sets (or with a null value removes) the attribute named by the last component.
void XML_SetAttribute(XMLElement* element, const char* path, const char* value);
/// Value of the element's own attribute, or null.
const char* XML_GetAttribute(const XMLElement* element, const char* name);
/// Path name of element relative to ancestor (null ancestor: from the root), pool-0 copy.
char* XML_PathNameFrom(XMLElement* element, XMLElement* ancestor);

/// Reads the next token into stream->token; returns its delimiter (None for a word).
XMLDelim XMLTStm_Next(XMLTStm* stream);
