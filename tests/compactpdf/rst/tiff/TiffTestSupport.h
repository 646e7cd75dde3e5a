#pragma once

#include "compactpdf/rst/framework/ByteArrayInputStorage.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstMessager.h"
#include "compactpdf/rst/framework/RstObserver.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tifftest {

/// Records every report (warnings too). With raising off, failed statuses are recorded and not thrown.
class StatusLog {
public:
    struct Report {
        int32_t status;
        std::string text;
    };
    explicit StatusLog(bool raise = false) {
        list().clear();
        RstEnvironment::instance()->set_messager(new Recording);
        if (!raise)
            RstEnvironment::instance()->set_observer(nullptr);
    }
    ~StatusLog() {
        RstEnvironment::instance()->set_messager(new RstMessager);
        RstEnvironment::instance()->set_observer(new RstObserver);
    }
    StatusLog(const StatusLog&) = delete;
    StatusLog& operator=(const StatusLog&) = delete;

    const std::vector<Report>& all() const { return list(); }
    bool has(int32_t status) const {
        return std::any_of(list().begin(), list().end(), [&](const Report& r) { return r.status == status; });
    }
    bool has(int32_t status, const std::string& text) const {
        return std::any_of(list().begin(), list().end(),
                           [&](const Report& r) { return r.status == status && r.text == text; });
    }
    std::size_t count(int32_t status) const {
        return static_cast<std::size_t>(
            std::count_if(list().begin(), list().end(), [&](const Report& r) { return r.status == status; }));
    }
    void clear() { list().clear(); }

private:
    class Recording : public RstMessager {
    public:
        void report(const void*, int32_t& status, const std::string& message) override {
            list().push_back(Report{status, message});
        }
    };
    static std::vector<Report>& list() {
        static std::vector<Report> reports;
        return reports;
    }
};

/// Builds small TIFF files in memory, well-formed or not. Layout: file header, the data blobs in the
/// order added (their offsets are known when added), the out-of-line values, then the directories.
class TiffBuilder {
public:
    explicit TiffBuilder(bool bigEndian = false) : m_big(bigEndian) {}

    /// Appends bytes to the data region; answers their file offset.
    uint32_t data(const std::vector<uint8_t>& bytes) {
        const uint32_t off = 8 + static_cast<uint32_t>(m_data.size());
        m_data.insert(m_data.end(), bytes.begin(), bytes.end());
        return off;
    }

    /// A new directory; answers its index.
    std::size_t ifd() {
        m_ifds.emplace_back();
        return m_ifds.size() - 1;
    }

    void shorts(std::size_t i, uint16_t tag, const std::vector<uint32_t>& v) { values(i, tag, 3, v); }
    void longs(std::size_t i, uint16_t tag, const std::vector<uint32_t>& v) { values(i, tag, 4, v); }
    void rational(std::size_t i, uint16_t tag, uint32_t n, uint32_t d) { values(i, tag, 5, {n, d}, 1); }
    void ascii(std::size_t i, uint16_t tag, const std::string& s) {
        std::vector<uint8_t> b(s.begin(), s.end());
        b.push_back(0);
        raw(i, tag, 2, static_cast<uint32_t>(b.size()), b);
    }
    /// Values of type (1 byte, 3 short, 4 long, 5 rational as pairs) encoded in the file's byte order.
    void values(std::size_t i, uint16_t tag, uint16_t type, const std::vector<uint32_t>& v,
                uint32_t count = 0) {
        const int size = type == 3 || type == 8                               ? 2
                         : (type == 1 || type == 2 || type == 6 || type == 7) ? 1
                                                                              : 4;
        std::vector<uint8_t> b;
        for (uint32_t x : v)
            put(b, x, size);
        raw(i, tag, type, count != 0 ? count : static_cast<uint32_t>(v.size()), b);
    }
    /// An entry with the given value bytes (already in file order); more than 4 bytes go out of line.
    void raw(std::size_t i, uint16_t tag, uint16_t type, uint32_t count, const std::vector<uint8_t>& bytes) {
        m_ifds[i].entries[tag] = Entry{type, count, bytes, false, 0};
    }
    /// An entry whose value field is the given 32-bit number, whatever its type and count say.
    void field(std::size_t i, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        m_ifds[i].entries[tag] = Entry{type, count, {}, true, value};
    }
    void remove(std::size_t i, uint16_t tag) { m_ifds[i].entries.erase(tag); }
    /// Next-directory link: the index of another directory, or kEnd.
    void next(std::size_t i, std::size_t to) { m_ifds[i].next = to; }
    static constexpr std::size_t kEnd = static_cast<std::size_t>(-1);

    /// A minimal uncompressed page over data at offset: width x height, bits x samples.
    std::size_t page(uint32_t width, uint32_t height, uint32_t bits, uint32_t samples, uint32_t photometric,
                     uint32_t stripOffset, uint32_t stripBytes) {
        const std::size_t i = ifd();
        longs(i, 256, {width});
        longs(i, 257, {height});
        std::vector<uint32_t> b(samples, bits);
        shorts(i, 258, b);
        shorts(i, 259, {1});
        shorts(i, 262, {photometric});
        longs(i, 273, {stripOffset});
        shorts(i, 277, {samples});
        longs(i, 278, {height});
        longs(i, 279, {stripBytes});
        rational(i, 282, 300, 1);
        rational(i, 283, 300, 1);
        shorts(i, 296, {2});
        return i;
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out;
        out.push_back(m_big ? 'M' : 'I');
        out.push_back(m_big ? 'M' : 'I');
        put(out, 42, 2);
        put(out, 0, 4); // first directory, patched below
        out.insert(out.end(), m_data.begin(), m_data.end());
        // Out-of-line values.
        std::vector<std::map<uint16_t, uint32_t>> valueAt(m_ifds.size());
        for (std::size_t i = 0; i < m_ifds.size(); ++i)
            for (const auto& [tag, e] : m_ifds[i].entries)
                if (!e.fixed && e.bytes.size() > 4) {
                    if (out.size() % 2 != 0)
                        out.push_back(0);
                    valueAt[i][tag] = static_cast<uint32_t>(out.size());
                    out.insert(out.end(), e.bytes.begin(), e.bytes.end());
                }
        if (out.size() % 2 != 0)
            out.push_back(0);
        std::vector<uint32_t> at(m_ifds.size());
        uint32_t pos = static_cast<uint32_t>(out.size());
        for (std::size_t i = 0; i < m_ifds.size(); ++i) {
            at[i] = pos;
            pos += 2 + 12 * static_cast<uint32_t>(m_ifds[i].entries.size()) + 4;
        }
        m_at = at;
        for (std::size_t i = 0; i < m_ifds.size(); ++i) {
            const Ifd& d = m_ifds[i];
            put(out, static_cast<uint32_t>(d.entries.size()), 2);
            for (const auto& [tag, e] : d.entries) {
                put(out, tag, 2);
                put(out, e.type, 2);
                put(out, e.count, 4);
                if (e.fixed) {
                    put(out, e.value, 4);
                } else if (e.bytes.size() > 4) {
                    put(out, valueAt[i].at(tag), 4);
                } else {
                    std::vector<uint8_t> f = e.bytes;
                    f.resize(4, 0);
                    out.insert(out.end(), f.begin(), f.end());
                }
            }
            std::size_t to = d.next == kNext ? (i + 1 < m_ifds.size() ? i + 1 : kEnd) : d.next;
            put(out, to == kEnd ? 0 : at[to], 4);
        }
        std::vector<uint8_t> first;
        put(first, m_ifds.empty() ? 0 : at[0], 4);
        std::copy(first.begin(), first.end(), out.begin() + 4);
        return out;
    }

    /// Offset of directory i in the last build. An entry that points at a directory is set with field()
    /// after a first build: a fixed value does not move anything, so a second build keeps the offsets.
    uint32_t offset_of(std::size_t i) const { return i < m_at.size() ? m_at[i] : 0; }

    /// Encodes v in size bytes of the file's byte order.
    void put(std::vector<uint8_t>& out, uint32_t v, int size) const {
        for (int k = 0; k < size; ++k) {
            const int shift = m_big ? 8 * (size - 1 - k) : 8 * k;
            out.push_back(static_cast<uint8_t>(v >> shift));
        }
    }

private:
    static constexpr std::size_t kNext = static_cast<std::size_t>(-2);
    struct Entry {
        uint16_t type;
        uint32_t count;
        std::vector<uint8_t> bytes;
        bool fixed;
        uint32_t value;
    };
    struct Ifd {
        std::map<uint16_t, Entry> entries;
        std::size_t next = kNext;
    };
    bool m_big;
    mutable std::vector<uint32_t> m_at;
    std::vector<uint8_t> m_data;
    std::vector<Ifd> m_ifds;
};

/// Every line a reader delivers, concatenated (line_bytes() each).
inline std::vector<uint8_t> read_all(RstRead* reader, int* lines = nullptr) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> line(static_cast<std::size_t>(reader->line_bytes()));
    int n = 0;
    while (true) {
        const int got = reader->read(line.data());
        if (got == 0)
            break;
        all.insert(all.end(), line.begin(), line.begin() + got);
        ++n;
    }
    if (lines != nullptr)
        *lines = n;
    return all;
}

inline // A baseline JPEG of one 8x8 gray block, mid-gray (DC difference 0, end of block), with its own
       // tables.
    std::vector<uint8_t>
    tiny_jpeg() {
    std::vector<uint8_t> j = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x01,
                              0x00, 0x48, 0x00, 0x48, 0x00, 0x00,
                              // DQT: table 0, all ones
                              0xFF, 0xDB, 0x00, 0x43, 0x00};
    j.insert(j.end(), 64, 1);
    const std::vector<uint8_t> rest = {
        0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x08, 0x01, 0x01, 0x11, 0x00,
        // DHT DC 0: one code of length 1 for category 0
        0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00,
        // DHT AC 0: one code of length 1 for end of block
        0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0xFF, 0xDA,
        0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00,
        0x00, // DC code 0, AC end of block, padding
        0xFF, 0xD9};
    j.insert(j.end(), rest.begin(), rest.end());
    return j;
}

/// An APP1 Exif segment (marker, length, "Exif\0\0") holding the TIFF structure `tiff`.
inline std::vector<uint8_t> exif_app1(const std::vector<uint8_t>& tiff) {
    std::vector<uint8_t> app1 = {0xFF, 0xE1};
    const std::size_t length = 2 + 6 + tiff.size();
    app1.push_back(static_cast<uint8_t>(length >> 8));
    app1.push_back(static_cast<uint8_t>(length));
    for (char c : {'E', 'x', 'i', 'f', '\0', '\0'})
        app1.push_back(static_cast<uint8_t>(c));
    app1.insert(app1.end(), tiff.begin(), tiff.end());
    return app1;
}

} // namespace tifftest
