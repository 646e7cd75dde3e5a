#include "compactpdf/rst/pdf/RstWritePDFConvertLinearManager.h"

#include "compactpdf/rst/framework/OutputStorage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

struct LinearObject {
    int number = 0; // new number
    std::string bytes;
};

std::string linear_xref_line(int64_t offset) {
    char line[24];
    std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(offset));
    return line;
}

} // namespace

bool RstWritePDFConvertLinearManager::build(const RstLinearSource& source, std::string& out) {
    const std::string& text = source.bytes;
    const int count = static_cast<int>(source.offsets.size());
    if (source.pages.empty() || source.pages.size() != source.contents.size() || count < 2) {
        return false;
    }
    // Object spans: each object runs to the next one in file order, the last to the cross-reference table.
    std::vector<std::pair<int64_t, int>> order;
    for (int n = 1; n < count; ++n) {
        if (source.offsets[static_cast<size_t>(n)] >= 0) {
            order.emplace_back(source.offsets[static_cast<size_t>(n)], n);
        }
    }
    std::sort(order.begin(), order.end());
    if (order.empty() || source.xref_position > static_cast<int64_t>(text.size()) ||
        order.back().first >= source.xref_position) {
        return false;
    }
    std::vector<int64_t> ends(static_cast<size_t>(count), -1);
    for (size_t k = 0; k < order.size(); ++k) {
        ends[static_cast<size_t>(order[k].second)] =
            k + 1 < order.size() ? order[k + 1].first : source.xref_position;
    }

    // The number plan: the main section holds pages 2 onwards, thumbnails, information and page tree;
    // the first-page section the linearisation dictionary, catalog, hint stream and page 1.
    std::vector<int> main_old;
    for (size_t p = 1; p < source.pages.size(); ++p) {
        main_old.insert(main_old.end(), source.pages[p].begin(), source.pages[p].end());
    }
    main_old.insert(main_old.end(), source.thumbnails.begin(), source.thumbnails.end());
    main_old.push_back(source.info_number);
    main_old.push_back(source.pages_number);
    const std::vector<int>& first_old = source.pages[0];
    std::vector<int> renumber(static_cast<size_t>(count), 0);
    int next = 1;
    auto assign = [&](int old) {
        if (old <= 0 || old >= count || renumber[static_cast<size_t>(old)] != 0 ||
            ends[static_cast<size_t>(old)] < 0) {
            return false;
        }
        renumber[static_cast<size_t>(old)] = next++;
        return true;
    };
    for (int old : main_old) {
        if (!assign(old)) {
            return false;
        }
    }
    const int main_count = next; // entries 0 .. main_count - 1
    const int lin_number = next++;
    if (!assign(source.catalog_number)) {
        return false;
    }
    for (int old : first_old) {
        if (!assign(old)) {
            return false;
        }
    }
    const int hint_number = next++;
    const int hint_length_number = next++;
    const int size = next;
    // Every object of the source must have its place, or something would be lost.
    for (const auto& [offset, old] : order) {
        if (renumber[static_cast<size_t>(old)] == 0) {
            return false;
        }
    }

    auto copy = [&](int old, LinearObject& object) {
        object.number = renumber[static_cast<size_t>(old)];
        return linear_renumber(text, static_cast<size_t>(source.offsets[static_cast<size_t>(old)]),
                               static_cast<size_t>(ends[static_cast<size_t>(old)]), renumber, object.bytes);
    };
    LinearObject catalog;
    if (!copy(source.catalog_number, catalog)) {
        return false;
    }
    std::vector<std::vector<LinearObject>> pages(source.pages.size());
    for (size_t p = 0; p < source.pages.size(); ++p) {
        for (int old : source.pages[p]) {
            pages[p].emplace_back();
            if (!copy(old, pages[p].back())) {
                return false;
            }
        }
    }
    std::vector<LinearObject> tail; // thumbnails, information, page tree
    for (size_t k = main_old.size() - source.thumbnails.size() - 2; k < main_old.size(); ++k) {
        tail.emplace_back();
        if (!copy(main_old[k], tail.back())) {
            return false;
        }
    }

    // Sizes of the parts before the first page; the placeholders have fixed widths.
    const std::string header = text.substr(0, static_cast<size_t>(order.front().first));
    char buffer[512];
    auto lin_dict = [&](int64_t length, int64_t hint_offset, int64_t hint_length, int64_t end_first,
                        int64_t main_xref_entry) {
        std::snprintf(buffer, sizeof buffer,
                      "%d 0 obj\n<< /Linearized 1 /L %10lld /H [ %10lld %10lld ] /O %d /E %10lld /N %d /T "
                      "%10lld >>\nendobj\n",
                      lin_number, static_cast<long long>(length), static_cast<long long>(hint_offset),
                      static_cast<long long>(hint_length), pages[0][0].number,
                      static_cast<long long>(end_first), static_cast<int>(pages.size()),
                      static_cast<long long>(main_xref_entry));
        return std::string(buffer);
    };
    const int first_entries = size - lin_number;
    auto first_trailer = [&](int64_t prev) {
        std::snprintf(
            buffer, sizeof buffer,
            "trailer\n<< /Size %d /Root %d 0 R /Info %d 0 R /Prev %10lld >>\nstartxref\n0\n%%%%EOF\n", size,
            catalog.number, renumber[static_cast<size_t>(source.info_number)], static_cast<long long>(prev));
        return std::string(buffer);
    };
    std::snprintf(buffer, sizeof buffer, "xref\n%d %d\n", lin_number, first_entries);
    const std::string first_xref_head = buffer;

    // Page lengths, object counts and content streams, as laid out from the first page object on.
    const size_t page_count = pages.size();
    std::vector<int64_t> page_length(page_count, 0);
    std::vector<int64_t> content_offset(page_count, 0);
    std::vector<int64_t> content_length(page_count, 0);
    for (size_t p = 0; p < page_count; ++p) {
        const int contents_new = renumber[static_cast<size_t>(source.contents[p])];
        for (const LinearObject& object : pages[p]) {
            if (object.number == contents_new) {
                content_offset[p] = page_length[p];
                content_length[p] = static_cast<int64_t>(object.bytes.size());
            }
            page_length[p] += static_cast<int64_t>(object.bytes.size());
        }
    }
    // Thumbnails: two objects each at the head of the tail; the pages without one before each.
    const size_t thumbnail_count = source.thumbnails.size() / 2;
    std::vector<int64_t> thumbnail_length(thumbnail_count, 0);
    for (size_t t = 0; t < thumbnail_count; ++t) {
        thumbnail_length[t] = static_cast<int64_t>(tail[2 * t].bytes.size() + tail[2 * t + 1].bytes.size());
    }
    std::vector<int64_t> pages_before_thumbnail;
    int64_t run = 0;
    int64_t longest_run = 0;
    for (size_t p = 0; p < page_count; ++p) {
        const bool has = p < source.has_thumbnail.size() && source.has_thumbnail[p];
        if (has) {
            pages_before_thumbnail.push_back(run);
            run = 0;
        } else {
            longest_run = std::max(longest_run, ++run);
        }
    }
    if (pages_before_thumbnail.size() != thumbnail_count) {
        return false;
    }
    // Every first-page object is a shared group of its own.
    std::vector<int64_t> first_lengths;
    for (const LinearObject& object : pages[0]) {
        first_lengths.push_back(static_cast<int64_t>(object.bytes.size()));
    }
    auto hint_data = [&](int64_t first_page_location, int64_t lin_location, int64_t thumbnail_location,
                         int64_t thumbnail_end, size_t* shared_offset, size_t* thumbnail_offset) {
        LinearBitWriter bits;
        auto least_bits = [](const std::vector<int64_t>& values, uint32_t& least, int& width) {
            const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
            least = static_cast<uint32_t>(*lo);
            width = linear_bits(static_cast<uint32_t>(*hi - *lo));
        };
        std::vector<int64_t> objects(page_count);
        for (size_t p = 0; p < page_count; ++p) {
            objects[p] = static_cast<int64_t>(pages[p].size());
        }
        uint32_t least_objects, least_length, least_offset, least_content;
        int objects_bits, length_bits, offset_bits, content_bits;
        least_bits(objects, least_objects, objects_bits);
        least_bits(page_length, least_length, length_bits);
        least_bits(content_offset, least_offset, offset_bits);
        least_bits(content_length, least_content, content_bits);
        bits.put(least_objects, 32);
        bits.put(static_cast<uint32_t>(first_page_location), 32);
        bits.put(static_cast<uint32_t>(objects_bits), 16);
        bits.put(least_length, 32);
        bits.put(static_cast<uint32_t>(length_bits), 16);
        bits.put(least_offset, 32);
        bits.put(static_cast<uint32_t>(offset_bits), 16);
        bits.put(least_content, 32);
        bits.put(static_cast<uint32_t>(content_bits), 16);
        bits.put(0, 16); // no shared object references
        bits.put(0, 16);
        bits.put(0, 16);
        bits.put(8, 16);
        auto array = [&](const std::vector<int64_t>& values, uint32_t least, int width) {
            for (int64_t v : values) {
                bits.put(static_cast<uint32_t>(v - least), width);
            }
            bits.align();
        };
        array(objects, least_objects, objects_bits);
        array(page_length, least_length, length_bits);
        array(content_offset, least_offset, offset_bits);
        array(content_length, least_content, content_bits);
        *shared_offset = bits.bytes().size();
        // Shared object hint table: the first page's objects, each a group of one; no other page shares.
        uint32_t least_group;
        int group_bits;
        least_bits(first_lengths, least_group, group_bits);
        bits.put(0, 32);                                           // no shared objects section
        bits.put(static_cast<uint32_t>(lin_location), 32);         // its location: none, the file's head
        bits.put(static_cast<uint32_t>(first_lengths.size()), 32); // first-page entries
        bits.put(static_cast<uint32_t>(first_lengths.size()), 32); // all entries
        bits.put(0, 16);                                           // one object a group
        bits.put(least_group, 32);
        bits.put(static_cast<uint32_t>(group_bits), 16);
        array(first_lengths, least_group, group_bits);
        for (size_t k = 0; k < first_lengths.size(); ++k) {
            bits.put(0, 1); // no signature
        }
        bits.align();
        *thumbnail_offset = bits.bytes().size();
        if (thumbnail_count > 0) {
            // Thumbnail hint table: two objects a thumbnail, nothing shared.
            uint32_t least_thumbnail;
            int thumbnail_bits;
            least_bits(thumbnail_length, least_thumbnail, thumbnail_bits);
            const int run_bits = linear_bits(static_cast<uint32_t>(longest_run));
            bits.put(static_cast<uint32_t>(tail[0].number), 32);
            bits.put(static_cast<uint32_t>(thumbnail_location), 32);
            bits.put(static_cast<uint32_t>(thumbnail_count), 32);
            bits.put(static_cast<uint32_t>(run_bits), 16);
            bits.put(least_thumbnail, 32);
            bits.put(static_cast<uint32_t>(thumbnail_bits), 16);
            bits.put(2, 32); // objects a thumbnail
            bits.put(0, 16);
            bits.put(static_cast<uint32_t>(tail[2 * thumbnail_count - 1].number + 1), 32);
            bits.put(static_cast<uint32_t>(thumbnail_end), 32);
            bits.put(0, 32);
            bits.put(0, 32);
            array(pages_before_thumbnail, 0, run_bits);
            array(thumbnail_length, least_thumbnail, thumbnail_bits);
        }
        return bits.bytes();
    };
    // The hint stream, its length given by an object of its own that follows it.
    auto hint_object = [&](const std::string& data, size_t shared_offset, size_t thumbnail_offset) {
        if (thumbnail_count > 0) {
            std::snprintf(buffer, sizeof buffer, "%d 0 obj\n<< /Length %d 0 R /S %10zu /T %10zu >>\nstream\n",
                          hint_number, hint_length_number, shared_offset, thumbnail_offset);
        } else {
            std::snprintf(buffer, sizeof buffer, "%d 0 obj\n<< /Length %d 0 R /S %10zu >>\nstream\n",
                          hint_number, hint_length_number, shared_offset);
        }
        std::string object = std::string(buffer) + data + "\nendstream\nendobj\n";
        std::snprintf(buffer, sizeof buffer, "%d 0 obj\n%10zu\nendobj\n", hint_length_number, data.size());
        return std::make_pair(object, std::string(buffer));
    };

    // Offsets: every part before the first page has a length independent of the values it holds.
    const int64_t lin_offset = static_cast<int64_t>(header.size());
    const int64_t lin_length = static_cast<int64_t>(lin_dict(0, 0, 0, 0, 0).size());
    const int64_t first_xref_offset = lin_offset + lin_length;
    const int64_t first_xref_length = static_cast<int64_t>(first_xref_head.size()) + 20 * first_entries +
                                      static_cast<int64_t>(first_trailer(0).size());
    const int64_t catalog_offset = first_xref_offset + first_xref_length;
    const int64_t hint_offset = catalog_offset + static_cast<int64_t>(catalog.bytes.size());
    size_t shared_offset = 0;
    size_t thumbnail_offset = 0;
    const auto blank_hint = hint_object(hint_data(0, 0, 0, 0, &shared_offset, &thumbnail_offset), 0, 0);
    const int64_t hint_stream_length = static_cast<int64_t>(blank_hint.first.size());
    // The hint stream's length for /H runs to the end of its length object.
    const int64_t hint_length = hint_stream_length + static_cast<int64_t>(blank_hint.second.size());
    const int64_t page1_offset = hint_offset + hint_length;

    std::vector<int64_t> offsets(static_cast<size_t>(size), 0);
    offsets[static_cast<size_t>(lin_number)] = lin_offset;
    offsets[static_cast<size_t>(catalog.number)] = catalog_offset;
    offsets[static_cast<size_t>(hint_number)] = hint_offset;
    offsets[static_cast<size_t>(hint_length_number)] = hint_offset + hint_stream_length;
    int64_t position = page1_offset;
    for (const auto& page : pages) {
        for (const LinearObject& object : page) {
            offsets[static_cast<size_t>(object.number)] = position;
            position += static_cast<int64_t>(object.bytes.size());
        }
    }
    const int64_t end_first = page1_offset + page_length[0];
    const int64_t thumbnails_offset = position;
    for (const LinearObject& object : tail) {
        offsets[static_cast<size_t>(object.number)] = position;
        position += static_cast<int64_t>(object.bytes.size());
    }
    const int64_t main_xref_offset = position;
    std::snprintf(buffer, sizeof buffer, "xref\n0 %d", main_count);
    std::string main_xref = buffer;
    const int64_t main_xref_entry = main_xref_offset + static_cast<int64_t>(main_xref.size());
    main_xref += "\n0000000000 65535 f \n";
    for (int n = 1; n < main_count; ++n) {
        main_xref += linear_xref_line(offsets[static_cast<size_t>(n)]);
    }
    std::snprintf(buffer, sizeof buffer, "trailer\n<< /Size %d >>\nstartxref\n%lld\n%%%%EOF\n", main_count,
                  static_cast<long long>(first_xref_offset));
    main_xref += buffer;
    const int64_t file_length = main_xref_offset + static_cast<int64_t>(main_xref.size());

    // Offsets inside the hint tables leave the hint stream out: the first page lies after it.
    int64_t thumbnails_end = thumbnails_offset;
    for (size_t k = 0; k < 2 * thumbnail_count; ++k) {
        thumbnails_end += static_cast<int64_t>(tail[k].bytes.size());
    }
    const auto hint_pair =
        hint_object(hint_data(page1_offset - hint_length, lin_offset, thumbnails_offset - hint_length,
                              thumbnails_end - hint_length, &shared_offset, &thumbnail_offset),
                    shared_offset, thumbnail_offset);
    const std::string hint = hint_pair.first + hint_pair.second;
    if (static_cast<int64_t>(hint.size()) != hint_length) {
        return false;
    }
    std::string result;
    result.reserve(static_cast<size_t>(file_length));
    result += header;
    result += lin_dict(file_length, hint_offset, hint_length, end_first, main_xref_entry);
    result += first_xref_head;
    for (int n = lin_number; n < size; ++n) {
        result += linear_xref_line(offsets[static_cast<size_t>(n)]);
    }
    result += first_trailer(main_xref_offset);
    result += catalog.bytes;
    result += hint;
    for (const auto& page : pages) {
        for (const LinearObject& object : page) {
            result += object.bytes;
        }
    }
    for (const LinearObject& object : tail) {
        result += object.bytes;
    }
    result += main_xref;
    if (static_cast<int64_t>(result.size()) != file_length) {
        return false;
    }
    out.swap(result);
    return true;
}

namespace {

int linear_digits(int32_t v) {
    int n = 0;
    for (; v > 0; v /= 10) {
        ++n;
    }
    return n;
}

/// The new number of old among entries (first pass) renumbered in renumbered (same positions), or 0.
int32_t linear_lookup(const std::vector<const RstLinearObjectEntry*>& first,
                      const std::vector<RstLinearObjectEntry*>& renumbered, int32_t old) {
    for (size_t k = 0; k < first.size(); ++k) {
        if (first[k]->number == old) {
            return renumbered[k]->number;
        }
    }
    return 0;
}

/// Renumbers the references of the entries and predicts their lengths (see plan).
void linear_plan_entries(const std::vector<const RstLinearObjectEntry*>& first,
                         const std::vector<RstLinearObjectEntry*>& renumbered, int pages_old, int pages_new,
                         const std::vector<const RstLinearObjectEntry*>& thumbFirst,
                         const std::vector<RstLinearObjectEntry*>& thumbNew) {
    for (size_t k = 0; k < first.size(); ++k) {
        const RstLinearObjectEntry& old = *first[k];
        RstLinearObjectEntry& e = *renumbered[k];
        e.references.clear();
        e.length = old.length + linear_digits(e.number) - linear_digits(old.number);
        for (int32_t r : old.references) {
            int32_t now = r == pages_old ? pages_new : linear_lookup(first, renumbered, r);
            if (now == 0) {
                now = linear_lookup(thumbFirst, thumbNew, r);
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
    std::vector<const RstLinearObjectEntry*> thumbFirst;
    std::vector<RstLinearObjectEntry*> thumbNew;
    for (RstLinearThumbnailRecord& t : thumbnails) {
        for (size_t k = 0; k < t.first_pass.size(); ++k) {
            thumbFirst.push_back(&t.first_pass[k]);
            thumbNew.push_back(&t.second_pass[k]);
        }
    }
    for (RstLinearPageRecord& page : pages) {
        const std::vector<const RstLinearObjectEntry*> first = std::as_const(page.first_pass).all();
        std::vector<RstLinearObjectEntry*> renumbered = page.second_pass.all();
        linear_plan_entries(first, renumbered, pages_number, pages_new, thumbFirst, thumbNew);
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
        linear_plan_entries(first, renumbered, pages_number, pages_new, thumbFirst, thumbNew);
        t.length = 0;
        for (const RstLinearObjectEntry* e : renumbered) {
            t.length += e->length;
        }
    }
}

bool RstWritePDFConvertLinearManager::write(const RstLinearSource& source, OutputStorage& storage) {
    std::string bytes;
    if (!build(source, bytes)) {
        return false;
    }
    const auto n = static_cast<int32_t>(bytes.size());
    return storage.write(bytes.data(), n) == n;
}
