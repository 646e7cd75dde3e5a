#pragma once

#include <cstdint>
#include <string>
#include <vector>

class RstRead;
class RstColorType;

/// Where the page image steps write their log lines: the library's log, at or above a log level.
class PageStepLog {
public:
    virtual ~PageStepLog() = default;
    /// Writes text as one line when the log level is at least minLevel; stamped lines carry the time.
    virtual void write(int minLevel, bool stamped, const std::string& text) = 0;
};

/// The four steps the per-page chain applies to every page, each driven by one option record after its
/// merge with the ini: rotation (an attribute of the PDF page, not a change of pixels), down sampling,
/// automatic level correction and deskew. The steps keep nothing between pages. The record types are
/// those of the library's exports; any type with the named fields serves (the tests use their own).
class PageImageSteps {
public:
    /// The page's rotation in degrees (0, 90, 180 or 270): the orientation code's angle (3: 180, 6: 90,
    /// 8: 270), plus the record's rotate when the record is on (kind 4), the rotate is 90, 180 or 270, and
    /// automode is off or the page fits the paper (long side at most width mm, short side at most height mm
    /// at dpi). A dpi of 0 measures no page as fitting (no division by 0).
    template <class Rotate>
    static int rotation(int orientation, const Rotate& record, uint32_t height, uint32_t width,
                        uint32_t dpi) {
        return rotation_angle(orientation, record.kind, record.rotate, record.automode,
                              static_cast<uint32_t>(record.width), static_cast<uint32_t>(record.height),
                              height, width, dpi);
    }
    static int rotation_angle(int orientation, int kind, int rotate, int automode, uint32_t paperWidthMm,
                              uint32_t paperHeightMm, uint32_t height, uint32_t width, uint32_t dpi);

    /// Down sampling: when the record is on (kind 1) and its resolution lies below dpi, the reader is
    /// replaced by its scaling to width x height by the record's method (0 nearest neighbour, 1 linear,
    /// 2 two-dimension, 3 cubic convolution, 4 projection, 5 minimum lightness, 6 maximum lightness,
    /// 7 B-spline). Answers 0, or -1 for a method outside 0..7. Scaling failures raise RstStatus.
    template <class DownSample>
    static int down_sample(const DownSample& record, uint32_t dpi, RstRead*& reader, uint32_t width,
                           uint32_t height, PageStepLog& log) {
        if (record.kind != 1 || static_cast<uint32_t>(record.resolution) >= dpi) {
            return 0;
        }
        return scale_page(record.method, reader, width, height, log);
    }
    static int scale_page(int method, RstRead*& reader, uint32_t width, uint32_t height, PageStepLog& log);

    /// Automatic level correction (kind 2): method non-zero levels Y of YCbCr (a grey page stays grey),
    /// method 0 levels L* of L*a*b* (L* for a grey page). The black and white points come from the
    /// histogram of an analysis branch brought to 100 dpi from the page's current resolution currentDpi
    /// (after down sampling; pages at 150 dpi or less are analysed whole, and the branch keeps at least one
    /// pixel each way); the reader is replaced by the levelled page. Answers 0; failures of the nodes raise
    /// RstStatus.
    template <class AutoLevel>
    static int auto_level(const AutoLevel& record, uint32_t currentDpi, RstRead*& reader, uint32_t width,
                          uint32_t height, int divideValue, PageStepLog& log) {
        if (record.kind != 2) {
            return 0;
        }
        LevelSettings s{record.blevel, record.wlevel, record.blstar, record.wlstar, record.method};
        return level_page(s, currentDpi, reader, width, height, divide_mode(divideValue), log);
    }

    /// Deskew (kind 3): the reader is replaced by the deskewed page, measured with the library's detector
    /// constants and turned by the record's interpolation (1, 2 or 3; anything else 0) over white of the
    /// page's colour type. Answers 0; failures of the nodes raise RstStatus.
    template <class Deskew>
    static int deskew(const Deskew& record, uint32_t dpi, RstRead*& reader, uint32_t width, uint32_t height,
                      int divideValue, PageStepLog& log) {
        if (record.kind != 3) {
            return 0;
        }
        (void)width;
        (void)height;
        return deskew_page(static_cast<uint32_t>(record.detectangle),
                           static_cast<uint32_t>(record.availability), record.interpolate,
                           record.documenttype, dpi, reader, divide_mode(divideValue), log);
    }

    /// The black and white points and settings of the level table.
    struct LevelSettings {
        int blevel;
        int wlevel;
        int blstar;
        int wlstar;
        int method;
    };
    struct LevelPoints {
        uint32_t black;
        uint32_t white;
    };
    /// The black point B and white point W of the first channel's 256 counts: B the first level from 0 at
    /// which the running count exceeds BLEVEL % of the dark half (0..127), W the first level from 255 down at
    /// which it exceeds WLEVEL % of the light half; B at most 102; a W below 230 becomes 255 (YCbCr) or is
    /// kept out of the table's way (L*a*b*); W always above B.
    static LevelPoints level_points(const std::vector<uint32_t>& counts, const LevelSettings& s);
    /// The 3 x 256 table: channel 0 maps 0..B to the low value, W..255 to the high value and rises linearly
    /// between; channels 1 and 2 are the identity. Never divides by 0 and never wraps.
    static std::vector<uint8_t> level_table(const LevelPoints& p, const LevelSettings& s);
    /// An ini buffering value 0..4 as the fan-out mode, anything else 0.
    static int divide_mode(int value) { return value >= 0 && value <= 4 ? value : 0; }

private:
    static int level_page(const LevelSettings& s, uint32_t currentDpi, RstRead*& reader, uint32_t width,
                          uint32_t height, int divideMode, PageStepLog& log);
    static int deskew_page(uint32_t detectAngle, uint32_t availability, int interpolate, int documentType,
                           uint32_t dpi, RstRead*& reader, int divideMode, PageStepLog& log);
};
