#pragma once
// A test fixture with a memory device context holding a Width x Height bitmap, for drawing tests,
// and the check of a table of pixels drawn.

#include <gtest/gtest.h>

#include <cstddef>

#include "platform/ui/gdi.h"

namespace ui_test {

template <int Width, int Height> class MemoryDcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, Width, Height);
        ASSERT_NE(bitmap, nullptr);
        old = SelectObject(dc, bitmap);
        ASSERT_NE(old, nullptr);
    }
    void TearDown() override {
        SelectObject(dc, old);
        EXPECT_TRUE(DeleteObject(bitmap));
        DeleteDC(dc);
    }
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
};

/// A pixel a drawing should have left, and why.
struct PixelProbe {
    const char* why;
    int x, y;
    COLORREF expected;
};

/// Expects each probe's colour at its pixel of the DC.
template <size_t N> void expectPixels(HDC dc, const PixelProbe (&probes)[N]) {
    for (const PixelProbe& p : probes) {
        SCOPED_TRACE(p.why);
        EXPECT_EQ(GetPixel(dc, p.x, p.y), p.expected);
    }
}

} // namespace ui_test
