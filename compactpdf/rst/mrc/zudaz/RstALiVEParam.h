#pragma once

#include <cstdint>

/// The parameter block of the text and line detector and of its component cleaning, filled from the
/// resolution, the strip height and the strip overlap.
struct RstALiVEParam {
    uint32_t strip_height = 0;
    uint32_t overlap = 0;
    uint32_t resolution = 0;
    uint32_t dark_threshold = 30;
    uint32_t contour_distance = 30;
    uint32_t contour_share = 10;
    uint32_t output_mode = 2;
    uint32_t closing_radius = 1;
    uint32_t window_size = 0;
    uint32_t small_size = 0;
    uint32_t light_threshold = 20;

    /// The block for a page of resolutionDpi cut in strips of stripHeight rows overlapping by overlap
    /// rows. An overlap of 75 stands for half the average window, except at 400 dpi.
    static RstALiVEParam fill(uint32_t resolutionDpi, uint32_t stripHeight, uint32_t overlap) {
        RstALiVEParam p;
        p.resolution = resolutionDpi;
        p.strip_height = stripHeight;
        p.window_size = resolutionDpi * 15 / 40 + 1;
        p.small_size = (resolutionDpi * 3 + 200) / 400;
        p.overlap = overlap == 75 && resolutionDpi != 400 ? p.window_size / 2 : overlap;
        return p;
    }
};
