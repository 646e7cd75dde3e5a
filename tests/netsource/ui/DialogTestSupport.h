#pragma once
// What the scan dialog tests share: held prescan images as the scan job makes them, and a fixture
// with the dialog open and shown over a documents folder of its own.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>

#include "netsource/ui/CMainDlg.h"
#include "platform/memory/memory.h"
#include "platform/ui/ScriptedUser.h"
#include "platform/ui/gdi.h"

namespace dialog_test {

// A held prescan image as the scan job makes it: rows top-down; 24-bit pixels red first, or 8-bit
// indices into a table of 256 greys.
inline HGLOBAL makeDib(int width, int height, int bits, const std::function<unsigned(int, int)>& pixel) {
    const unsigned bytesPerPixel = static_cast<unsigned>(bits) / 8;
    const unsigned rowBytes = (static_cast<unsigned>(width) * bytesPerPixel + 3) & ~3u;
    const unsigned tableBytes = bits == 8 ? 256 * 4 : 0;
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT,
                              40 + tableBytes + rowBytes * static_cast<unsigned>(height));
    auto* p = static_cast<unsigned char*>(GlobalLock(dib));
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bits);
    header.biClrUsed = bits == 8 ? 256 : 0;
    std::memcpy(p, &header, sizeof header);
    for (unsigned i = 0; i < tableBytes / 4; ++i) {
        p[40 + 4 * i] = p[40 + 4 * i + 1] = p[40 + 4 * i + 2] = static_cast<unsigned char>(i);
    }
    unsigned char* rows = p + 40 + tableBytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned v = pixel(x, y);
            unsigned char* px =
                rows + static_cast<size_t>(y) * rowBytes + static_cast<size_t>(x) * bytesPerPixel;
            if (bits == 8) {
                px[0] = static_cast<unsigned char>(v);
            } else {
                px[0] = static_cast<unsigned char>(GetRValue(v));
                px[1] = static_cast<unsigned char>(GetGValue(v));
                px[2] = static_cast<unsigned char>(GetBValue(v));
            }
        }
    }
    GlobalUnlock(dib);
    return dib;
}

// The scan dialog open and shown, the user scripted, and the documents folder an empty one of the
// test's own (<temp>/<stem><pid>), removed again at the end.
class ScanDialogTest : public ::testing::Test {
protected:
    explicit ScanDialogTest(const char* folderStem) : stem_(folderStem) {}
    void SetUp() override {
        sdui::ScriptedUser::reset();
        sdui::ScriptedUser::setStallTimeoutMs(2000);
        root_ = std::filesystem::temp_directory_path() / (stem_ + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        setenv("XDG_DOCUMENTS_DIR", root_.c_str(), 1);
        ASSERT_TRUE(dialog_.Open(nullptr));
        dialog_.Show();
    }
    void TearDown() override {
        dialog_.Destroy();
        unsetenv("XDG_DOCUMENTS_DIR");
        sdui::ScriptedUser::reset();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    std::string stem_;
    std::filesystem::path root_;
    CMainDlg dialog_;
};

} // namespace dialog_test
