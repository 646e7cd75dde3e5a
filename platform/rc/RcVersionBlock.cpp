/*
 * Turns a parsed version resource into one byte block by walking its tree depth first. Each node
 * is appended to a shared buffer with its lengths left at zero, then its children are written, and
 * the lengths are filled in last. Padding is counted from the buffer's start, so the root has to
 * begin in an empty buffer.
 */
#include "platform/rc/RcVersionBlock.h"

#include <string>

#include "platform/rc/RcError.h"

namespace sdrc {

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BDu;
constexpr uint32_t kFixedStrucVersion = 0x00010000u;

void align4(std::vector<uint8_t>& out) {
    while (out.size() % 4 != 0)
        out.push_back(0);
}

// Overwrites two bytes reserved earlier, unlike put32, which appends.
void put16(std::vector<uint8_t>& out, size_t at, size_t v, int line, const std::string& key) {
    if (v > 0xFFFF)
        throw RcError(line,
                      "version node \"" + key + "\" is " + std::to_string(v) + " bytes, more than 65535");
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Writes one node; `value` is the value bytes (text with its NUL, or binary).
template <typename ChildWriter>
void writeNode(std::vector<uint8_t>& out, const std::string& key, const std::vector<uint8_t>& value, int line,
               ChildWriter writeChildren) {
    // Padding goes in before `start` is taken, so it counts towards the parent's length but not
    // this node's. Key "Abc" with text "Hi" takes 4 + 4 + 3 = 11 bytes; a sibling after it starts
    // at 12.
    align4(out);
    const size_t start = out.size();
    out.insert(out.end(), 4, 0);
    out.insert(out.end(), key.begin(), key.end());
    out.push_back(0);
    align4(out);
    out.insert(out.end(), value.begin(), value.end());
    writeChildren();
    put16(out, start, out.size() - start, line, key);
    put16(out, start + 2, value.size(), line, key);
}

void writeVersionNode(std::vector<uint8_t>& out, const VersionNode& node) {
    std::vector<uint8_t> value;
    if (node.isText) {
        value.assign(node.text.begin(), node.text.end());
        value.push_back(0);
    } else {
        value = node.binary;
    }
    writeNode(out, node.key, value, node.line, [&] {
        for (const VersionNode& child : node.children)
            writeVersionNode(out, child);
    });
}

} // namespace

std::vector<uint8_t> RcVersionBlock::build(const VersionResource& v) {
    std::vector<uint8_t> fixed;
    // Thirteen fields of four bytes make the 52 bytes of the fixed information; their order is the
    // stored order.
    for (uint32_t field : {kFixedSignature, kFixedStrucVersion, v.fileVersionMS, v.fileVersionLS,
                           v.productVersionMS, v.productVersionLS, v.fileFlagsMask, v.fileFlags, v.fileOS,
                           v.fileType, v.fileSubtype, 0u /*date MS*/, 0u /*date LS*/})
        put32(fixed, field);
    std::vector<uint8_t> out;
    writeNode(out, "VS_VERSION_INFO", fixed, v.line, [&] {
        for (const VersionNode& block : v.blocks)
            writeVersionNode(out, block);
    });
    return out;
}

} // namespace sdrc
