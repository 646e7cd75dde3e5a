#include "compactpdf/rst/pdf/RstWritePDFConvertLinearManager.h"

#include "compactpdf/rst/framework/OutputStorage.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/pdf/PdfReport_internal.h"
#include "compactpdf/rst/pdf/RstPDFDocumentInfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

// Values packed most significant bit first, each in a given number of bits; arrays end on a byte.
class LinearBitWriter {
public:
    void put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            m_byte = static_cast<uint8_t>((m_byte << 1) | ((value >> i) & 1u));
            if (++m_count == 8) {
                flush_byte();
            }
        }
    }
    void align() {
        if (m_count != 0) {
            m_byte = static_cast<uint8_t>(m_byte << (8 - m_count));
            flush_byte();
        }
    }
    std::string& bytes() { return m_bytes; }

private:
    void flush_byte() {
        m_bytes += static_cast<char>(m_byte);
        m_byte = 0;
        m_count = 0;
    }
    std::string m_bytes;
    uint8_t m_byte = 0;
    int m_count = 0;
};

int linear_bits(uint32_t x) {
    int n = 0;
    while (x != 0) {
        ++n;
        x >>= 1;
    }
    return n;
}

bool linear_is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

bool linear_is_delimiter(char c) {
    return std::strchr("()<>[]{}/%", c) != nullptr;
}

bool linear_is_integer(const std::string& text) {
    return !text.empty() && text.size() < 10 &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The object text[begin, end) ("n g obj ... endobj") with its own number and every "n g R" reference
// replaced by the new numbers; false when the object does not have the expected form or refers to an
// object without a new number. Stream data, after the keyword "stream", is copied unchanged.
bool linear_renumber(const std::string& text, size_t begin, size_t end, const std::vector<int>& renumber,
                     std::string& out) {
    if (begin > end || end > text.size()) {
        return false;
    }
    struct Token {
        size_t begin;
        size_t end;
    };
    std::vector<Token> tokens;
    size_t i = begin;
    size_t body = std::string::npos;
    while (i < end) {
        const char c = text[i];
        if (linear_is_space(c)) {
            ++i;
            continue;
        }
        const size_t start = i;
        if (c == '%') {
            while (i < end && text[i] != '\n' && text[i] != '\r') {
                ++i;
            }
            continue;
        }
        if (c == '(') {
            int depth = 0;
            for (; i < end; ++i) {
                if (text[i] == '\\') {
                    ++i;
                } else if (text[i] == '(') {
                    ++depth;
                } else if (text[i] == ')' && --depth == 0) {
                    break;
                }
            }
            if (i >= end) {
                return false;
            }
            ++i;
        } else if (c == '<' && i + 1 < end && text[i + 1] != '<') {
            while (i < end && text[i] != '>') {
                ++i;
            }
            if (i >= end) {
                return false;
            }
            ++i;
        } else if ((c == '<' || c == '>') && i + 1 < end && text[i + 1] == c) {
            i += 2;
        } else if (c == '/') {
            ++i;
            while (i < end && !linear_is_space(text[i]) && !linear_is_delimiter(text[i])) {
                ++i;
            }
        } else if (linear_is_delimiter(c)) {
            ++i;
        } else {
            while (i < end && !linear_is_space(text[i]) && !linear_is_delimiter(text[i])) {
                ++i;
            }
        }
        tokens.push_back({start, i});
        const std::string word = text.substr(start, i - start);
        if (word == "stream" || word == "endobj") {
            body = i;
            break;
        }
    }
    if (body == std::string::npos || tokens.size() < 4) {
        return false;
    }
    auto word = [&](size_t k) { return text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin); };
    if (!linear_is_integer(word(0)) || !linear_is_integer(word(1)) || word(2) != "obj") {
        return false;
    }
    std::vector<std::pair<size_t, int>> replace; // token index, new number
    auto map_number = [&](const std::string& w) {
        const long old = std::strtol(w.c_str(), nullptr, 10);
        return old > 0 && static_cast<size_t>(old) < renumber.size() ? renumber[static_cast<size_t>(old)] : 0;
    };
    const int self = map_number(word(0));
    if (self == 0) {
        return false;
    }
    replace.emplace_back(0, self);
    for (size_t k = 5; k < tokens.size(); ++k) {
        if (word(k) == "R" && linear_is_integer(word(k - 1)) && linear_is_integer(word(k - 2))) {
            const int number = map_number(word(k - 2));
            if (number == 0) {
                return false;
            }
            replace.emplace_back(k - 2, number);
        }
    }
    size_t copied = begin;
    for (const auto& [k, number] : replace) {
        out.append(text, copied, tokens[k].begin - copied);
        out += std::to_string(number);
        copied = tokens[k].end;
    }
    out.append(text, copied, end - copied);
    return true;
}

} // namespace

namespace {

int linear_digits(int32_t v) {
    int n = 0;
    for (; v > 0; v /= 10) {
        ++n;
    }
    return n;
}

/// The entries of one group (first pass) with their new numbers (renumbered, same positions), sorted by
/// old number, the first entry of a number first.
std::vector<std::pair<int32_t, int32_t>>
linear_group_table(const std::vector<const RstLinearObjectEntry*>& first,
                   const std::vector<RstLinearObjectEntry*>& renumbered) {
    std::vector<std::pair<int32_t, int32_t>> table;
    table.reserve(first.size());
    for (size_t k = 0; k < first.size(); ++k) {
        table.emplace_back(first[k]->number, renumbered[k]->number);
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return table;
}

/// The new number of old in a group's table, or 0.
int32_t linear_lookup(const std::vector<std::pair<int32_t, int32_t>>& table, int32_t old) {
    const auto at = std::lower_bound(table.begin(), table.end(), old,
                                     [](const auto& entry, int32_t number) { return entry.first < number; });
    return at != table.end() && at->first == old ? at->second : 0;
}

/// The new numbers of the thumbnails' entries by old number (0: none; the first entry of a number wins).
std::vector<int32_t> linear_thumbnail_table(const std::vector<RstLinearThumbnailRecord>& thumbnails) {
    int32_t largest = 0;
    for (const RstLinearThumbnailRecord& t : thumbnails) {
        for (const RstLinearObjectEntry& e : t.first_pass) {
            largest = std::max(largest, e.number);
        }
    }
    std::vector<int32_t> table(static_cast<size_t>(largest) + 1, 0);
    for (const RstLinearThumbnailRecord& t : thumbnails) {
        for (size_t k = 0; k < t.first_pass.size() && k < t.second_pass.size(); ++k) {
            const int32_t old = t.first_pass[k].number;
            if (old > 0 && table[static_cast<size_t>(old)] == 0) {
                table[static_cast<size_t>(old)] = t.second_pass[k].number;
            }
        }
    }
    return table;
}

/// Renumbers the references of the entries and predicts their lengths (see plan): a reference to the
/// page tree, to an entry of the same group or to a thumbnail's entry takes its new number.
void linear_plan_entries(const std::vector<const RstLinearObjectEntry*>& first,
                         const std::vector<RstLinearObjectEntry*>& renumbered, int pages_old, int pages_new,
                         const std::vector<int32_t>& thumbnailTable) {
    const std::vector<std::pair<int32_t, int32_t>> group = linear_group_table(first, renumbered);
    for (size_t k = 0; k < first.size(); ++k) {
        const RstLinearObjectEntry& old = *first[k];
        RstLinearObjectEntry& e = *renumbered[k];
        e.references.clear();
        e.length = old.length + linear_digits(e.number) - linear_digits(old.number);
        for (int32_t r : old.references) {
            int32_t now = r == pages_old ? pages_new : linear_lookup(group, r);
            if (now == 0 && r > 0 && static_cast<size_t>(r) < thumbnailTable.size()) {
                now = thumbnailTable[static_cast<size_t>(r)];
            }
            if (now == 0) {
                now = r;
            }
            e.references.push_back(now);
            e.length += linear_digits(now) - linear_digits(r);
        }
    }
}

} // namespace

void RstWritePDFConvertLinearManager::plan(std::vector<RstLinearPageRecord>& pages,
                                           std::vector<RstLinearThumbnailRecord>& thumbnails,
                                           int pages_number) {
    if (pages.empty()) {
        return;
    }
    // Second groups as copies of the first; numbers in file order of the final layout.
    int32_t next = 1;
    auto number_lists = [&](RstLinearObjectLists& lists) {
        for (auto* list : {&lists.page_objects, &lists.images, &lists.masked_images, &lists.stencils}) {
            for (RstLinearObjectEntry& e : *list) {
                e.number = next++;
            }
        }
    };
    for (RstLinearPageRecord& page : pages) {
        page.second_pass = page.first_pass;
    }
    for (RstLinearThumbnailRecord& t : thumbnails) {
        t.second_pass = t.first_pass;
    }
    for (size_t p = 1; p < pages.size(); ++p) {
        number_lists(pages[p].second_pass);
    }
    for (RstLinearThumbnailRecord& t : thumbnails) {
        for (RstLinearObjectEntry& e : t.second_pass) {
            e.number = next++;
        }
    }
    const int32_t pages_new = next + 1; // after the information dictionary
    next += 4;                          // information, page tree, linearisation dictionary, catalog
    number_lists(pages[0].second_pass);
    // References and predicted lengths.
    const std::vector<int32_t> thumbnailTable = linear_thumbnail_table(thumbnails);
    for (RstLinearPageRecord& page : pages) {
        const std::vector<const RstLinearObjectEntry*> first = std::as_const(page.first_pass).all();
        std::vector<RstLinearObjectEntry*> renumbered = page.second_pass.all();
        linear_plan_entries(first, renumbered, pages_number, pages_new, thumbnailTable);
        page.length = 0;
        for (const RstLinearObjectEntry* e : renumbered) {
            page.length += e->length;
        }
        page.object_count = static_cast<int32_t>(renumbered.size());
    }
    for (RstLinearThumbnailRecord& t : thumbnails) {
        std::vector<const RstLinearObjectEntry*> first;
        std::vector<RstLinearObjectEntry*> renumbered;
        for (size_t k = 0; k < t.first_pass.size(); ++k) {
            first.push_back(&t.first_pass[k]);
            renumbered.push_back(&t.second_pass[k]);
        }
        linear_plan_entries(first, renumbered, pages_number, pages_new, thumbnailTable);
        t.length = 0;
        for (const RstLinearObjectEntry* e : renumbered) {
            t.length += e->length;
        }
    }
}

std::vector<int>
RstWritePDFConvertLinearManager::renumbering(const std::vector<RstLinearPageRecord>& pages,
                                             const std::vector<RstLinearThumbnailRecord>& thumbnails,
                                             int pages_number) {
    std::vector<std::pair<int32_t, int32_t>> pairs; // old, new
    for (const RstLinearPageRecord& page : pages) {
        const std::vector<const RstLinearObjectEntry*> first = page.first_pass.all();
        const std::vector<const RstLinearObjectEntry*> second = page.second_pass.all();
        for (size_t k = 0; k < first.size() && k < second.size(); ++k) {
            pairs.emplace_back(first[k]->number, second[k]->number);
        }
    }
    for (const RstLinearThumbnailRecord& t : thumbnails) {
        for (size_t k = 0; k < t.first_pass.size() && k < t.second_pass.size(); ++k) {
            pairs.emplace_back(t.first_pass[k].number, t.second_pass[k].number);
        }
    }
    if (!pages.empty() && !pages[0].second_pass.page_objects.empty() &&
        !pages[0].second_pass.page_objects[0].references.empty()) {
        pairs.emplace_back(pages_number, pages[0].second_pass.page_objects[0].references[0]);
    }
    int32_t largest = 0;
    for (const auto& [old, now] : pairs) {
        largest = std::max(largest, old);
    }
    std::vector<int> out(static_cast<size_t>(largest) + 1, 0);
    for (const auto& [old, now] : pairs) {
        if (old > 0) {
            out[static_cast<size_t>(old)] = now;
        }
    }
    return out;
}

bool RstWritePDFConvertLinearManager::renumber_object(const char* text, size_t size,
                                                      const std::vector<int>& renumber, std::string& out) {
    if (text == nullptr) {
        return false;
    }
    const std::string object(text, size);
    std::string result;
    if (!linear_renumber(object, 0, object.size(), renumber, result)) {
        return false;
    }
    out.swap(result);
    return true;
}

namespace {

// The first pass's page tree: what the first page object refers to first.
int linear_old_page_tree(const std::vector<RstLinearPageRecord>& pages) {
    if (pages.empty() || pages[0].first_pass.page_objects.empty() ||
        pages[0].first_pass.page_objects[0].references.empty()) {
        return 0;
    }
    return pages[0].first_pass.page_objects[0].references[0];
}

bool linear_copy(const std::string& source, const std::vector<int32_t>& offsets,
                 const RstLinearObjectEntry& old, const RstLinearObjectEntry& planned,
                 const std::vector<int>& renumber, std::string& out) {
    if (old.number <= 0 || static_cast<size_t>(old.number) >= offsets.size() || old.length <= 0) {
        return false;
    }
    const int32_t at = offsets[static_cast<size_t>(old.number)];
    if (at < 0 || static_cast<size_t>(at) + static_cast<size_t>(old.length) > source.size()) {
        return false;
    }
    return RstWritePDFConvertLinearManager::renumber_object(source.data() + at,
                                                            static_cast<size_t>(old.length), renumber, out) &&
           static_cast<int32_t>(out.size()) == planned.length;
}

} // namespace

bool RstWritePDFConvertLinearManager::copies_match_plan(const std::string& source,
                                                        const std::vector<int32_t>& offsets,
                                                        std::vector<RstLinearPageRecord> pages,
                                                        std::vector<RstLinearThumbnailRecord> thumbnails) {
    const int oldTree = linear_old_page_tree(pages);
    if (oldTree == 0) {
        return false;
    }
    plan(pages, thumbnails, oldTree);
    const std::vector<int> renumber = renumbering(pages, thumbnails, oldTree);
    std::string scratch;
    for (const RstLinearPageRecord& page : pages) {
        const std::vector<const RstLinearObjectEntry*> first = page.first_pass.all();
        const std::vector<const RstLinearObjectEntry*> second = page.second_pass.all();
        for (size_t k = 0; k < first.size(); ++k) {
            if (!linear_copy(source, offsets, *first[k], *second[k], renumber, scratch)) {
                return false;
            }
        }
    }
    for (const RstLinearThumbnailRecord& t : thumbnails) {
        for (size_t k = 0; k < t.first_pass.size(); ++k) {
            if (!linear_copy(source, offsets, t.first_pass[k], t.second_pass[k], renumber, scratch)) {
                return false;
            }
        }
    }
    return true;
}

RstWritePDFConvertLinearManager::RstWritePDFConvertLinearManager(
    OutputStorage* storage, const std::vector<RstLinearPageRecord>& pages,
    const std::vector<RstLinearThumbnailRecord>& thumbnails, int32_t longest_run,
    const RstPDFDocumentInfo& infoIn)
    : RstWritePDFManager(storage, infoIn), m_sourcePages(&pages), m_sourceThumbnails(&thumbnails),
      m_longestRun(longest_run) {}

RstWritePDFConvertLinearManager*
RstWritePDFConvertLinearManager::create(OutputStorage* storage, const std::vector<RstLinearPageRecord>& pages,
                                        const std::vector<RstLinearThumbnailRecord>& thumbnails,
                                        int32_t longest_run_without_thumbnail,
                                        const RstPDFDocumentInfo* infoIn) {
    if (storage == nullptr || storage->bad()) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFConvertLinearManager::create()");
        return nullptr;
    }
    if (pages.empty()) {
        pdf_writer::report(INVALID_DATA, "RstWritePDFConvertLinearManager::create()");
        return nullptr;
    }
    const RstPDFDocumentInfo defaults;
    std::unique_ptr<RstWritePDFConvertLinearManager> manager(
        new (std::nothrow)
            RstWritePDFConvertLinearManager(storage, pages, thumbnails, longest_run_without_thumbnail,
                                            infoIn != nullptr ? *infoIn : defaults));
    if (!manager) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFConvertLinearManager::create()");
        return nullptr;
    }
    if (!manager->initialize()) {
        return nullptr;
    }
    return manager.release();
}

RstWritePDFConvertLinearManager::~RstWritePDFConvertLinearManager() {
    // The base's destructor would finish as an ordinary document.
    state = STATE_FINISHED;
}

void RstWritePDFConvertLinearManager::destroy() {
    std::unique_ptr<RstWritePDFConvertLinearManager> self(this);
    finish();
}

void RstWritePDFConvertLinearManager::add_linear_xref_entry(int number, int offset, int generation) {
    (m_firstPage ? m_firstTable : xref).add(offset, number, generation, 'n');
}

void RstWritePDFConvertLinearManager::write_text(const std::string& bytes) {
    const auto n = static_cast<int32_t>(bytes.size());
    if (storage()->write(bytes.data(), n) != n) {
        write_failure();
    }
}

void RstWritePDFConvertLinearManager::patch_position(int32_t position, bool binary, int32_t bias) {
    OutputStorage& out = *storage();
    const int32_t now = out.tell();
    out.seek(position);
    if (binary) {
        const auto v = static_cast<uint32_t>(now - bias);
        const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                               static_cast<char>(v >> 8), static_cast<char>(v)};
        if (out.write(bytes, 4) != 4) {
            write_failure();
        }
    } else {
        write_storage(std::to_string(now).c_str(), false);
    }
    out.seek(now);
}

bool RstWritePDFConvertLinearManager::initialize() {
    // The plan.
    try {
        m_pages = *m_sourcePages;
        m_thumbnails = *m_sourceThumbnails;
    } catch (const std::bad_alloc&) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFConvertLinearManager::initialize()");
        return false;
    }
    const int oldTree = linear_old_page_tree(m_pages);
    plan(m_pages, m_thumbnails, oldTree);
    m_renumber = renumbering(m_pages, m_thumbnails, oldTree);
    int32_t n = 0;
    for (const RstLinearPageRecord& page : m_pages) {
        n += page.object_count;
    }
    for (const RstLinearThumbnailRecord& t : m_thumbnails) {
        n += static_cast<int32_t>(t.second_pass.size());
    }
    const int32_t m = m_pages[0].object_count;
    const int32_t c = n - m + 5;
    info_number = c - 4;
    pages_number = c - 3;
    m_linearNumber = c - 2;
    catalog_number = c - 1;
    m_hintNumber = n + 5;
    m_hintLengthNumber = n + 6;
    last_number = n + 6;
    if (!make_object_writer()) {
        pdf_writer::report(NOT_ENOUGH_MEMORY, "RstWritePDFConvertLinearManager::initialize()");
        return false;
    }
    OutputStorage& out = *storage();
    char text[256];
    write_header();
    xref.add(0, 0, 65535, 'f');
    m_firstPage = true;

    // Linearisation dictionary.
    m_linearOffset = out.tell();
    add_linear_xref_entry(m_linearNumber, m_linearOffset, 0);
    std::snprintf(
        text, sizeof text, "%d 0 obj\n<<\n/Linearized 1\n/O %d\n/H [ ", m_linearNumber,
        m_pages[0].second_pass.page_objects.empty() ? 0 : m_pages[0].second_pass.page_objects[0].number);
    write_storage(text, false);
    m_hPosition = out.tell();
    write_text(std::string(33, ' ') + "]\n/L ");
    m_lPosition = out.tell();
    write_text(std::string(32, ' ') + "\n/E ");
    m_ePosition = out.tell();
    write_text(std::string(32, ' ') + "\n");
    std::snprintf(text, sizeof text, "/N %d\n/T ", static_cast<int>(m_pages.size()));
    write_storage(text, false);
    m_tPosition = out.tell();
    write_text(std::string(32, ' ') + "\n>>\nendobj\n");

    // First-page cross-reference section, its lines filled by finish(), and trailer.
    m_firstXrefPosition = out.tell();
    std::snprintf(text, sizeof text, "xref\n%d %d\n", c - 2, m + 4);
    write_storage(text, false);
    m_firstEntriesPosition = out.tell();
    for (int32_t k = 0; k < m + 4; ++k) {
        write_text(std::string(19, ' ') + "\n");
    }
    std::snprintf(text, sizeof text, "trailer\n<<\n/Size %d /Root %d 0 R /Info %d 0 R /Prev ", n + 7, c - 1,
                  c - 4);
    write_storage(text, false);
    m_prevPosition = out.tell();
    write_text(std::string(32, ' ') + ">>\nstartxref 0\n%%EOF\n");

    // Catalog.
    add_linear_xref_entry(catalog_number, out.tell(), 0);
    write_catalog_object(!m_thumbnails.empty());

    // Primary hint stream and its length object.
    int32_t sharedOffset = 0;
    int32_t thumbnailOffset = 0;
    int32_t item2 = 0;
    int32_t thumbnailItem2 = 0;
    int32_t thumbnailItem10 = 0;
    const std::string data =
        hint_data(&sharedOffset, &thumbnailOffset, &item2, &thumbnailItem2, &thumbnailItem10);
    m_hintOffset = out.tell();
    if (m_thumbnails.empty()) {
        std::snprintf(text, sizeof text, "%d 0 obj\n<</S %d /Length %d 0 R>>\nstream\n", m_hintNumber,
                      sharedOffset, m_hintLengthNumber);
    } else {
        std::snprintf(text, sizeof text, "%d 0 obj\n<</S %d /T %d /Length %d 0 R>>\nstream\n", m_hintNumber,
                      sharedOffset, thumbnailOffset, m_hintLengthNumber);
    }
    write_storage(text, false);
    const int32_t dataPosition = out.tell();
    write_text(data);
    m_pageItem2Position = dataPosition + item2;
    m_thumbnailItem2Position = dataPosition + thumbnailItem2;
    m_thumbnailItem10Position = dataPosition + thumbnailItem10;
    write_text("\nendstream\nendobj\n");
    m_hintLengthOffset = out.tell();
    std::snprintf(text, sizeof text, "%d 0 obj\n%d\nendobj\n", m_hintLengthNumber,
                  static_cast<int>(data.size()));
    write_storage(text, false);
    m_hintLength = out.tell() - m_hintOffset;

    // The hint stream's place and length, and the first page's place as the hint tables count it (leaving
    // the hint stream out): the offset of the hint stream itself.
    const int32_t end = out.tell();
    out.seek(m_hPosition);
    std::snprintf(text, sizeof text, "%d %d", m_hintOffset, m_hintLength);
    write_storage(text, false);
    out.seek(end);
    patch_position(m_pageItem2Position, true, end - m_hintOffset);
    // A head with a short write in it is no head, even where the report returned.
    return !write_failed();
}

std::string RstWritePDFConvertLinearManager::hint_data(int32_t* shared_offset, int32_t* thumbnail_offset,
                                                       int32_t* item2, int32_t* thumbnail_item2,
                                                       int32_t* thumbnail_item10) const {
    LinearBitWriter bits;
    auto least_bits = [](const std::vector<int64_t>& values, uint32_t& least, int& width) {
        least = 0;
        width = 0;
        if (values.empty()) {
            return;
        }
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        least = static_cast<uint32_t>(*lo);
        width = linear_bits(static_cast<uint32_t>(*hi - *lo));
    };
    auto array = [&](const std::vector<int64_t>& values, uint32_t least, int width) {
        for (int64_t v : values) {
            bits.put(static_cast<uint32_t>(v - least), width);
        }
        bits.align();
    };
    // Page offset hint table: every page with its own object count; the content stream follows the page
    // object, so its offset in the page is the page object's length.
    std::vector<int64_t> objects;
    std::vector<int64_t> lengths;
    std::vector<int64_t> contentOffsets;
    std::vector<int64_t> contentLengths;
    for (const RstLinearPageRecord& page : m_pages) {
        const auto& list = page.second_pass.page_objects;
        objects.push_back(page.object_count);
        lengths.push_back(page.length);
        contentOffsets.push_back(list.empty() ? 0 : list[0].length);
        contentLengths.push_back(list.size() < 2 ? 0 : list[1].length);
    }
    uint32_t leastObjects, leastLength, leastOffset, leastContent;
    int objectsBits, lengthBits, offsetBits, contentBits;
    least_bits(objects, leastObjects, objectsBits);
    least_bits(lengths, leastLength, lengthBits);
    least_bits(contentOffsets, leastOffset, offsetBits);
    least_bits(contentLengths, leastContent, contentBits);
    bits.put(leastObjects, 32);
    *item2 = static_cast<int32_t>(bits.bytes().size());
    bits.put(0, 32); // the first page's location, patched
    bits.put(static_cast<uint32_t>(objectsBits), 16);
    bits.put(leastLength, 32);
    bits.put(static_cast<uint32_t>(lengthBits), 16);
    bits.put(leastOffset, 32);
    bits.put(static_cast<uint32_t>(offsetBits), 16);
    bits.put(leastContent, 32);
    bits.put(static_cast<uint32_t>(contentBits), 16);
    bits.put(0, 16); // no shared object references
    bits.put(0, 16);
    bits.put(0, 16);
    bits.put(8, 16);
    array(objects, leastObjects, objectsBits);
    array(lengths, leastLength, lengthBits);
    array(contentOffsets, leastOffset, offsetBits);
    array(contentLengths, leastContent, contentBits);

    // Shared object hint table: the first page's objects, each a group of one; no other page shares.
    *shared_offset = static_cast<int32_t>(bits.bytes().size());
    std::vector<int64_t> groups;
    for (const RstLinearObjectEntry* e : m_pages[0].second_pass.all()) {
        groups.push_back(e->length);
    }
    uint32_t leastGroup;
    int groupBits;
    least_bits(groups, leastGroup, groupBits);
    bits.put(0, 32);
    bits.put(static_cast<uint32_t>(m_linearOffset), 32);
    bits.put(static_cast<uint32_t>(groups.size()), 32);
    bits.put(static_cast<uint32_t>(groups.size()), 32);
    bits.put(0, 16);
    bits.put(leastGroup, 32);
    bits.put(static_cast<uint32_t>(groupBits), 16);
    array(groups, leastGroup, groupBits);
    for (size_t k = 0; k < groups.size(); ++k) {
        bits.put(0, 1); // no signature
    }
    bits.align();

    // Thumbnail hint table: per thumbnail the pages without one before its page, its objects, its length.
    *thumbnail_offset = static_cast<int32_t>(bits.bytes().size());
    *thumbnail_item2 = 0;
    *thumbnail_item10 = 0;
    if (!m_thumbnails.empty()) {
        std::vector<int64_t> before;
        int64_t run = 0;
        for (const RstLinearPageRecord& page : m_pages) {
            if (page.second_pass.has_thumbnail) {
                before.push_back(run);
                run = 0;
            } else {
                ++run;
            }
        }
        before.resize(m_thumbnails.size(), 0);
        std::vector<int64_t> counts;
        std::vector<int64_t> sizes;
        for (const RstLinearThumbnailRecord& t : m_thumbnails) {
            counts.push_back(static_cast<int64_t>(t.second_pass.size()));
            sizes.push_back(t.length);
        }
        uint32_t leastCount, leastSize;
        int countBits, sizeBits;
        least_bits(counts, leastCount, countBits);
        least_bits(sizes, leastSize, sizeBits);
        const int runBits = linear_bits(static_cast<uint32_t>(std::max(m_longestRun, 0)));
        const auto& lastThumbnail = m_thumbnails.back().second_pass;
        bits.put(static_cast<uint32_t>(
                     m_thumbnails[0].second_pass.empty() ? 0 : m_thumbnails[0].second_pass[0].number),
                 32);
        *thumbnail_item2 = static_cast<int32_t>(bits.bytes().size());
        bits.put(0, 32); // the first thumbnail's location, patched
        bits.put(static_cast<uint32_t>(m_thumbnails.size()), 32);
        bits.put(static_cast<uint32_t>(runBits), 16);
        bits.put(leastSize, 32);
        bits.put(static_cast<uint32_t>(sizeBits), 16);
        bits.put(leastCount, 32);
        bits.put(static_cast<uint32_t>(countBits), 16);
        bits.put(static_cast<uint32_t>(lastThumbnail.empty() ? 0 : lastThumbnail.back().number + 1), 32);
        *thumbnail_item10 = static_cast<int32_t>(bits.bytes().size());
        bits.put(0, 32); // the location of the thumbnails' shared objects, patched
        bits.put(0, 32);
        bits.put(0, 32);
        array(before, 0, runBits);
        array(counts, leastCount, countBits);
        array(sizes, leastSize, sizeBits);
    }
    return bits.bytes();
}

void RstWritePDFConvertLinearManager::before_object(int number) {
    // The first page ends where the first object of the other pages begins.
    if (number == 1) {
        patch_position(m_ePosition, false, 0);
    }
}

void RstWritePDFConvertLinearManager::begin_planned_page() {
    const RstLinearObjectLists& lists = m_pages[static_cast<size_t>(m_pageIndex)].second_pass;
    m_firstPage = m_pageIndex == 0;
    if (lists.has_thumbnail) {
        ++m_thumbnailIndex;
    }
    if (!lists.page_objects.empty()) {
        kids.add(lists.page_objects[0].number, 0);
    }
    state = STATE_PAGE_BEGUN;
}

bool RstWritePDFConvertLinearManager::copy_object(const std::string& source,
                                                  const std::vector<int32_t>& offsets,
                                                  const RstLinearObjectEntry& old,
                                                  const RstLinearObjectEntry& planned) {
    std::string bytes;
    if (!linear_copy(source, offsets, old, planned, m_renumber, bytes)) {
        return false;
    }
    before_object(planned.number);
    add_linear_xref_entry(planned.number, storage()->tell(), 0);
    write_text(bytes);
    return true;
}

bool RstWritePDFConvertLinearManager::copy_page(const std::string& source,
                                                const std::vector<int32_t>& offsets) {
    if (m_pageIndex + 1 >= static_cast<int32_t>(m_pages.size())) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFConvertLinearManager::write_page_object()");
        return false;
    }
    ++m_pageIndex;
    begin_planned_page();
    const RstLinearPageRecord& page = m_pages[static_cast<size_t>(m_pageIndex)];
    const std::vector<const RstLinearObjectEntry*> first = page.first_pass.all();
    const std::vector<const RstLinearObjectEntry*> second = page.second_pass.all();
    for (size_t k = 0; k < first.size(); ++k) {
        if (!copy_object(source, offsets, *first[k], *second[k])) {
            pdf_writer::report(INVALID_DATA, "RstWritePDFConvertLinearManager::copy_page()");
            return false;
        }
    }
    state = STATE_PAGE_DONE;
    return true;
}

bool RstWritePDFConvertLinearManager::copy_thumbnail(const std::string& source,
                                                     const std::vector<int32_t>& offsets) {
    if (m_thumbnailsWritten >= static_cast<int32_t>(m_thumbnails.size())) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFConvertLinearManager::copy_thumbnail()");
        return false;
    }
    state = STATE_THUMBNAIL;
    m_firstPage = false;
    if (m_thumbnailsWritten == 0) {
        patch_position(m_thumbnailItem2Position, true, m_hintLength);
    }
    const RstLinearThumbnailRecord& t = m_thumbnails[static_cast<size_t>(m_thumbnailsWritten)];
    for (size_t k = 0; k < t.first_pass.size(); ++k) {
        if (!copy_object(source, offsets, t.first_pass[k], t.second_pass[k])) {
            pdf_writer::report(INVALID_DATA, "RstWritePDFConvertLinearManager::copy_page()");
            return false;
        }
    }
    ++m_thumbnailsWritten;
    state = STATE_PAGE_DONE;
    return true;
}

void RstWritePDFConvertLinearManager::finish() {
    if (state != STATE_PAGE_DONE) {
        state = STATE_FINISHED;
        return;
    }
    state = STATE_FINISHED;
    OutputStorage& out = *storage();
    // The first-page section's entries over its blank lines.
    m_firstPage = true;
    add_linear_xref_entry(m_hintNumber, m_hintOffset, 0);
    add_linear_xref_entry(m_hintLengthNumber, m_hintLengthOffset, 0);
    const int32_t end = out.tell();
    out.seek(m_firstEntriesPosition);
    m_firstTable.output(out);
    out.seek(end);
    if (!m_thumbnails.empty()) {
        patch_position(m_thumbnailItem10Position, true, m_hintLength);
    }
    m_firstPage = false;
    before_object(info_number);
    add_linear_xref_entry(info_number, out.tell(), 0);
    write_info_object();
    before_object(pages_number);
    add_linear_xref_entry(pages_number, out.tell(), 0);
    write_page_tree();
    patch_position(m_prevPosition, false, 0);
    write_xref();
    char text[128];
    std::snprintf(text, sizeof text, "trailer\n<<\n/Size %d\n>>", xref.size());
    write_storage(text, true);
    write_startxref();
    patch_position(m_lPosition, false, 0);
}

void RstWritePDFConvertLinearManager::write_xref() {
    xref_position = storage()->tell();
    char text[48];
    std::snprintf(text, sizeof text, "xref\n0 %d", xref.size());
    write_storage(text, false);
    patch_position(m_tPosition, false, 0);
    write_storage(nullptr, true);
    xref.output(*storage());
}

void RstWritePDFConvertLinearManager::write_startxref() {
    char text[64];
    std::snprintf(text, sizeof text, "startxref %d\n%%%%EOF", m_firstXrefPosition);
    write_storage(text, true);
}

void RstWritePDFConvertLinearManager::add_xref_entry(int number, int offset, int generation) {
    add_linear_xref_entry(number, offset, generation);
}

void RstWritePDFConvertLinearManager::write_page_object(const RstHeader& page, RstRead* /*thumbnail*/,
                                                        int resolution, unsigned rotation) {
    if (m_pageIndex + 1 >= static_cast<int32_t>(m_pages.size())) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFConvertLinearManager::write_page_object()");
        return;
    }
    ++m_pageIndex;
    begin_planned_page();
    const RstLinearObjectLists& lists = m_pages[static_cast<size_t>(m_pageIndex)].second_pass;
    RstPDFObject& writer = object_writer();
    writer.resolution = resolution;
    auto number_at = [](const std::vector<RstLinearObjectEntry>& list, size_t k) {
        return k < list.size() ? list[k].number : 0;
    };
    writer.page = number_at(lists.page_objects, 0);
    writer.contents = number_at(lists.page_objects, 1);
    writer.contents_length = number_at(lists.page_objects, 2);
    writer.resources = number_at(lists.page_objects, 3);
    writer.palette = page.colormap ? number_at(lists.page_objects, 4) : 0;
    if (lists.has_thumbnail && m_thumbnailIndex < static_cast<int32_t>(m_thumbnails.size())) {
        const auto& t = m_thumbnails[static_cast<size_t>(m_thumbnailIndex)].second_pass;
        writer.thumbnail = number_at(t, 0);
        writer.thumbnail_length = number_at(t, 1);
    }
    const auto& first = !lists.images.empty()          ? lists.images
                        : !lists.masked_images.empty() ? lists.masked_images
                                                       : lists.stencils;
    writer.image = number_at(first, 0);
    writer.image_length = number_at(first, 1);
    before_object(writer.page);
    int number = 0;
    int offset = 0;
    writer.write_page_object(pages_number, page.width, page.height, rotation, &number, &offset);
    add_linear_xref_entry(number, offset, 0);
    state = STATE_PAGE_BEGUN;
}

bool RstWritePDFConvertLinearManager::write_canvas_contents(const RstHeader& page, RstMRCCanvas& canvas) {
    if (m_pageIndex < 0) {
        return false;
    }
    const RstLinearObjectLists& lists = m_pages[static_cast<size_t>(m_pageIndex)].second_pass;
    RstPDFObject& writer = object_writer();
    // The numbers the writer would hand out are replaced by the planned ones below.
    int next = last_number + 1;
    int number = 0;
    int offset = 0;
    before_object(writer.contents);
    if (!writer.write_contents_object(canvas, &next, &number, &offset)) {
        return false;
    }
    add_linear_xref_entry(number, offset, 0);
    if (writer.write_contents_length(&number, &offset)) {
        add_linear_xref_entry(number, offset, 0);
    }
    if (lists.page_objects.size() > 3) {
        writer.xobject_numbers = lists.page_objects[3].references;
    }
    writer.write_canvas_resources(page, &number, &offset);
    add_linear_xref_entry(number, offset, 0);
    auto numbers = [](const std::vector<RstLinearObjectEntry>& list) {
        std::vector<int> out;
        for (const RstLinearObjectEntry& e : list) {
            out.push_back(e.number);
        }
        return out;
    };
    writer.set_object_numbers(numbers(lists.images), numbers(lists.masked_images), numbers(lists.stencils));
    if (canvas.objects.empty()) {
        // The page's reserved image pair, written as two empty objects as in the first pass.
        for (int reserved : {writer.image, writer.image_length}) {
            writer.begin_object(reserved, &offset);
            write_storage("null", true);
            write_storage("endobj", true);
            add_linear_xref_entry(reserved, offset, 0);
        }
    }
    return true;
}

bool RstWritePDFConvertLinearManager::add_thumbnail(RstRead* reader) {
    if (m_thumbnailsWritten >= static_cast<int32_t>(m_thumbnails.size())) {
        pdf_writer::report(INVALID_PARAM, "RstWritePDFConvertLinearManager::add_thumbnail()");
        return false;
    }
    state = STATE_THUMBNAIL;
    m_firstPage = false;
    if (m_thumbnailsWritten == 0) {
        patch_position(m_thumbnailItem2Position, true, m_hintLength);
    }
    const auto& t = m_thumbnails[static_cast<size_t>(m_thumbnailsWritten)].second_pass;
    RstPDFObject& writer = object_writer();
    writer.thumbnail = t.empty() ? 0 : t[0].number;
    writer.thumbnail_length = t.size() < 2 ? 0 : t[1].number;
    before_object(writer.thumbnail);
    int number = 0;
    int offset = 0;
    writer.write_thumbnail_object(reader, &number, &offset);
    add_linear_xref_entry(number, offset, 0);
    if (writer.write_thumbnail_length(&number, &offset)) {
        add_linear_xref_entry(number, offset, 0);
    }
    ++m_thumbnailsWritten;
    state = STATE_PAGE_DONE;
    return true;
}
