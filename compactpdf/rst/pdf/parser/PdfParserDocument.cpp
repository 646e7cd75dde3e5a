// Document structure of the PDF parser (ISO 32000-1, 7.5): the header line, the cross-reference data
// found through "startxref" and every earlier section through /Prev (classic tables, cross-reference
// streams and hybrid files through /XRefStm), the trailer, objects kept in object streams, the page tree
// flattened into page records with inherited attributes, and the document information.
//
// Nothing from the file is trusted to end: /Prev chains, reference chains through stream opening and the
// page tree are bounded, and the page tree must be a tree (no node reached twice).

#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr int kMaxXrefSections = 4096; // /Prev and /XRefStm steps of one document
constexpr int kMaxResolveDepth = 16;   // nested resolutions (stream /Length, object streams)
constexpr int kMaxPageTreeDepth = 64;  // levels of Pages nodes
// These values are the positions of the words in the kKeywords table of keyword_code, which
// returns the matching index. Reordering or inserting a word there means changing these constants
// with it.
constexpr int kKeywordXref = 0;
constexpr int kKeywordTrailer = 1;
constexpr int kKeywordStartxref = 2;
constexpr int kKeywordObj = 3;

// Classifies the token last read, taken from the global rstPDFToken, so it must be called before
// another token is read. The loop bound is the length of the table.
int keyword_code() {
    static const char* const kKeywords[] = {"xref", "trailer", "startxref", "obj"};
    for (int i = 0; i < 4; ++i) {
        if (std::strcmp(rstPDFToken, kKeywords[i]) == 0) {
            return i;
        }
    }
    return kKeywordTrailer;
}

// An empty list has both ends null, which is what list_append tests to decide whether a node
// becomes the first one.
PdfList* make_list(int kind) {
    auto* list = static_cast<PdfList*>(rstPDFAlloc(sizeof(PdfList)));
    *list = PdfList{nullptr, kind, nullptr};
    return list;
}

// Appends in constant time through list->last and keeps insertion order, on which both users here
// depend: sections stay newest first and pages stay in document order. The number is the page
// number for g.pages and plain 0 for g.sections.
void list_append(PdfList* list, void* value, int32_t number) {
    auto* node = static_cast<PdfListNode*>(rstPDFAlloc(sizeof(PdfListNode)));
    *node = PdfListNode{value, nullptr, number, nullptr};
    if (list->last != nullptr) {
        list->last->next = node;
    } else {
        list->first = node;
    }
    list->last = node;
}

// The next token as a 32-bit integer; anything else, or a value beyond 32 bits, raises 1.
int32_t expect_integer(PdfStream* s) {
    if (rstPDFNextToken(s) != PDF_TOKEN_INTEGER) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    int64_t v = 0;
    const char* t = rstPDFToken;
    const bool negative = *t == '-';
    if (*t == '+' || *t == '-') {
        ++t;
    }
    for (; *t >= '0' && *t <= '9'; ++t) {
        v = v * 10 + (*t - '0');
        // Tested after each digit, so v stays far below the 64-bit limit however many digits the
        // token has. The sign is applied only afterwards, which makes the accepted range
        // symmetric: -2147483647 passes and -2147483648 raises.
        if (v > 0x7FFFFFFF) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
    }
    return static_cast<int32_t>(negative ? -v : v);
}

// Consumes the object number, the generation and the word obj, and leaves the stream where
// rstPDFReadObject can read the object's value next.
void expect_obj_header(PdfStream* s) {
    expect_integer(s);
    expect_integer(s);
    if (rstPDFNextToken(s) != PDF_TOKEN_KEYWORD || keyword_code() != kKeywordObj) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
}

// Adds a run of entries for the object numbers first to first + count - 1 at the end of the
// section list. A count of 0 is accepted and gives a section that matches no number.
PdfXrefSection* add_section(int32_t first, int32_t count) {
    PdfParserState& g = rstPDFState;
    // The sum is formed in 64 bits. Bounding it here lets load_page_tree add first and count of a
    // stored section in 32 bits without overflow.
    if (first < 0 || count < 0 || static_cast<int64_t>(first) + count > 0x7FFFFFFF) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    auto* section = static_cast<PdfXrefSection*>(rstPDFAlloc(sizeof(PdfXrefSection)));
    section->first = first;
    section->count = count;
    const size_t bytes = sizeof(PdfXrefEntry) * static_cast<size_t>(count);
    section->entries = static_cast<PdfXrefEntry*>(rstPDFAlloc(bytes));
    // A zero type means that no value has been given yet. set_entry fills only such entries, and
    // rstPDFResolve treats them as missing objects.
    std::memset(section->entries, 0, bytes);
    list_append(g.sections, section, 0);
    return section;
}

// Returns the entry in the earliest added section that covers k. When sections overlap, a number
// therefore has one effective entry, in the newest section covering it, and the same slot in later
// sections stays zero and unused. The subtraction cannot overflow because first is not negative
// and k is at least first.
PdfXrefEntry* find_entry(int32_t k) {
    for (PdfListNode* node = rstPDFState.sections->first; node != nullptr; node = node->next) {
        auto* section = static_cast<PdfXrefSection*>(node->value);
        if (k >= section->first && k - section->first < section->count) {
            return &section->entries[k - section->first];
        }
    }
    return nullptr;
}

// The newest data is read first: an entry keeps the first values given to it, so an older section never
// overrides a newer one, and an object that a newer section frees stays free.
void set_entry(int32_t k, int32_t offset, int32_t generation, int32_t type) {
    PdfXrefEntry* entry = find_entry(k);
    if (entry == nullptr) {
        entry = &add_section(k, 1)->entries[0];
    }
    // For example, if the newest table puts object 7 at 900 and an older one at 300, the second
    // call finds the type already set and leaves 900 in place.
    if (entry->type == 0) {
        *entry = PdfXrefEntry{offset, generation, type};
    }
}

bool is_integer(const PdfObject* v) {
    return v != nullptr && v->type == PDF_INTEGER;
}

int32_t entry_integer(PdfList* d, const char* key) {
    const PdfObject* v = rstPDFDictGet(d, key);
    if (v == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (!is_integer(v)) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return v->integer;
}

// A dictionary's /Type must be present and be the given name.
void expect_type(const PdfList* d, const char* name) {
    const PdfObject* type = rstPDFDictGet(d, "Type");
    if (type == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (!rstPDFIsName(type, name)) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
}

// The offset of the next older section, or -1 when there is none. Negative values in the file
// raise, so -1 can only mean the end of the chain, and the loop in rstPDFReadDocument relies on
// that.
int32_t prev_offset(PdfList* d) {
    const PdfObject* prev = rstPDFDictGet(d, "Prev");
    if (prev == nullptr) {
        return -1;
    }
    if (!is_integer(prev)) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    if (prev->integer < 0) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    return prev->integer;
}

// Root, ID, Encrypt and Info of the newest trailer (or cross-reference stream dictionary).
void take_trailer_entries(PdfList* d) {
    PdfParserState& g = rstPDFState;
    PdfObject* root = rstPDFDictGetRaw(d, "Root");
    if (root == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    // The catalog has to be a reference because it is only stored here. load_page_tree resolves it
    // once all sections have been read and the object can be looked up.
    if (root->type != PDF_REFERENCE) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    // A non-null root_ref also marks the newest trailer as taken. read_trailer and
    // read_xref_stream test it and do not call this function again for older sections.
    g.root_ref = root;
    PdfObject* id = rstPDFDictGet(d, "ID");
    if (id != nullptr) {
        // Only the first element is checked to be a string, but the whole array is kept in g.id.
        const PdfObject* first =
            id->type == PDF_ARRAY ? rstPDFArrayGet(static_cast<PdfList*>(id->pointer), 0) : nullptr;
        if (first == nullptr || first->type != PDF_STRING) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        g.id = id;
    }
    if (g.encrypt == nullptr) {
        g.encrypt = rstPDFDictGetRaw(d, "Encrypt");
    }
    g.info = rstPDFDictGetRaw(d, "Info");
}

// Reads a cross-reference stream whose object header has already been consumed. With trailer set,
// its dictionary also serves as the trailer and the result is the next /Prev offset. Without it,
// for an /XRefStm, only the entries are taken, and the 0 returned is no offset and is ignored by
// the caller.
int32_t read_xref_stream(bool trailer) {
    PdfParserState& g = rstPDFState;
    PdfObject* object = rstPDFReadObject(g.file_stream);
    if (object->type != PDF_STREAM) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    PdfList* d = static_cast<PdfList*>(object->pointer);
    expect_type(d, "XRef");
    const int32_t size = entry_integer(d, "Size");
    PdfList* index = nullptr;
    int32_t first = 0;
    // Without /Index the stream describes one run, the objects 0 to Size - 1. With it, the first
    // pair replaces these values and the loop below fetches the remaining pairs.
    int32_t count = size;
    if (PdfObject* iv = rstPDFDictGet(d, "Index")) {
        if (iv->type != PDF_ARRAY) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        index = static_cast<PdfList*>(iv->pointer);
        const int n = rstPDFListCount(index);
        if (n % 2 != 0 || n < 2) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        const PdfObject* a = rstPDFArrayGet(index, 0);
        const PdfObject* b = rstPDFArrayGet(index, 1);
        if (!is_integer(a) || !is_integer(b)) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        first = a->integer;
        count = b->integer;
    }
    const PdfObject* wv = rstPDFDictGet(d, "W");
    if (wv == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    PdfList* wl = wv->type == PDF_ARRAY ? static_cast<PdfList*>(wv->pointer) : nullptr;
    if (wl == nullptr || rstPDFListCount(wl) != 3) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    int w[3];
    for (int k = 0; k < 3; ++k) {
        const PdfObject* e = rstPDFArrayGet(wl, k);
        if (!is_integer(e)) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        w[k] = e->integer;
        // At most four bytes per field also keeps the shifting below well inside 64 bits. A width
        // of 0 is allowed and leaves the field at 0.
        if (w[k] < 0 || w[k] > 4) {
            rstPDFRaise(PDF_CODE_BAD_VALUE); // a field wider than 32 bits
        }
    }
    PdfStream* data = object->stream;
    // One turn per /Index pair. For [0 3 10 2] the first turn covers objects 0 to 2, then elements
    // 2 and 3 give objects 10 and 11, and the null at element 4 ends the loop. The entries of all
    // pairs follow one another in the same data, so the stream is not repositioned between turns.
    for (int pair = 1;; ++pair) {
        add_section(first, count);
        for (int32_t i = 0; i < count; ++i) {
            int64_t fields[3] = {0, 0, 0};
            for (int k = 0; k < 3; ++k) {
                for (int b = 0; b < w[k]; ++b) {
                    const int c = rstPDFStreamNext(data);
                    if (c < 0) {
                        rstPDFRaise(PDF_CODE_SYNTAX); // fewer entries than the section declares
                    }
                    // Fields are big-endian. With /W [1 2 1] the bytes 01 02 58 00 give type 1,
                    // offset 0x0258 = 600 and generation 0.
                    fields[k] = (fields[k] << 8) | c;
                }
            }
            // A type field of width 0 means type 1, a plain object. Types other than 0 and 1 are
            // stored as 'i', an object inside an object stream. For these the second field is the
            // number of that stream and the third the index in it, so offset and generation of the
            // entry carry those values instead, as rstPDFResolve expects.
            const int32_t t = w[0] == 0 ? 'n' : fields[0] == 0 ? 'f' : fields[0] == 1 ? 'n' : 'i';
            set_entry(first + i, static_cast<int32_t>(fields[1]), static_cast<int32_t>(fields[2]), t);
        }
        if (index == nullptr) {
            break;
        }
        const PdfObject* a = rstPDFArrayGet(index, 2 * pair);
        if (a == nullptr) {
            break;
        }
        const PdfObject* b = rstPDFArrayGet(index, 2 * pair + 1);
        if (!is_integer(a)) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        if (b == nullptr) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        if (!is_integer(b)) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        first = a->integer;
        count = b->integer;
    }
    rstPDFStreamClose(data);
    if (!trailer) {
        return 0;
    }
    // Sections are read newest first, so the first dictionary to get here supplies the trailer
    // entries, and older ones contribute only their entries and /Prev.
    if (g.root_ref == nullptr) {
        take_trailer_entries(d);
    }
    return prev_offset(d);
}

// Reads the dictionary after the trailer keyword and returns the next /Prev offset. An older
// trailer, met once root_ref is set, yields nothing but that offset.
int32_t read_trailer() {
    PdfParserState& g = rstPDFState;
    PdfObject* object = rstPDFReadObject(g.file_stream);
    if (object->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    PdfList* d = static_cast<PdfList*>(object->pointer);
    const int32_t prev = prev_offset(d);
    if (g.root_ref != nullptr) {
        return prev;
    }
    take_trailer_entries(d);
    if (const PdfObject* xref_stm = rstPDFDictGet(d, "XRefStm")) {
        if (!is_integer(xref_stm)) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        // This moves the file stream away from the trailer, which does no harm because the
        // dictionary is already read and read_xref_at seeks again for the next section. The /Prev
        // of the stream itself is not followed; the chain goes on with the one from the trailer.
        rstPDFStreamSeek(g.file_stream, xref_stm->integer, 0);
        expect_obj_header(g.file_stream);
        read_xref_stream(false);
    }
    return prev;
}

// Reads one section and returns the offset of the next older one, or -1. The first token decides
// the form: the word xref starts a classic table, an integer starts the object header of a
// cross-reference stream.
int32_t read_xref_at(int64_t offset) {
    PdfParserState& g = rstPDFState;
    rstPDFStreamSeek(g.file_stream, offset, 0);
    const int token = rstPDFNextToken(g.file_stream);
    if (token == PDF_TOKEN_KEYWORD) {
        if (keyword_code() != kKeywordXref) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
    } else if (token == PDF_TOKEN_INTEGER) {
        // The object number was consumed as the deciding token, so only the generation and the
        // word obj are left, and expect_obj_header would read one integer too many.
        expect_integer(g.file_stream);
        if (rstPDFNextToken(g.file_stream) != PDF_TOKEN_KEYWORD || keyword_code() != kKeywordObj) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
        return read_xref_stream(true);
    } else {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    int next = rstPDFNextToken(g.file_stream);
    // Each turn reads one subsection, a line with first and count followed by count entries. The
    // token after the last entry is either the first number of another subsection or the keyword
    // that ends the table.
    while (next == PDF_TOKEN_INTEGER) {
        int64_t first = 0;
        // The first number is already in rstPDFToken, so it is converted here, before
        // expect_integer replaces the token. Only digits pass, which also refuses a sign.
        for (const char* t = rstPDFToken; *t != '\0'; ++t) {
            if (*t < '0' || *t > '9' || (first = first * 10 + (*t - '0')) > 0x7FFFFFFF) {
                rstPDFRaise(PDF_CODE_SYNTAX);
            }
        }
        const int32_t count = expect_integer(g.file_stream);
        add_section(static_cast<int32_t>(first), count);
        for (int32_t i = 0; i < count; ++i) {
            const int32_t entry_offset = expect_integer(g.file_stream);
            const int32_t generation = expect_integer(g.file_stream);
            if (rstPDFNextToken(g.file_stream) != PDF_TOKEN_KEYWORD || rstPDFTokenLength != 1 ||
                (rstPDFToken[0] != 'f' && rstPDFToken[0] != 'n')) {
                rstPDFRaise(PDF_CODE_SYNTAX);
            }
            // The letter of the table entry, 'f' or 'n', is stored directly as the entry type, the
            // same codes that read_xref_stream produces.
            set_entry(static_cast<int32_t>(first) + i, entry_offset, generation, rstPDFToken[0]);
        }
        next = rstPDFNextToken(g.file_stream);
    }
    if (next != PDF_TOKEN_KEYWORD || keyword_code() != kKeywordTrailer) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    return read_trailer();
}

// Moves the file stream backwards to the first character of word, searching from its position.
void search_backwards(const char* word) {
    PdfStream* s = rstPDFState.file_stream;
    const int length = static_cast<int>(std::strlen(word));
    int matched = 0; // characters matched from the word's end
    while (matched < length) {
        const int c = rstPDFStreamPrevious(s);
        if (c < 0) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
        if (c == word[length - 1 - matched]) {
            ++matched;
        } else {
            // On a mismatch the character may still be the last one of the word, so matching
            // restarts at 1 or 0. This short restart suffices because the final letters of %%EOF
            // and startxref occur once in those words; a word with a repeated last letter, such as
            // abb, could be missed.
            matched = c == word[length - 1] ? 1 : 0;
        }
    }
}

// Reads the first line, ended by CR, LF, CR LF or the end of the file, and stores the version as a
// two-digit number: %PDF-1.4 gives 14 and %PDF-2.0 gives 20. Text after the minor digit is
// ignored.
void read_version() {
    PdfParserState& g = rstPDFState;
    char line[80];
    int n = 0;
    for (;;) {
        int c = rstPDFStreamNext(g.file_stream);
        if (c == '\r') {
            // The character after a CR belongs to the line end only if it is an LF; anything else
            // is put back.
            const int after = rstPDFStreamNext(g.file_stream);
            if (after >= 0 && after != '\n') {
                rstPDFStreamUnread(g.file_stream, after);
            }
            c = '\n';
        }
        if (c < 0) {
            break;
        }
        // At most 79 characters are stored, the line end included, which leaves the last byte of
        // the buffer for the terminating zero.
        if (n >= 79) {
            rstPDFRaise(PDF_CODE_HEADER_LONG);
        }
        line[n++] = static_cast<char>(c);
        if (c == '\n') {
            break;
        }
    }
    line[n] = '\0';
    if (n < 8 || std::strncmp(line, "%PDF-", 5) != 0 || line[5] < '0' || line[5] > '9' || line[6] != '.' ||
        line[7] < '0' || line[7] > '9') {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    g.version = 10 * (line[5] - '0') + (line[7] - '0');
}

// ---------------------------------------------------------------------------------------------------
// Page tree

struct Attributes {
    PdfObject* resources;
    // The boxes are pointers into arrays made by read_box. Pages that inherit a box share one
    // array, so changing it through one page record would change the others as well.
    float* media_box;
    float* crop_box;
    // -1 stands for no /Rotate on the path from the root; load_page_tree starts with that value.
    int32_t rotate;
};

// A rectangle (a MediaBox, a CropBox) as its lower-left and upper-right corners. A file may name any two
// opposite corners in either order (ISO 32000-1, 7.9.5): [612 792 0 0] is the page [0 0 612 792], as
// viewers show it.
float* read_box(PdfList* node, const char* key) {
    PdfObject* v = rstPDFDictGet(node, key);
    if (v == nullptr) {
        return nullptr;
    }
    PdfList* list = v->type == PDF_ARRAY ? static_cast<PdfList*>(v->pointer) : nullptr;
    if (list == nullptr || rstPDFListCount(list) != 4) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    auto* box = static_cast<float*>(rstPDFAlloc(4 * sizeof(float)));
    for (int i = 0; i < 4; ++i) {
        const PdfObject* e = rstPDFArrayGet(list, i);
        if (e != nullptr && e->type == PDF_REAL) {
            box[i] = e->real;
        } else if (e != nullptr && e->type == PDF_INTEGER) {
            box[i] = static_cast<float>(e->integer);
        } else {
            rstPDFRaise(PDF_CODE_TYPE);
        }
    }
    // The x pair (0 and 2) and the y pair (1 and 3) are ordered independently, so [0 792 612 0],
    // which names the upper-left and lower-right corners, also becomes [0 0 612 792].
    for (int i = 0; i < 2; ++i) {
        if (box[i + 2] < box[i]) {
            std::swap(box[i], box[i + 2]);
        }
    }
    return box;
}

// Overwrites in a only what the node itself gives and leaves the inherited values otherwise.
// Annotations are not inherited, so annots is reset for each node and goes out separately.
void read_attributes(PdfList* node, Attributes* a, PdfList** annots) {
    if (PdfObject* resources = rstPDFDictGet(node, "Resources")) {
        if (resources->type != PDF_DICTIONARY) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        a->resources = resources;
    }
    if (float* box = read_box(node, "MediaBox")) {
        a->media_box = box;
    }
    if (float* box = read_box(node, "CropBox")) {
        a->crop_box = box;
    }
    if (const PdfObject* rotate = rstPDFDictGet(node, "Rotate")) {
        if (!is_integer(rotate)) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        a->rotate = rotate->integer;
    }
    *annots = nullptr;
    if (PdfObject* list = rstPDFDictGet(node, "Annots")) {
        if (list->type != PDF_ARRAY) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        *annots = static_cast<PdfList*>(list->pointer);
    }
}

/// A page's /UserUnit (ISO 32000-1, 14.11.2.1, table 30): the size of its default unit in points. It is an
/// entry of the page itself, not inherited from the page tree. A value that is no positive number is -1:
/// that page is refused when it is read, the document's other pages are not.
float user_unit(PdfList* page) {
    const PdfObject* v = rstPDFDictGet(page, "UserUnit");
    if (v == nullptr) {
        return 1.0f;
    }
    float unit = -1.0f;
    if (v->type == PDF_REAL) {
        unit = v->real;
    } else if (v->type == PDF_INTEGER) {
        unit = static_cast<float>(v->integer);
    }
    return unit > 0 && std::isfinite(unit) ? unit : -1.0f;
}

struct TreeWalk {
    uint8_t* visited; // one bit per object number reached through a reference
    // One more than the highest object number that a section covers; visited has a bit for each
    // number below it.
    int32_t limit;
};

// A /Kids element resolved; a node reached a second time (a loop or a shared subtree) raises 2.
PdfList* kid_node(PdfObject* kid, TreeWalk* walk) {
    if (kid != nullptr && kid->type == PDF_REFERENCE) {
        const int32_t number = static_cast<PdfReference*>(kid->pointer)->number;
        // Checked before the bitmap is touched, as the number comes from the file and indexes
        // visited.
        if (number < 0 || number >= walk->limit) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        // Object 13, for example, uses byte 1 and bit 5, mask 0x20.
        uint8_t& byte = walk->visited[number >> 3];
        const uint8_t bit = static_cast<uint8_t>(1u << (number & 7));
        if ((byte & bit) != 0) {
            rstPDFRaise(PDF_CODE_TYPE);
        }
        // Marked before the node is descended into, so a /Kids entry that points back to one of
        // its own ancestors is caught. Dictionaries placed directly in /Kids have no number to
        // mark.
        byte |= bit;
        kid = rstPDFResolve(kid);
    }
    if (kid == nullptr || kid->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return static_cast<PdfList*>(kid->pointer);
}

// Walks the tree depth first, which numbers the pages in document order. The attributes come in by
// value: what this node sets reaches its own kids but not its siblings.
void visit(PdfList* node, Attributes inherited, TreeWalk* walk, int depth) {
    PdfParserState& g = rstPDFState;
    if (depth > kMaxPageTreeDepth) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    PdfList* annots = nullptr;
    read_attributes(node, &inherited, &annots);
    PdfObject* kids = rstPDFDictGet(node, "Kids");
    // The absence of /Kids makes a node a page; /Type is not consulted.
    if (kids == nullptr) {
        auto* page = static_cast<PdfPageRecord*>(rstPDFAlloc(sizeof(PdfPageRecord)));
        page->contents = rstPDFDictGetRaw(node, "Contents");
        page->thumb = rstPDFDictGetRaw(node, "Thumb");
        page->resources = inherited.resources;
        page->annots = annots;
        page->media_box = inherited.media_box;
        page->crop_box = inherited.crop_box;
        page->rotate = inherited.rotate;
        page->user_unit = user_unit(node);
        // Counted up before the append, so page numbers start at 1, and rstPDFFindPage searches by
        // this number.
        ++g.page_count;
        list_append(g.pages, page, g.page_count);
        return;
    }
    if (kids->type != PDF_ARRAY) {
        return;
    }
    auto* list = static_cast<PdfList*>(kids->pointer);
    for (PdfListNode* k = list->first; k != nullptr; k = k->next) {
        visit(kid_node(static_cast<PdfObject*>(k->value), walk), inherited, walk, depth + 1);
    }
}

// Handles the root Pages node itself instead of passing it to visit, because a root without /Kids
// is an error while a deeper node without /Kids is a page. All cross-reference sections must be
// loaded first.
void load_page_tree() {
    PdfParserState& g = rstPDFState;
    g.pages = make_list(1);
    g.page_count = 0;
    g.catalog = rstPDFResolve(g.root_ref);
    if (g.catalog == nullptr || g.catalog->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    // One bit per object number any section can name.
    int32_t limit = 0;
    for (PdfListNode* node = g.sections->first; node != nullptr; node = node->next) {
        const auto* section = static_cast<PdfXrefSection*>(node->value);
        if (section->first + section->count > limit) {
            limit = section->first + section->count;
        }
    }
    // The extra byte covers the remainder of the division and a limit of 0: with a limit of 20, 20
    // / 8 + 1 = 3 bytes hold the numbers 0 to 19.
    TreeWalk walk{static_cast<uint8_t*>(rstPDFAlloc(static_cast<size_t>(limit) / 8 + 1)), limit};
    std::memset(walk.visited, 0, static_cast<size_t>(limit) / 8 + 1);
    PdfObject* pages_ref = rstPDFDictGetRaw(static_cast<PdfList*>(g.catalog->pointer), "Pages");
    if (pages_ref == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    // Going through kid_node marks the root as visited too, so a descendant that names it again
    // raises.
    PdfList* pages = kid_node(pages_ref, &walk);
    Attributes inherited{nullptr, nullptr, nullptr, -1};
    PdfList* annots = nullptr;
    read_attributes(pages, &inherited, &annots);
    PdfObject* kids = rstPDFDictGet(pages, "Kids");
    if (kids == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (kids->type != PDF_ARRAY) {
        return;
    }
    auto* list = static_cast<PdfList*>(kids->pointer);
    for (PdfListNode* k = list->first; k != nullptr; k = k->next) {
        visit(kid_node(static_cast<PdfObject*>(k->value), &walk), inherited, &walk, 1);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------------

PdfObject* rstPDFResolve(PdfObject* reference) {
    PdfParserState& g = rstPDFState;
    if (reference == nullptr || reference->type != PDF_REFERENCE || reference->pointer == nullptr) {
        return reference;
    }
    // Reading a stream object may need to resolve its /Length, which comes back here; the counter
    // in the parser state is shared by these nested calls.
    if (g.resolve_depth >= kMaxResolveDepth) {
        rstPDFRaise(PDF_CODE_TYPE); // a reference cycle, e.g. a stream whose /Length names the stream itself
    }
    const int32_t number = static_cast<PdfReference*>(reference->pointer)->number;
    const PdfXrefEntry* entry = find_entry(number);
    if (entry == nullptr || entry->type == 0) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (entry->type == 'f') {
        return rstPDFNewObject(PDF_NULL); // a free object reads as null (ISO 32000-1, 7.3.10)
    }
    int64_t offset = entry->offset;
    if (entry->type == 'i') {
        // For an 'i' entry, offset is the number of the object stream that holds the object, so a
        // second lookup gives the real file position.
        const PdfXrefEntry* holder = find_entry(entry->offset);
        if (holder == nullptr || holder->type == 0) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        if (holder->type != 'n') {
            rstPDFRaise(PDF_CODE_TYPE); // an object stream is itself a plain object
        }
        offset = holder->offset;
    }
    if (offset <= 0 || offset >= g.file_size) {
        rstPDFRaise(PDF_CODE_SYNTAX); // an offset outside the file
    }
    // Nesting and byte counting are undone however the resolution ends (an operator of a text object
    // that fails is abandoned and the page goes on).
    struct Nesting {
        PdfParserState& g;
        explicit Nesting(PdfParserState& state) : g(state) { ++g.resolve_depth; }
        ~Nesting() {
            --g.resolve_depth;
            g.counting = 0;
        }
    } nesting(g);
    // An object stream is opened in a scratch region of its own (window, decoders, the pairs skipped),
    // and only the object wanted is made in the caller's region: reading many objects of object streams
    // in one region (the page tree) then costs their size, not one decoder each.
    PdfRegion* const outer = g.current;
    struct Scratch {
        bool pushed = false;
        ~Scratch() {
            if (pushed) {
                rstPDFPopRegion();
            }
        }
    } scratch;
    if (entry->type == 'i') {
        rstPDFPushRegion();
        scratch.pushed = true;
    }
    rstPDFStreamSeek(g.file_stream, offset, 0);
    expect_obj_header(g.file_stream);
    PdfObject* object = rstPDFReadObject(g.file_stream);
    if (entry->type != 'i') {
        return object;
    }
    if (object->type != PDF_STREAM) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    PdfList* d = static_cast<PdfList*>(object->pointer);
    expect_type(d, "ObjStm");
    const int32_t n = entry_integer(d, "N");
    const int32_t first = entry_integer(d, "First");
    // For an 'i' entry, generation is the position among the number and offset pairs at the head
    // of the object stream.
    const int32_t index = entry->generation;
    if (index < 0 || index >= n || first < 0) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    PdfStream* data = object->stream;
    // From here g.counted has to follow the bytes taken from the decoded data, because the offsets
    // in the pairs are relative to /First and the stream is read forwards only.
    g.counting = 1;
    g.counted = 0;
    // With the head 11 0 12 547 and index 1, two integers are skipped and the pair 12 547 is read.
    // If /First is 10, the object starts at decoded byte 557.
    for (int32_t i = 0; i < 2 * index; ++i) {
        rstPDFReadObject(data);
    }
    const PdfObject* wanted_number = rstPDFReadObject(data);
    const PdfObject* wanted_offset = rstPDFReadObject(data);
    if (!is_integer(wanted_number) || !is_integer(wanted_offset)) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    const int64_t target = static_cast<int64_t>(first) + wanted_offset->integer;
    // The head has already been read past the place where the object should start, and there is no
    // way back in this forward read.
    if (g.counted > target) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    while (g.counted < target) {
        if (rstPDFStreamNext(data) < 0) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
    }
    g.counting = 0;
    PdfRegion* const inner = g.current;
    g.current = outer;
    PdfObject* result = rstPDFReadObject(data);
    // The scratch region has to be current again before the function ends, since the destructor of
    // scratch pops it. The result was made in the caller's region and outlives that.
    g.current = inner;
    rstPDFStreamClose(data);
    return result;
}

// Fills the parser state in a fixed order: version, startxref, the chain of sections, the
// encryption check, then the page tree, which needs the complete object lookup.
void rstPDFReadDocument() {
    PdfParserState& g = rstPDFState;
    // These must be cleared first: a root_ref left from an earlier document would make the new
    // trailer count as an older one, and encrypt is only replaced while it is null.
    g.root_ref = nullptr;
    g.id = nullptr;
    g.encrypt = nullptr;
    g.info = nullptr;
    g.resolve_depth = 0;
    g.counting = 0;
    g.file_stream = rstPDFStreamMake(0, -1);
    read_version();
    rstPDFStreamSeek(g.file_stream, 0, 2);
    // The last %%EOF is found first, then the nearest startxref before it, so after incremental
    // updates the newest cross-reference data is used.
    search_backwards("%%EOF");
    search_backwards("startxref");
    if (rstPDFNextToken(g.file_stream) != PDF_TOKEN_KEYWORD || keyword_code() != kKeywordStartxref) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    if (rstPDFNextToken(g.file_stream) != PDF_TOKEN_INTEGER) {
        rstPDFRaise(PDF_CODE_SYNTAX);
    }
    if (rstPDFToken[0] == '-') {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    rstPDFStreamUnread(g.file_stream, ' ');
    int64_t offset = 0;
    for (const char* t = rstPDFToken; *t != '\0'; ++t) {
        // Comparing with the file size after each digit also keeps a long run of digits from
        // overflowing the 64-bit value.
        if (*t >= '0' && *t <= '9' && (offset = offset * 10 + (*t - '0')) > g.file_size) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
    }
    g.sections = make_list(1);
    for (int steps = 0; offset != -1; ++steps) {
        if (steps >= kMaxXrefSections) {
            rstPDFRaise(PDF_CODE_SYNTAX); // a /Prev chain that loops
        }
        // Applies to the startxref value and to each /Prev offset alike; an offset equal to the
        // file size passes the digit check above but is refused here.
        if (offset >= g.file_size) {
            rstPDFRaise(PDF_CODE_SYNTAX);
        }
        offset = read_xref_at(offset);
    }
    // Placed before the page tree is loaded, so an encrypted document ends here and its catalog
    // and pages are not read.
    if (g.encrypt != nullptr) {
        rstPDFRaise(PDF_CODE_ENCRYPTED);
    }
    load_page_tree();
}

// Looks a page up by its number, counted from 1, by walking the list, so the cost grows with n. It
// returns null for a number outside the document and also while no page list exists.
PdfPageRecord* rstPDFFindPage(int n) {
    const PdfList* pages = rstPDFState.pages;
    for (PdfListNode* node = pages != nullptr ? pages->first : nullptr; node != nullptr; node = node->next) {
        if (node->number == n) {
            return static_cast<PdfPageRecord*>(node->value);
        }
    }
    return nullptr;
}
