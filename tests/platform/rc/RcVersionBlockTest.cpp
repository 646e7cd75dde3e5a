#include "platform/rc/RcVersionBlock.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/rc/RcError.h"

namespace sdrc {
namespace {

uint16_t word(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | (b[at + 1] << 8));
}
uint32_t dword(const std::vector<uint8_t>& b, size_t at) {
    return word(b, at) | (uint32_t{word(b, at + 2)} << 16);
}

TEST(RcVersionBlock, RootCarriesFixedInformation) {
    VersionResource v;
    v.fileVersionMS = 0x00010002;
    v.fileVersionLS = 0x00030004;
    v.fileType = 2;
    std::vector<uint8_t> b = RcVersionBlock::build(v);
    // 4 bytes of lengths, "VS_VERSION_INFO" and its NUL (16 bytes), 52 bytes of fixed information.
    ASSERT_EQ(b.size(), 72u);
    EXPECT_EQ(word(b, 0), 72);
    EXPECT_EQ(word(b, 2), 52);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[4])), "VS_VERSION_INFO");
    EXPECT_EQ(dword(b, 20), 0xFEEF04BDu); // signature
    EXPECT_EQ(dword(b, 24), 0x00010000u); // structure version 1.0
    EXPECT_EQ(dword(b, 28), 0x00010002u);
    EXPECT_EQ(dword(b, 32), 0x00030004u);
    EXPECT_EQ(dword(b, 20 + 9 * 4), 2u); // dwFileType
}

TEST(RcVersionBlock, ChildrenAreAlignedAndCounted) {
    VersionResource v;
    VersionNode text;
    text.key = "Name"; // key 5 bytes with NUL: value starts after padding to 4
    text.isText = true;
    text.text = "ab"; // 3 bytes with NUL
    VersionNode block;
    block.key = "SFI";
    block.isBlock = true;
    block.children = {text, text};
    v.blocks = {block};
    std::vector<uint8_t> b = RcVersionBlock::build(v);

    // Block at 72: 4 + "SFI\0" = 8 bytes, no value, children at 80.
    ASSERT_GE(b.size(), 80u);
    EXPECT_EQ(word(b, 72 + 2), 0);
    // First child at 80: 4 + "Name\0" (5) → value at 92 (aligned), 3 bytes → ends at 95.
    EXPECT_EQ(word(b, 80), 15);
    EXPECT_EQ(word(b, 82), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[92])), "ab");
    // Second child starts on the next 4-byte boundary, 96, and ends the block and the root.
    EXPECT_EQ(word(b, 96), 15);
    EXPECT_EQ(word(b, 72), 96 + 15 - 72);
    EXPECT_EQ(word(b, 0), 96 + 15);
    EXPECT_EQ(b.size(), 111u);
}

TEST(RcVersionBlock, RefusesBlockBeyondWordLength) {
    VersionResource v;
    VersionNode big;
    big.key = "Big";
    big.isText = true;
    big.text.assign(70000, 'x');
    v.blocks = {big};
    EXPECT_THROW(RcVersionBlock::build(v), RcError);
}

} // namespace
} // namespace sdrc
