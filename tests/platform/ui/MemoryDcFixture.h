#pragma once
// A test fixture with a memory device context holding a Width x Height bitmap, for drawing tests.

#include <gtest/gtest.h>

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

} // namespace ui_test
