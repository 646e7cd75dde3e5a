#pragma once
// The page image steps of the per-page chain: rotation (an attribute of the PDF page), down sampling,
// automatic level correction and deskew. Each of the three pixel steps replaces the chain's last node
// by a new node built on it when its record is on; it answers 0, or -1 when it cannot be done (the
// caller logs the step's detail). A node failure travels as RstStatus.

#include "compactpdf/interface/KQMRCPDF.h"

#include <cstdint>

class RstRoot;

/// Settings of the level table, after the merge with the ini.
struct KqLevelSettings {
    int blevel;
    int wlevel;
    int blstar;
    int wlstar;
    int method;
};
struct KqLevelPoints {
    uint32_t black;
    uint32_t white;
};

namespace kqsteps {

/// The page's rotation in degrees (0, 90, 180 or 270): the orientation code's angle plus the record's
/// rotate when its record is on and the page fits the paper (or automode is 0).
unsigned rotation_step(int orientation, const KQRotate& record, uint32_t height, uint32_t width,
                       uint32_t dpi);
/// Down sampling to the record's resolution when it is below dpi; -1 for an unknown method.
int down_sample_step(const KQDownSample& record, uint32_t dpi, RstRoot*& reader, uint32_t width,
                     uint32_t height);
/// Automatic level correction of the first channel (kind 2): method non-zero levels Y of YCbCr (a grey
/// page stays grey), method 0 levels L* of L*a*b* (L* for a grey page). The black and white points come
/// from the histogram of an analysis branch brought to 100 dpi from dpi, the page's resolution as the
/// reader delivers it (after down sampling; pages at 150 dpi or less are analysed whole, and the branch
/// keeps at least one pixel each way). buffering is the ini's fan-out value. -1 when it cannot be done.
int auto_level_step(const KQAutoLevel& record, uint32_t dpi, RstRoot*& reader, uint32_t width,
                    uint32_t height, int buffering);
/// Deskew (kind 3): measured with the library's detector constants at dpi, the page's resolution as the
/// reader delivers it, and turned by the record's interpolation (1, 2 or 3; else 0) over white of the
/// page's colour type, keeping the page's size. -1 when it cannot be done.
int deskew_step(const KQDeskew& record, uint32_t dpi, RstRoot*& reader, uint32_t width, uint32_t height,
                int buffering);

/// The black point B and white point W of 256 counts: B the first level from 0 at which the running count
/// exceeds BLEVEL % of the dark half (levels 0..127), W the first level from 255 down at which it exceeds
/// WLEVEL % of the light half; B at most 102; a W below 230 becomes 255 (YCbCr) or the output white's level
/// (L*a*b*). W always lies above B, whatever the settings hold.
KqLevelPoints level_points(const uint32_t counts[256], const KqLevelSettings& s);
/// The 3 x 256 table: channel 0 maps 0..B to the low value, W..255 to the high value and rises (or falls)
/// linearly between; channels 1 and 2 are the identity. Never divides by 0 and never wraps.
void level_table(const KqLevelPoints& p, const KqLevelSettings& s, uint8_t table[3 * 256]);
/// An ini buffering value 0..4 as the fan-out mode, anything else 0.
int divide_mode(int value);

} // namespace kqsteps
