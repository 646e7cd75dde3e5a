// Interface functions of the PDF parser. Each sets up the error exit: a raise anywhere below comes back
// here as PdfRaised, the regions and the operand stack are released, and the code is returned.

#include "compactpdf/rst/pdf/parser/PdfParser.h"
#include "compactpdf/rst/pdf/parser/PdfParserRaise_internal.h"
#include "compactpdf/rst/pdf/parser/PdfParser_internal.h"

#include <cmath>
#include <cstring>
#include <new>

RstGlobalMutex& rstPDFParserLock() {
    static RstGlobalMutex mutex;
    return mutex;
}

namespace {

template <typename Body> int guarded(Body body) {
    try {
        body();
        return PDF_CODE_OK;
    } catch (const PdfRaised& raised) {
        rstPDFReleaseAll();
        return raised.code;
    } catch (const std::bad_alloc&) {
        rstPDFReleaseAll();
        return PDF_CODE_NO_MEMORY;
    }
}

void free_list() {
    PdfParserState& g = rstPDFState;
    PdfImageList* node = g.list_head;
    while (node != nullptr) {
        PdfImageList* next = node->next;
        delete node;
        node = next;
    }
    g.list_head = nullptr;
    g.list_tail = nullptr;
    g.record_count = 0;
    g.decoded_bytes = 0;
}

const char* info_text(PdfList* info, const char* key) {
    const PdfObject* v = rstPDFDictGet(info, key);
    if (v == nullptr) {
        return nullptr;
    }
    if (v->type != PDF_STRING) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    auto* copy = static_cast<char*>(rstPDFAlloc(static_cast<size_t>(v->length) + 2));
    std::memcpy(copy, v->pointer, static_cast<size_t>(v->length));
    copy[v->length] = '\0';
    copy[v->length + 1] = '\0';
    return copy;
}

void fill_summary(PdfDocumentSummary* summary) {
    PdfParserState& g = rstPDFState;
    summary->version = g.version;
    summary->title = summary->author = summary->subject = summary->keywords = nullptr;
    summary->creator = summary->producer = summary->creation_date = summary->mod_date = nullptr;
    if (g.info == nullptr) {
        return;
    }
    PdfObject* info = rstPDFResolve(g.info);
    if (info == nullptr || info->type == PDF_NULL) {
        return; // an Info naming a free object: no information
    }
    if (info->type != PDF_DICTIONARY) {
        rstPDFRaise(PDF_CODE_TYPE);
    }
    PdfList* d = static_cast<PdfList*>(info->pointer);
    summary->title = info_text(d, "Title");
    summary->author = info_text(d, "Author");
    summary->subject = info_text(d, "Subject");
    summary->keywords = info_text(d, "Keywords");
    summary->producer = info_text(d, "Producer");
    summary->creator = info_text(d, "Creator");
    summary->creation_date = info_text(d, "CreationDate");
    summary->mod_date = info_text(d, "ModDate");
}

constexpr float kPointsTo600 = 8.333333f;

/// Annotation flag Hidden (ISO 32000-1, 12.5.3, table 165): the annotation is neither shown nor printed.
constexpr int32_t kAnnotationHidden = 2;

// Whether an annotation shows on the page. The reader draws none, so one that shows refuses the page, as
// vector paint does. Shown is every annotation that is not hidden, except a link or a pop-up without an
// appearance of its own: viewers draw nothing for those, while they make an appearance for the other
// kinds (a square, a highlight) that lack one.
bool annotation_shows(PdfObject* annotation) {
    PdfList* d = rstPDFDictOf(annotation);
    if (d == nullptr) {
        return false; // no annotation dictionary: nothing a viewer could show
    }
    const PdfObject* flags = rstPDFDictGet(d, "F");
    if (flags != nullptr && flags->type == PDF_INTEGER && (flags->integer & kAnnotationHidden) != 0) {
        return false;
    }
    const PdfObject* subtype = rstPDFDictGet(d, "Subtype");
    const bool drawn_only_by_appearance = rstPDFIsName(subtype, "Link") || rstPDFIsName(subtype, "Popup");
    return !drawn_only_by_appearance || rstPDFDictGet(d, "AP") != nullptr;
}

void refuse_shown_annotations(PdfList* annots) {
    const int n = rstPDFListCount(annots);
    for (int i = 0; i < n; ++i) {
        if (annotation_shows(rstPDFArrayGet(annots, i))) {
            rstPDFRaise(PDF_CODE_NOT_SUPPORTED);
        }
    }
}

void read_page(int n, PdfImageList** head) {
    PdfParserState& g = rstPDFState;
    if (g.pages == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    free_list(); // a second page read replaces the first list
    // Operands a page's content left behind lived in that page's region: the next page starts without.
    while (rstPDFOperandCount() > 0) {
        rstPDFStackPop(&g.operands);
    }
    rstPDFPushRegion();
    PdfPageRecord* page = rstPDFFindPage(n);
    if (page == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    // Page set-up.
    if (page->media_box == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    float box[4];
    std::memcpy(box, page->media_box, sizeof box);
    if (page->crop_box != nullptr) {
        const float* c = page->crop_box;
        box[0] = c[0] > box[0] ? c[0] : box[0];
        box[1] = c[1] > box[1] ? c[1] : box[1];
        box[2] = c[2] < box[2] ? c[2] : box[2];
        box[3] = c[3] < box[3] ? c[3] : box[3];
    }
    if (!(box[0] < box[2]) || !(box[1] < box[3]) || !(page->user_unit > 0)) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    if (page->rotate != -1) {
        int r = page->rotate % 360;
        if (r < 0) {
            r += 360;
        }
        if (r % 90 != 0) {
            rstPDFRaise(PDF_CODE_ROTATE);
        }
    }
    // The page's size in points: its box in its own units, each /UserUnit points.
    g.page_width = (box[2] - box[0]) * page->user_unit;
    g.page_height = (box[3] - box[1]) * page->user_unit;
    g.invisible_text = 0;
    g.refuse_page = 0;
    g.marked_depth = 0;
    g.hidden_from = 0;
    g.device_rotation = 0;
    g.resolve_depth = 0;
    rstPDFPageStart(box[0], box[1], page->user_unit);
    // The product is formed in double precision and rounded to the nearest unit: 612 points give 5100 and
    // 38.4 points 320 (cut off, 319: a page a pixel short at 600 dpi).
    const double w600 = std::round(static_cast<double>(g.page_width) * kPointsTo600);
    const double h600 = std::round(static_cast<double>(g.page_height) * kPointsTo600);
    if (!(w600 < 2147483647.0) || !(h600 < 2147483647.0)) {
        rstPDFRaise(PDF_CODE_BAD_VALUE);
    }
    const uint32_t head_words[kPdfImtHeadWords] = {kPdfImtMagic,
                                                   0x00010000u,
                                                   static_cast<uint32_t>(static_cast<int32_t>(w600)),
                                                   static_cast<uint32_t>(static_cast<int32_t>(h600)),
                                                   600u,
                                                   600u,
                                                   1u,
                                                   static_cast<uint32_t>(page->rotate)};
    rstPDFAppendListNode(head_words, kPdfImtHeadWords);
    g.record_count = 0;
    if (page->annots != nullptr) {
        rstPDFGraphicsSave();
        refuse_shown_annotations(page->annots);
    }
    // Page contents.
    if (page->resources == nullptr) {
        rstPDFRaise(PDF_CODE_MISSING);
    }
    if (page->thumb != nullptr) {
        rstPDFThumbnail(page->thumb);
    }
    rstPDFResourcesPush(page->resources);
    rstPDFRunContents(page->contents);
    rstPDFResourcesPop();
    const uint32_t end_words[kPdfImtEndWords] = {kPdfImtEndKind, static_cast<uint32_t>(g.record_count + 1)};
    rstPDFAppendListNode(end_words, kPdfImtEndWords);
    // Regions the interpreter left open, then the page's own.
    while (rstPDFRegionDepth() > 1) {
        rstPDFPopRegion();
    }
    *head = g.list_head;
}

} // namespace

int rstPDFParserBegin() {
    PdfParserState& g = rstPDFState;
    return guarded([&] {
        if (g.pool == nullptr) {
            rstPDFRaise(PDF_CODE_NO_MEMORY); // the pool could not be reserved
        }
        g.root = PdfRegion{-1, -1, nullptr, nullptr, nullptr};
        rstPDFStackCreate(&g.region_stack);
        rstPDFStackPush(&g.region_stack, &g.root);
        g.current = &g.root;
        rstPDFStackCreate(&g.operands);
        g.resources_depth = 0;
        g.tolerant = 0;
        g.begun = 1;
    });
}

int rstPDFDocumentOpen(PdfDocumentSummary* summary) {
    PdfParserState& g = rstPDFState;
    return guarded([&] {
        if (!g.begun || g.file == nullptr || summary == nullptr) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        rstPDFReadDocument();
        fill_summary(summary);
        summary->page_count = g.page_count;
    });
}

int rstPDFPageInvisibleText() {
    return rstPDFState.invisible_text;
}

int rstPDFPageRead(int n, PdfImageList** head) {
    PdfParserState& g = rstPDFState;
    return guarded([&] {
        if (!g.begun || head == nullptr) {
            rstPDFRaise(PDF_CODE_MISSING);
        }
        read_page(n, head);
    });
}

int rstPDFPageReadRecords(int n, PdfImageList** head) {
    PdfParserState& g = rstPDFState;
    g.records_only = 1;
    const int code = rstPDFPageRead(n, head);
    g.records_only = 0;
    return code;
}

int rstPDFParserEnd() {
    PdfParserState& g = rstPDFState;
    const int code = guarded([&] { rstPDFReleaseAll(); });
    free_list();
    g.tolerant = 0;
    g.counting = 0;
    return code;
}
