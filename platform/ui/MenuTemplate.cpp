/*
 * Turns a menu tree into one flat run of bytes and back. Writing goes depth first, with a pop-up's
 * list placed directly after its own item, so the reader can rebuild the tree in a single forward
 * pass with one cursor. The reader checks each length and count against the bytes left before
 * using it, and the first failed check ends the whole parse.
 */
#include "platform/ui/MenuTemplate.h"

#include <cstring>

namespace sdui {
namespace {

constexpr char kMenuMagic[4] = {'S', 'M', 'N', 'U'};
constexpr uint16_t kMenuVersion = 1;
constexpr int kMenuMaxDepth = 16;
// Flags (2), id (4) and text length (2) make 8 bytes for an item with empty text. The reader
// divides the bytes left by this to bound a count before resizing: with 20 bytes left, a count of
// 3 is refused.
constexpr size_t kMinMenuItemBytes = 2 + 4 + 2;

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void putList(std::vector<uint8_t>& out, const std::vector<MenuItemTemplate>& items) {
    // Cut to 65535 because the count field has 16 bits; the loop uses the cut value too, so count
    // and items agree.
    size_t n = items.size() > 0xFFFF ? 0xFFFF : items.size();
    put16(out, static_cast<uint32_t>(n));
    for (size_t i = 0; i < n; ++i) {
        const MenuItemTemplate& item = items[i];
        put16(out, item.flags);
        put16(out, item.id);
        put16(out, item.id >> 16);
        size_t len = item.text.size() > 0xFFFF ? 0xFFFF : item.text.size();
        put16(out, static_cast<uint32_t>(len));
        out.insert(out.end(), item.text.begin(), item.text.begin() + static_cast<std::ptrdiff_t>(len));
        if (item.flags & MF_POPUP)
            putList(out, item.items);
    }
}

class MenuReader {
public:
    MenuReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool u16(uint32_t& v) {
        if (size_ - pos_ < 2)
            return false;
        v = data_[pos_] | (data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool bytes(std::string& s, size_t n) {
        if (size_ - pos_ < n)
            return false;
        s.assign(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return true;
    }
    // Not checked: the caller must know that n bytes are left. The reads compute size_ - pos_,
    // which would wrap round if pos_ passed the end.
    void skip(size_t n) { pos_ += n; }
    size_t remaining() const { return size_ - pos_; }

    bool list(std::vector<MenuItemTemplate>& items, int depth) {
        uint32_t count = 0;
        if (depth > kMenuMaxDepth || !u16(count) || count > remaining() / kMinMenuItemBytes)
            return false;
        items.resize(count);
        for (MenuItemTemplate& item : items) {
            uint32_t flags = 0, lo = 0, hi = 0, len = 0;
            if (!u16(flags) || !u16(lo) || !u16(hi) || !u16(len) || !bytes(item.text, len))
                return false;
            item.flags = flags;
            item.id = lo | (hi << 16);
            if ((flags & MF_POPUP) && !list(item.items, depth + 1))
                return false;
        }
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace

std::vector<uint8_t> MenuTemplate::serialize() const {
    std::vector<uint8_t> out(kMenuMagic, kMenuMagic + sizeof(kMenuMagic));
    put16(out, kMenuVersion);
    putList(out, items);
    return out;
}

bool MenuTemplate::parse(const uint8_t* data, size_t size, MenuTemplate& out) {
    if (data == nullptr || size < sizeof(kMenuMagic) + 2 ||
        std::memcmp(data, kMenuMagic, sizeof(kMenuMagic)) != 0)
        return false;
    MenuReader r(data, size);
    r.skip(sizeof(kMenuMagic));
    uint32_t version = 0;
    if (!r.u16(version) || version != kMenuVersion)
        return false;
    MenuTemplate t;
    if (!r.list(t.items, 1))
        return false;
    // Assigned only once the whole tree has been read; bytes after the top-level list are ignored.
    out = std::move(t);
    return true;
}

} // namespace sdui
