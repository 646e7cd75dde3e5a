// Rescaling the page records of a PDF page. The parser places every image in page units; the canvas needs
// pixels. The first mask (or, without one, the first image) is the reference: its pixels per page unit fix
// the scale of the whole page, and the box that all placements cover becomes the page's raster. A page that
// places no image has no reference: it is its page box, white, at a resolution of its own.
#include "compactpdf/rst/pdf/RstPDFPageRecords_internal.h"

#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstPageLimit.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace rst_pdf_read {
namespace {

constexpr const char* kText = "RstReadPDFToMRCCanvasImpl::mod_imt()";
/// Placements and sizes beyond this many pixels are refused: no raster of that size can be made.
constexpr double kLimit = 1 << 30;

bool fail(int32_t status) {
    RstEnvironment::instance()->report(nullptr, status, kText);
    return false;
}

bool placed(uint32_t kind) {
    return kind == kImage || kind == kMaskOfNext || kind == kStencil || kind == kBilevel ||
           kind == kBilevelInverted;
}

/// Rounds half away from zero; false for a value that is not finite or too large for a raster.
bool rounded(double value, int32_t& out) {
    if (!std::isfinite(value) || std::fabs(value) > kLimit) {
        return false;
    }
    out = static_cast<int32_t>(std::lround(value));
    return true;
}

int32_t signed_word(const uint8_t* record, int index) {
    return static_cast<int32_t>(word(record, index));
}

/// The most pixels a side of a page may have in the PDF writers.
constexpr uint32_t kWriterSideLimit = 0x7FFF;

} // namespace

bool paints_nothing(const std::vector<uint8_t*>& records) {
    for (size_t i = 1; i + 1 < records.size(); ++i) {
        if (placed(word(records[i], kKind))) {
            return false;
        }
    }
    return true;
}

uint32_t blank_page_dpi(uint32_t width600, uint32_t height600) {
    const auto side = [](uint32_t units, uint32_t dpi) {
        return static_cast<uint64_t>(std::floor(units * (dpi / 600.0) + 0.5));
    };
    uint32_t dpi = static_cast<uint32_t>(kRstDefaultDpi);
    while (dpi > 1 && (side(width600, dpi) > kWriterSideLimit || side(height600, dpi) > kWriterSideLimit ||
                       !rst_pixels_within_limit(side(width600, dpi), side(height600, dpi)))) {
        --dpi;
    }
    return dpi;
}

bool rescale_page_records(const std::vector<uint8_t*>& records, int32_t& originX, int32_t& originY) {
    int32_t pageWidth = 0;
    int32_t pageHeight = 0;
    return rescale_page_records(records, originX, originY, pageWidth, pageHeight);
}

bool rescale_page_records(const std::vector<uint8_t*>& records, int32_t& originX, int32_t& originY,
                          int32_t& pageWidth, int32_t& pageHeight) {
    // Object records lie between the head and the end record.
    if (records.size() < 2) {
        return fail(INVALID_DATA);
    }
    uint8_t* head = records[0];
    const size_t objects = records.size() - 2;
    auto object = [&](size_t i) { return records[i + 1]; };
    if (paints_nothing(records)) {
        // No image to take the scale from: the page box at its own resolution is the whole raster.
        const double scale = blank_page_dpi(word(head, kHeadWidth), word(head, kHeadHeight)) / 600.0;
        int32_t xResolution, yResolution;
        if (!rounded(word(head, kHeadWidth) * scale, pageWidth) ||
            !rounded(word(head, kHeadHeight) * scale, pageHeight) ||
            !rounded(word(head, kHeadXResolution) * scale, xResolution) ||
            !rounded(word(head, kHeadYResolution) * scale, yResolution)) {
            return fail(INVALID_DATA);
        }
        originX = originY = 0;
        set_word(head, kHeadWidth, static_cast<uint32_t>(pageWidth));
        set_word(head, kHeadHeight, static_cast<uint32_t>(pageHeight));
        set_word(head, kHeadXResolution, static_cast<uint32_t>(xResolution));
        set_word(head, kHeadYResolution, static_cast<uint32_t>(yResolution));
        return true;
    }

    // The reference: the first mask or stencil, else the first image.
    const uint8_t* reference = nullptr;
    for (size_t i = 0; i < objects && reference == nullptr; ++i) {
        const uint32_t kind = word(object(i), kKind);
        if (kind == kMaskOfNext || kind == kStencil) {
            reference = object(i);
        }
    }
    for (size_t i = 0; i < objects && reference == nullptr; ++i) {
        const uint32_t kind = word(object(i), kKind);
        if (kind == kImage || kind == kBilevel || kind == kBilevelInverted) {
            reference = object(i);
        }
    }
    if (reference == nullptr) {
        return fail(INVALID_DATA);
    }
    const double a = float_word(reference, kMatrixA);
    const double d = float_word(reference, kMatrixD);
    if (a == 0.0 || d == 0.0 || !std::isfinite(a) || !std::isfinite(d)) {
        return fail(INVALID_DATA);
    }
    const double sx = word(reference, kImageWidth) / std::fabs(a);
    const double sy = word(reference, kImageHeight) / std::fabs(d);

    // The box all placements cover, in pixels.
    bool first = true;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    for (size_t i = 0; i < objects; ++i) {
        const uint8_t* r = object(i);
        if (!placed(word(r, kKind))) {
            continue;
        }
        if (float_word(r, kMatrixB) != 0.0f || float_word(r, kMatrixC) != 0.0f) {
            return fail(INVALID_DATA);
        }
        // Only upright placements: a mirrored image would be drawn unmirrored.
        if (!(float_word(r, kMatrixA) > 0.0f) || !(float_word(r, kMatrixD) < 0.0f)) {
            return fail(NOT_IMPLEMENTED);
        }
        int32_t x0, yB, height, width;
        if (!rounded(signed_word(r, kMatrixE) * sx, x0) || !rounded(signed_word(r, kMatrixF) * sy, yB) ||
            !rounded(float_word(r, kMatrixD) * sy, height) || !rounded(float_word(r, kMatrixA) * sx, width) ||
            !rounded(static_cast<double>(x0) + width, width) ||
            !rounded(static_cast<double>(yB) + height, height)) {
            return fail(INVALID_DATA);
        }
        const int32_t x1 = width;
        const int32_t yA = height;
        if (first) {
            left = x0, top = yA, right = x1, bottom = yB;
            first = false;
        } else {
            left = std::min(left, x0), top = std::min(top, yA);
            right = std::max(right, x1), bottom = std::max(bottom, yB);
        }
    }
    int32_t xResolution, yResolution;
    if (!rounded(word(head, kHeadWidth) * sx, pageWidth) ||
        !rounded(word(head, kHeadHeight) * sy, pageHeight) ||
        !rounded(std::floor(word(head, kHeadXResolution) * sx + 0.5), xResolution) ||
        !rounded(std::floor(word(head, kHeadYResolution) * sy + 0.5), yResolution) ||
        static_cast<int64_t>(right) - left > static_cast<int64_t>(kLimit) ||
        static_cast<int64_t>(bottom) - top > static_cast<int64_t>(kLimit)) {
        return fail(INVALID_DATA);
    }
    originX = left;
    originY = top;
    set_word(head, kHeadWidth, static_cast<uint32_t>(right - left));
    set_word(head, kHeadHeight, static_cast<uint32_t>(bottom - top));
    set_word(head, kHeadXResolution, static_cast<uint32_t>(xResolution));
    set_word(head, kHeadYResolution, static_cast<uint32_t>(yResolution));

    for (size_t i = 0; i < objects; ++i) {
        uint8_t* r = object(i);
        const uint32_t kind = word(r, kKind);
        const uint32_t coding = word(r, kCoding);
        const uint32_t color = word(r, kColorCode);
        const uint32_t width = word(r, kImageWidth);
        if (coding == kUncoded) {
            if (kind == kImage || kind == kThumbnail) {
                if (color == kColorDeviceGray) {
                    set_word(r, kBytesPerRow, width);
                } else if (color == kColorDeviceRGB || color == kColorCalRGB) {
                    set_word(r, kBytesPerRow,
                             static_cast<uint32_t>(std::min<uint64_t>(3ull * width, UINT32_MAX)));
                } else if (color == kColorDeviceCMYK) {
                    set_word(r, kBytesPerRow,
                             static_cast<uint32_t>(std::min<uint64_t>(4ull * width, UINT32_MAX)));
                }
            }
            const uint64_t need = static_cast<uint64_t>(word(r, kBytesPerRow)) * word(r, kImageHeight);
            if (need != word(r, kDataLength)) {
                return fail(NOT_IMPLEMENTED);
            }
        }
        const bool bilevelCoded = coding == kCodedMH || coding == kCodedMMR;
        if ((kind == kBilevel || kind == kBilevelThumbnail) && color == kColorDeviceGray) {
            if (coding == kUncoded) {
                set_word(r, kColorCode, kColorBilevelBlack0);
            } else if (bilevelCoded) {
                set_word(r, kColorCode, kColorBilevelWhite0);
            }
        }
        if (kind == kBilevelInverted && color == kColorDeviceGray) {
            if (coding == kUncoded) {
                set_word(r, kColorCode, kColorBilevelWhite0);
            } else if (bilevelCoded) {
                set_word(r, kColorCode, kColorBilevelBlack0);
            }
        }
        if (kind == kBilevelThumbnail) {
            set_word(r, kKind, kThumbnail);
        } else if (kind == kBilevelInverted) {
            set_word(r, kKind, kBilevel);
        }
        if (placed(kind)) {
            int32_t e, f;
            if (!rounded(signed_word(r, kMatrixE) * sx - left, e) ||
                !rounded(signed_word(r, kMatrixF) * sy - top, f)) {
                return fail(INVALID_DATA);
            }
            set_float_word(r, kMatrixA, static_cast<float>(float_word(r, kMatrixA) * sx));
            set_float_word(r, kMatrixD, static_cast<float>(float_word(r, kMatrixD) * sy));
            set_word(r, kMatrixE, static_cast<uint32_t>(e));
            set_word(r, kMatrixF, static_cast<uint32_t>(f));
        }
    }
    return true;
}

} // namespace rst_pdf_read
