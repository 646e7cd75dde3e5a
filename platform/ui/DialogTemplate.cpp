/*
 * Turns a DialogTemplate into a flat byte string and back. `serialize` pushes the fields through a
 * Writer that appends to one vector, and `parse` pulls them out of a DialogReader that advances
 * one position through the caller's bytes. The two functions must name the same fields in the same
 * order, because the bytes hold no tags to tell one field from another. A change to that order or
 * to a width therefore needs both sides changed, along with the minimum item size and the version.
 */
#include "platform/ui/DialogTemplate.h"

#include <cstring>

namespace sdui {
namespace {

constexpr char kDialogMagic[4] = {'S', 'D', 'L', 'G'};
constexpr uint16_t kDialogVersion = 1;

class Writer {
public:
    void u16(uint16_t v) {
        // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12. `u32`
        // builds on this, low half first.
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void str(const std::string& s) {
        size_t n = s.size() > 0xFFFF ? 0xFFFF : s.size();
        u16(static_cast<uint16_t>(n));
        bytes_.insert(bytes_.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
    }
    void raw(const char* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Keeps `pos_` at or below `size_`, so `size_ - pos_` cannot wrap and each read compares its need
// with what is left. A failed read may already have consumed part of a value (`u32` its low half,
// `str` its length), so the caller has to give up, not retry.
class DialogReader {
public:
    DialogReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool u16(uint16_t& v) {
        if (size_ - pos_ < 2)
            return false;
        v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    bool i16(short& v) {
        uint16_t u = 0;
        if (!u16(u))
            return false;
        v = static_cast<short>(u);
        return true;
    }
    bool u32(uint32_t& v) {
        uint16_t lo = 0, hi = 0;
        if (!u16(lo) || !u16(hi))
            return false;
        v = lo | (static_cast<uint32_t>(hi) << 16);
        return true;
    }
    bool str(std::string& s) {
        uint16_t n = 0;
        if (!u16(n) || size_ - pos_ < n)
            return false;
        s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    bool magic() {
        if (size_ < sizeof(kDialogMagic) || std::memcmp(data_, kDialogMagic, sizeof(kDialogMagic)) != 0)
            return false;
        pos_ = sizeof(kDialogMagic);
        return true;
    }
    size_t remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Smallest byte size of one item and of one string: a count cannot promise more of them than
// the remaining bytes could hold.
constexpr size_t kMinDialogItemBytes = 4 + 4 + 4 + 8 + 2 + 2 + 2;
constexpr size_t kMinStringBytes = 2;

} // namespace

std::vector<uint8_t> DialogTemplate::serialize() const {
    Writer w;
    w.raw(kDialogMagic, sizeof(kDialogMagic));
    w.u16(kDialogVersion);
    w.u32(style);
    w.u32(exStyle);
    for (short v : {x, y, cx, cy})
        w.u16(static_cast<uint16_t>(v));
    w.u16(pointSize);
    w.str(caption);
    w.str(fontName);
    w.str(menuName);
    w.str(className);
    w.u16(static_cast<uint16_t>(items.size() > 0xFFFF ? 0xFFFF : items.size()));
    size_t count = 0;
    for (const DialogItemTemplate& item : items) {
        // Stops at the same cap as the count written above: items 0 to 65534 go out and the next
        // one ends the loop, so count and data agree.
        if (count++ == 0xFFFF)
            break;
        w.u32(static_cast<uint32_t>(item.id));
        w.u32(item.style);
        w.u32(item.exStyle);
        for (short v : {item.x, item.y, item.cx, item.cy})
            w.u16(static_cast<uint16_t>(v));
        w.str(item.className);
        w.str(item.text);
        size_t n = item.initialItems.size() > 0xFFFF ? 0xFFFF : item.initialItems.size();
        w.u16(static_cast<uint16_t>(n));
        for (size_t i = 0; i < n; ++i)
            w.str(item.initialItems[i]);
    }
    // `bytes()` returns a reference, so without the move the whole vector would be copied out of a
    // writer that is about to go.
    return std::move(w.bytes());
}

bool DialogTemplate::parse(const uint8_t* data, size_t size, DialogTemplate& out) {
    if (data == nullptr)
        return false;
    DialogReader r(data, size);
    uint16_t version = 0;
    if (!r.magic() || !r.u16(version) || version != kDialogVersion)
        return false;
    DialogTemplate t;
    uint32_t style = 0, exStyle = 0;
    if (!r.u32(style) || !r.u32(exStyle))
        return false;
    t.style = style;
    t.exStyle = exStyle;
    if (!r.i16(t.x) || !r.i16(t.y) || !r.i16(t.cx) || !r.i16(t.cy) || !r.u16(t.pointSize))
        return false;
    if (!r.str(t.caption) || !r.str(t.fontName) || !r.str(t.menuName) || !r.str(t.className))
        return false;
    uint16_t itemCount = 0;
    // Checked before `resize`, so a false count cannot cause a large allocation. The smallest item
    // takes 26 bytes: with 100 bytes left at most 3 items fit, and a count of 4 is refused.
    if (!r.u16(itemCount) || itemCount > r.remaining() / kMinDialogItemBytes)
        return false;
    t.items.resize(itemCount);
    for (DialogItemTemplate& item : t.items) {
        uint32_t id = 0, itemStyle = 0, itemEx = 0;
        if (!r.u32(id) || !r.u32(itemStyle) || !r.u32(itemEx))
            return false;
        item.id = static_cast<int>(id);
        item.style = itemStyle;
        item.exStyle = itemEx;
        if (!r.i16(item.x) || !r.i16(item.y) || !r.i16(item.cx) || !r.i16(item.cy))
            return false;
        if (!r.str(item.className) || !r.str(item.text))
            return false;
        uint16_t entries = 0;
        if (!r.u16(entries) || entries > r.remaining() / kMinStringBytes)
            return false;
        item.initialItems.resize(entries);
        for (std::string& s : item.initialItems) {
            if (!r.str(s))
                return false;
        }
    }
    // `out` is assigned only once the last field has been read. Bytes after the last item are
    // ignored.
    out = std::move(t);
    return true;
}

} // namespace sdui
