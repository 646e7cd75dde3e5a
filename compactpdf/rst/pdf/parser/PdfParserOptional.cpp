// Optional content of the PDF parser: whether marked content tagged /OC, or an XObject with an /OC entry,
// is shown in the document's default configuration (the catalogue's /OCProperties /D, ISO 32000-1,
// 8.11.4.3). Content that is off draws nothing and is passed over; a group or membership dictionary whose
// state the parser cannot tell (a visibility expression, an unknown policy, no configuration) refuses the
// page, since drawing it or leaving it out could both be wrong.

#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"
#include "compactpdf/rst/pdf/parser/PdfParserRaise_internal.h"

#include <cstring>

namespace {

/// Refuses the page, also inside a text object, where a failed operator is otherwise passed over: the
/// marked-content nesting would lose count.
[[noreturn]] void refuse_unresolved() {
    rstPDFState.refuse_page = 1;
    rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
}

bool same_reference(const PdfObject* a, const PdfObject* b) {
    if (a == nullptr || b == nullptr || a->type != PDF_REFERENCE || b->type != PDF_REFERENCE) {
        return false;
    }
    const auto* ra = static_cast<const PdfReference*>(a->pointer);
    const auto* rb = static_cast<const PdfReference*>(b->pointer);
    return ra != nullptr && rb != nullptr && ra->number == rb->number && ra->generation == rb->generation;
}

/// Whether the array `key` of the configuration names the group (by its reference).
bool listed(PdfList* config, const char* key, const PdfObject* group) {
    const PdfObject* list = rstPDFDictGet(config, key);
    if (list == nullptr) {
        return false;
    }
    if (list->type != PDF_ARRAY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    const auto* array = static_cast<const PdfList*>(list->pointer);
    const int n = rstPDFListCount(array);
    for (int i = 0; i < n; ++i) {
        if (same_reference(rstPDFArrayGetRaw(array, i), group)) {
            return true;
        }
    }
    return false;
}

/// The default configuration dictionary of the document's optional content; refuses a document that
/// marks content optional without one.
PdfList* default_configuration() {
    PdfList* catalog = rstPDFDictOf(rstPDFState.catalog);
    const PdfObject* properties = rstPDFDictGet(catalog, "OCProperties");
    if (properties == nullptr) {
        refuse_unresolved();
    }
    if (properties->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    const PdfObject* config = rstPDFDictGet(static_cast<PdfList*>(properties->pointer), "D");
    if (config == nullptr) {
        refuse_unresolved();
    }
    if (config->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    return static_cast<PdfList*>(config->pointer);
}

/// Whether an optional content group (a reference to its dictionary) is on by default: the base state,
/// then the /ON list turns it on, then the /OFF list off.
bool group_on(const PdfObject* group) {
    if (group == nullptr || group->type != PDF_REFERENCE) {
        refuse_unresolved(); // a group written in place cannot be named by the configuration
    }
    PdfList* config = default_configuration();
    bool on = true;
    if (const PdfObject* base = rstPDFDictGet(config, "BaseState")) {
        if (rstPDFIsName(base, "OFF")) {
            on = false;
        } else if (!rstPDFIsName(base, "ON")) {
            refuse_unresolved(); // Unchanged names no state of its own
        }
    }
    if (listed(config, "ON", group)) {
        on = true;
    }
    if (listed(config, "OFF", group)) {
        on = false;
    }
    return on;
}

enum class MembershipPolicy { AllOn, AnyOn, AllOff, AnyOff };

MembershipPolicy membership_policy(PdfList* d) {
    const PdfObject* p = rstPDFDictGet(d, "P");
    if (p == nullptr || rstPDFIsName(p, "AnyOn")) {
        return MembershipPolicy::AnyOn;
    }
    if (rstPDFIsName(p, "AllOn")) {
        return MembershipPolicy::AllOn;
    }
    if (rstPDFIsName(p, "AllOff")) {
        return MembershipPolicy::AllOff;
    }
    if (rstPDFIsName(p, "AnyOff")) {
        return MembershipPolicy::AnyOff;
    }
    refuse_unresolved();
}

/// Whether content of a membership dictionary shows: its groups' states combined by its policy. A
/// visibility expression (/VE) is not evaluated: refused. Without groups it has no effect.
bool membership_shows(PdfList* d) {
    if (rstPDFDictGet(d, "VE") != nullptr) {
        refuse_unresolved();
    }
    const MembershipPolicy policy = membership_policy(d);
    PdfObject* groups = rstPDFDictGetRaw(d, "OCGs");
    int on = 0;
    int off = 0;
    if (groups != nullptr && groups->type == PDF_REFERENCE) {
        PdfObject* resolved = rstPDFResolve(groups);
        if (resolved != nullptr && resolved->type == PDF_ARRAY) {
            groups = resolved; // an array written as an object of its own
        }
    }
    if (groups != nullptr && groups->type == PDF_ARRAY) {
        const auto* array = static_cast<const PdfList*>(groups->pointer);
        const int n = rstPDFListCount(array);
        for (int i = 0; i < n; ++i) {
            const PdfObject* group = rstPDFArrayGetRaw(array, i);
            if (group == nullptr || group->type == PDF_NULL) {
                continue;
            }
            ++(group_on(group) ? on : off);
        }
    } else if (groups != nullptr && groups->type != PDF_NULL) {
        ++(group_on(groups) ? on : off);
    }
    if (on + off == 0) {
        return true;
    }
    switch (policy) {
    case MembershipPolicy::AllOn:
        return off == 0;
    case MembershipPolicy::AnyOn:
        return on > 0;
    case MembershipPolicy::AllOff:
        return on == 0;
    case MembershipPolicy::AnyOff:
        return off > 0;
    }
    return true;
}

bool entry_shows(PdfObject* entry) {
    PdfObject* resolved = rstPDFResolve(entry);
    PdfList* d = rstPDFDictOf(resolved);
    if (d == nullptr) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    const PdfObject* type = rstPDFDictGet(d, "Type");
    if (rstPDFIsName(type, "OCMD")) {
        return membership_shows(d);
    }
    if (rstPDFIsName(type, "OCG")) {
        return group_on(entry);
    }
    refuse_unresolved();
}

/// An /OC tag's properties: the entry a name stands for in the resources' /Properties, or the inline
/// dictionary itself.
PdfObject* tag_entry(PdfObject* properties) {
    if (properties->type != PDF_NAME) {
        return properties;
    }
    PdfObject* named = rstPDFDictGet(rstPDFDictOf(rstPDFResourcesTop()), "Properties");
    PdfList* list = rstPDFDictOf(named);
    PdfObject* entry =
        list != nullptr ? rstPDFDictGetRaw(list, static_cast<const char*>(properties->pointer)) : nullptr;
    if (entry == nullptr) {
        refuse_unresolved();
    }
    return entry;
}

/// Runs body so that whatever fails in it refuses the page, inside a text object too (where a failed
/// operator is otherwise passed over): content whose state is unknown must be neither drawn nor dropped.
template <typename Body> bool refusing_on_failure(Body body) {
    PdfParserState& g = rstPDFState;
    const int refusing = g.refuse_page;
    g.refuse_page = 1;
    const bool shows = body();
    g.refuse_page = refusing;
    return shows;
}

} // namespace

bool rstPDFOptionalContentShows(PdfObject* entry) {
    return refusing_on_failure([&] { return entry_shows(entry); });
}

void rstPDFMarkedContentBegin(const char* tag, PdfObject* properties) {
    PdfParserState& g = rstPDFState;
    if (g.marked_depth >= kPdfMarkedContentDepthLimit) {
        rstPDFRaise(PDF_CODE_STACK_FULL);
    }
    ++g.marked_depth;
    if (g.hidden_from != 0 || properties == nullptr || std::strcmp(tag, "OC") != 0) {
        return; // inside hidden content all is hidden; other tags do not change what shows
    }
    if (!refusing_on_failure([&] { return entry_shows(tag_entry(properties)); })) {
        g.hidden_from = g.marked_depth;
    }
}

void rstPDFMarkedContentEnd() {
    PdfParserState& g = rstPDFState;
    if (g.marked_depth == 0) {
        refuse_unresolved(); // an EMC without its BMC or BDC: which content it ends cannot be told
    }
    if (g.hidden_from == g.marked_depth) {
        g.hidden_from = 0;
    }
    --g.marked_depth;
}

bool rstPDFContentHidden() {
    return rstPDFState.hidden_from != 0;
}
