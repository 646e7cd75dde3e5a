// Icons and cursors: icon files of PNG images read and refused, resources loaded as shared
// handles, drawing with alpha, the window's icons in its caption, and the process's cursor.

#include "platform/ui/icons.h"

#include "platform/base/LastError.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/ui.h"
#include "tests/platform/ui/PngBuilder.h"
#include "tests/platform/ui/resources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ui_test::Bytes;
using ui_test::makePng;

// Builds icon and cursor files in memory, turns them into handles with SdCreateIconFromFile, and
// checks the handles by drawing them and reading pixels back. iconFile lays out the directory and
// the image data from Image records, plainPng or makePng supplies the pictures, fromBytes passes
// the bytes on, and Canvas gives a white bitmap to draw on. Other tests load shared handles from
// the module's resources or the system's set, look for icons in a window's caption, and follow the
// cursor through SetCursor and GetCursor. Handles made from bytes are destroyed by the test that
// made them.
struct Image {
    int side;
    Bytes png;
    uint16_t a = 1;  // icon: planes; cursor: hot spot x
    uint16_t b = 32; // icon: bits per pixel; cursor: hot spot y
};

// The low byte goes first, and the casts drop everything above 16 bits.
void putLittleEndian16(Bytes& out, uint32_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

void putLittleEndian32(Bytes& out, uint32_t v) {
    // The low half goes first as well, so 0x12345678 is written as 78 56 34 12.
    putLittleEndian16(out, v & 0xFFFF);
    putLittleEndian16(out, v >> 16);
}

/// An icon file (type 1) or cursor file (type 2) holding the images one after the other.
Bytes iconFile(uint16_t type, const std::vector<Image>& images) {
    Bytes out;
    // The header is three 16-bit words: a reserved zero, the type, and the number of images.
    putLittleEndian16(out, 0);
    putLittleEndian16(out, type);
    putLittleEndian16(out, static_cast<uint32_t>(images.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per image, so with two
    // images the first one starts at byte 38.
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (const Image& i : images) {
        // Width and height have one byte each. A side of 256 doesn't fit and is written as 0,
        // which the format reads as 256.
        out.push_back(static_cast<unsigned char>(i.side % 256));
        out.push_back(static_cast<unsigned char>(i.side % 256));
        out.push_back(0);
        out.push_back(0);
        putLittleEndian16(out, i.a);
        putLittleEndian16(out, i.b);
        putLittleEndian32(out, static_cast<uint32_t>(i.png.size()));
        putLittleEndian32(out, offset);
        // The offsets are right only because the second loop appends the images in the same order
        // and without gaps.
        offset += static_cast<uint32_t>(i.png.size());
    }
    for (const Image& i : images)
        out.insert(out.end(), i.png.begin(), i.png.end());
    return out;
}

/// A square PNG of one RGBA colour.
Bytes plainPng(int side, unsigned char r, unsigned char g, unsigned char b, unsigned char a = 255) {
    Bytes pixels;
    for (int i = 0; i < side * side; ++i)
        pixels.insert(pixels.end(), {r, g, b, a});
    return makePng(static_cast<uint32_t>(side), static_cast<uint32_t>(side), pixels);
}

// TRUE asks for an icon and FALSE for a cursor. The result is null when the bytes are refused;
// otherwise the caller destroys it.
HICON fromBytes(const Bytes& bytes, BOOL icon, int cx, int cy) {
    return SdCreateIconFromFile(bytes.data(), static_cast<DWORD>(bytes.size()), icon, cx, cy);
}

/// A memory device context over a white width × height bitmap.
struct Canvas {
    Canvas(int width, int height) {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, width, height);
        old = SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
        FillRect(dc, &all, white);
        // The brush is needed just for the fill and is never selected into the DC, so it can go at
        // once.
        DeleteObject(white);
    }
    ~Canvas() {
        // The bitmap has to be out of the DC before it is deleted, and the DC goes last because
        // the selection needs it.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
};

TEST(IconsTest, TheImageNearestTheAskedSizeIsTaken) {
    // The larger image comes first, so asking for no size can be told from asking for a small one.
    // The two colours show which image was taken: 20 is 4 away from 16 but 12 from 32, and 48 is
    // 16 away from 32 but 32 from 16.
    const Bytes file = iconFile(1, {{32, plainPng(32, 255, 0, 0)}, {16, plainPng(16, 0, 255, 0)}});
    struct Case {
        const char* why;
        int cx;
        LONG side;
        COLORREF colour;
    } const cases[] = {
        {"32 asked", 32, 32, RGB(255, 0, 0)},
        {"16 asked", 16, 16, RGB(0, 255, 0)},
        {"20 is nearer 16", 20, 16, RGB(0, 255, 0)},
        {"48 is nearer 32", 48, 32, RGB(255, 0, 0)},
        {"no size asked: the first", 0, 32, RGB(255, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        HICON icon = fromBytes(file, TRUE, c.cx, c.cx);
        ASSERT_NE(icon, nullptr);
        SIZE size{};
        ASSERT_TRUE(SdGetIconSize(icon, &size));
        EXPECT_EQ(size.cx, c.side);
        EXPECT_EQ(size.cy, c.side);
        Canvas canvas(40, 40);
        ASSERT_TRUE(DrawIcon(canvas.dc, 2, 3, icon));
        EXPECT_EQ(GetPixel(canvas.dc, 2, 3), c.colour);
        // The opposite corner is the last pixel inside the image; together with the first corner
        // it proves both the position and the full size.
        EXPECT_EQ(GetPixel(canvas.dc, 2 + c.side - 1, 3 + c.side - 1), c.colour);
        EXPECT_EQ(GetPixel(canvas.dc, 2 + c.side, 3 + c.side), RGB(255, 255, 255)) << "drawn at its own size";
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_FALSE(DestroyIcon(icon)) << "gone once destroyed";
        EXPECT_EQ(GetLastError(), ERROR_INVALID_ICON_HANDLE);
    }
}

TEST(IconsTest, DamagedIconFilesAreRefused) {
    // With one image the entry takes bytes 6 to 21, its length at 14 to 17 and its offset at 18 to
    // 21, low byte first, and the PNG begins at 22. The edits below rely on these positions.
    const Bytes good = iconFile(1, {{16, plainPng(16, 1, 2, 3)}});
    Bytes truncatedPng = good;
    // The entry still states the full length, so the image now claims 20 bytes more than the file
    // holds.
    truncatedPng.resize(good.size() - 20);
    Bytes offsetPastEnd = good;
    offsetPastEnd[18] = 0xFF; // the entry's offset, low byte: far past the file
    offsetPastEnd[19] = 0xFF;
    Bytes lengthPastEnd = good;
    lengthPastEnd[14] = 0xFF; // the entry's length, third byte
    Bytes hugeCount = good;
    // The count becomes 65535 while the file has room for a single entry.
    hugeCount[4] = 0xFF;
    hugeCount[5] = 0xFF;
    // Room for a 40-byte header and 16 × 16 pixels of four bytes, so the length is plausible and
    // the refusal has to come from the kind of image.
    Bytes bmpImage = iconFile(1, {{16, Bytes(40 + 16 * 16 * 4, 0)}});
    bmpImage[22] = 40; // a BITMAPINFOHEADER where the PNG should be
    // Each case breaks one rule. The oversized PNG is 32 wide where its entry says 16, and the
    // cursor's hot spot has x = 16 although a 16-pixel image has columns 0 to 15.
    struct Case {
        const char* why;
        Bytes bytes;
        BOOL icon;
    } const cases[] = {
        {"empty", {}, TRUE},
        {"directory cut short", Bytes(good.begin(), good.begin() + 5), TRUE},
        {"entry cut short", Bytes(good.begin(), good.begin() + 20), TRUE},
        {"the PNG cut short", truncatedPng, TRUE},
        {"no images", iconFile(1, {}), TRUE},
        {"more entries than bytes", hugeCount, TRUE},
        {"image offset past the end", offsetPastEnd, TRUE},
        {"image length past the end", lengthPastEnd, TRUE},
        {"reserved word set",
         [&] {
             Bytes b = good;
             b[0] = 1;
             return b;
         }(),
         TRUE},
        {"a cursor file asked as an icon", iconFile(2, {{16, plainPng(16, 0, 0, 0), 1, 1}}), TRUE},
        {"an icon file asked as a cursor", good, FALSE},
        {"a DIB image", bmpImage, TRUE},
        {"PNG larger than its entry says", iconFile(1, {{16, plainPng(32, 0, 0, 0)}}), TRUE},
        {"hot spot outside the cursor", iconFile(2, {{16, plainPng(16, 0, 0, 0), 16, 2}}), FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Clearing the error first makes sure that the code read below comes from this call and
        // not from the case before.
        SetLastError(0);
        EXPECT_EQ(fromBytes(c.bytes, c.icon, 16, 16), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
    }
    // A null pointer is refused even though the stated length is not 0.
    EXPECT_EQ(SdCreateIconFromFile(nullptr, 100, TRUE, 16, 16), nullptr);
}

TEST(IconsTest, AlphaBlendsAndStretchesOverTheSurface) {
    // Two by two: opaque blue, clear, half-transparent black, opaque red.
    const Bytes png = makePng(2, 2, {0, 0, 255, 255, 9, 9, 9, 0, 0, 0, 0, 128, 255, 0, 0, 255});
    // A 2 × 2 image states its side as 2 in its entry.
    HICON icon = fromBytes(iconFile(1, {{2, png}}), TRUE, 0, 0);
    ASSERT_NE(icon, nullptr);
    Canvas canvas(8, 8);
    // Stretching 2 × 2 to 4 × 4 turns each source pixel into a 2 × 2 block, so (1, 1) is still the
    // blue one, (3, 0) the clear one, (0, 3) the half-transparent one and (3, 3) the red one.
    ASSERT_TRUE(DrawIconEx(canvas.dc, 0, 0, icon, 4, 4, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(canvas.dc, 3, 0), RGB(255, 255, 255)) << "a clear pixel leaves the surface";
    // Alpha 128 leaves 127 of 255 parts of the white surface and adds nothing from black, which
    // gives 127 in each channel.
    EXPECT_EQ(GetPixel(canvas.dc, 0, 3), RGB(127, 127, 127)) << "half of black over white";
    EXPECT_EQ(GetPixel(canvas.dc, 3, 3), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(canvas.dc, 4, 4), RGB(255, 255, 255)) << "stretched to 4 × 4, no further";
    EXPECT_TRUE(DrawIconEx(canvas.dc, 4, 4, icon, 0, 0, 0, nullptr, DI_MASK));
    EXPECT_EQ(GetPixel(canvas.dc, 4, 4), RGB(255, 255, 255)) << "the mask alone draws nothing";
    EXPECT_FALSE(DrawIconEx(nullptr, 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_TRUE(DestroyIcon(icon));
    // The handle was destroyed just before, so drawing with it has to fail.
    EXPECT_FALSE(DrawIcon(canvas.dc, 0, 0, icon));
}

TEST(IconsTest, ResourcesLoadAsSharedHandles) {
    HINSTANCE self = GetModuleHandleA(nullptr);
    HICON icon = LoadIconA(self, MAKEINTRESOURCEA(IDI_TWO_SIZES));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(LoadIconA(self, MAKEINTRESOURCEA(IDI_TWO_SIZES)), icon) << "one handle for one resource";
    SIZE size{};
    ASSERT_TRUE(SdGetIconSize(icon, &size));
    // No size was passed to LoadIconA, so the image is chosen by the system's icon width.
    EXPECT_EQ(size.cx, GetSystemMetrics(SM_CXICON));
    // The call succeeds but leaves the shared handle usable, which the drawing below depends on.
    EXPECT_TRUE(DestroyIcon(icon)) << "a shared icon outlives DestroyIcon";
    Canvas canvas(40, 40);
    ASSERT_TRUE(DrawIcon(canvas.dc, 0, 0, icon));
    EXPECT_EQ(GetPixel(canvas.dc, 1, 1), RGB(255, 255, 255)) << "the clear corner";
    EXPECT_EQ(GetPixel(canvas.dc, 10, 10), RGB(255, 0, 0));
    // Blue is at 255 in both the icon and the surface, so it stays there while red and green drop
    // to 127.
    EXPECT_EQ(GetPixel(canvas.dc, 10, 8), RGB(127, 127, 255)) << "the half-transparent blue row";

    HCURSOR cross = LoadCursorA(self, MAKEINTRESOURCEA(IDC_CROSS_CURSOR));
    ASSERT_NE(cross, nullptr);
    POINT hot{};
    ASSERT_TRUE(SdGetCursorHotSpot(cross, &hot));
    EXPECT_EQ(hot.x, 7);
    EXPECT_EQ(hot.y, 9);
    // The number exists, but as an icon; the lookup goes by kind as well as by number.
    EXPECT_EQ(LoadCursorA(self, MAKEINTRESOURCEA(IDI_TWO_SIZES)), nullptr) << "an icon is no cursor";

    struct Missing {
        const char* why;
        HICON handle;
    } const missing[] = {
        {"no such icon", LoadIconA(self, MAKEINTRESOURCEA(999))},
        {"no such system icon", LoadIconA(nullptr, MAKEINTRESOURCEA(77))},
        {"no such system cursor", LoadCursorA(nullptr, MAKEINTRESOURCEA(77))},
    };
    for (const Missing& m : missing) {
        SCOPED_TRACE(m.why);
        EXPECT_EQ(m.handle, nullptr);
    }
    // The loads in the table were all made before the loop, so the last error no longer belongs to
    // the first of them. The call is repeated to read its own error.
    LoadIconA(self, MAKEINTRESOURCEA(999));
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);

    HICON application = LoadIconA(nullptr, MAKEINTRESOURCEA(OIC_SAMPLE));
    ASSERT_NE(application, nullptr);
    EXPECT_EQ(LoadIconA(nullptr, MAKEINTRESOURCEA(OIC_SAMPLE)), application);
    HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(OCR_NORMAL));
    ASSERT_NE(arrow, nullptr);
    EXPECT_NE(arrow, application) << "icon and cursor of one number are two pictures";
    HCURSOR systemCross = LoadCursorA(nullptr, MAKEINTRESOURCEA(OCR_CROSS));
    ASSERT_TRUE(SdGetCursorHotSpot(systemCross, &hot));
    EXPECT_EQ(hot.x, 16);
    EXPECT_EQ(hot.y, 16);
}

TEST(IconsTest, TheCaptionShowsTheWindowsSmallIcon) {
    HWND window = CreateWindowExA(0, "Static", "Iconic", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 80,
                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    HICON green = fromBytes(iconFile(1, {{16, plainPng(16, 0, 255, 0)}}), TRUE, 16, 16);
    HICON red = fromBytes(iconFile(1, {{32, plainPng(32, 255, 0, 0)}}), TRUE, 32, 32);
    // Paints the window afresh on each call and counts exact matches in its top left 30 × 24
    // pixels, where the caption's icon sits. Colours here are 0xRRGGBB, so red is 0xFF0000, the
    // reverse of a COLORREF.
    auto captionPixels = [window](uint32_t rgb) {
        sdui::WindowPicture picture;
        EXPECT_TRUE(sdui::drawWindowPicture(window, &picture));
        size_t n = 0;
        // The limits keep the loops inside a picture smaller than the searched corner.
        for (int y = 0; y < std::min(picture.height, 24); ++y) {
            for (int x = 0; x < std::min(picture.width, 30); ++x)
                n += picture.at(x, y) == rgb ? 1 : 0;
        }
        return n;
    };
    EXPECT_EQ(captionPixels(0x00FF00), 0u) << "no icon yet";
    // WM_SETICON answers with the icon it replaces, so 0 means there was none of that size before.
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(red)), 0);
    EXPECT_GT(captionPixels(0xFF0000), 100u) << "without a small icon the big one, made small";
    EXPECT_EQ(SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(green)), 0);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_SMALL, 0)), green);
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0)), red);
    // A small icon of 16 × 16 has 256 pixels of one colour, so more than 100 leaves room for its
    // edges being covered or scaled.
    EXPECT_GT(captionPixels(0x00FF00), 100u);
    EXPECT_EQ(captionPixels(0xFF0000), 0u) << "the small icon goes first";
    // The window still refers to both icons, so it goes before they are destroyed.
    DestroyWindow(window);
    DestroyIcon(green);
    DestroyIcon(red);
}

TEST(IconsTest, TheCursorIsOneForTheProcess) {
    HCURSOR cross = LoadCursorA(nullptr, MAKEINTRESOURCEA(OCR_CROSS));
    HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(OCR_NORMAL));
    // Sets a known start. The result is ignored because an earlier test may have left any cursor
    // behind.
    SetCursor(arrow);
    EXPECT_EQ(SetCursor(cross), arrow);
    EXPECT_EQ(GetCursor(), cross);
    // The last two numbers of the image are the hot spot, (3, 4), which lies inside the 16 × 16
    // picture as a cursor file requires.
    HCURSOR own = fromBytes(iconFile(2, {{16, plainPng(16, 0, 0, 0), 3, 4}}), FALSE, 16, 16);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(SetCursor(own), cross);
    // The cursor is the current one at this moment, so destroying it also has to clear the
    // process's cursor.
    EXPECT_TRUE(DestroyCursor(own));
    EXPECT_EQ(GetCursor(), nullptr) << "a destroyed cursor is not shown";
    // Null is the previous cursor here, as destroying it left none; the check after it shows that
    // the stale handle was not taken.
    EXPECT_EQ(SetCursor(own), nullptr);
    EXPECT_EQ(GetCursor(), nullptr) << "no cursor from a stale handle";
}

} // namespace
