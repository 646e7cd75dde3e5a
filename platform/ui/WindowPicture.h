#pragma once
// Pictures of windows as the window system draws them, for the demo and for tests: a window with
// its frame, caption and every visible child, composed into one 32-bit memory bitmap, and that
// bitmap written as a PNG file.
//
// Windows that paint themselves (custom classes, owner-drawn controls, pictures in static
// controls) are asked to paint and their surfaces are copied; the built-in controls are drawn in
// a plain look of their own from the state they hold (text, check, selection, position).

#include "platform/ui/UiConstants.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sdui {

/// Pixels of a picture as 0x00RRGGBB values, rows top down.
struct WindowPicture {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    }
};

/// Draws `window` (a top-level window with its frame, or a child without one) and its visible
/// children. False when the window does not exist or is hidden.
bool drawWindowPicture(HWND window, WindowPicture* picture);

/// Writes the picture as an 8-bit RGB PNG file. False with `error` set when the file cannot be
/// written.
bool savePicturePng(const WindowPicture& picture, const std::string& path, std::string* error);

/// Both of the above: false with `error` set when the window cannot be drawn or the file written.
bool saveWindowPicture(HWND window, const std::string& path, std::string* error);

} // namespace sdui
