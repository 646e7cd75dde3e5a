/*
 * Offers the page steps as calls on plain values instead of records: a rotation angle, scaling,
 * level correction and deskew. The three pixel steps put a new node on the caller's reader and
 * replace that pointer at the very end, so -1 leaves it unchanged. They have no on/off test of
 * their own and do their work whenever they are called. level_page() feeds one of two branches to
 * a histogram, passes the counts through level_points() and level_table(), and applies the table
 * to the other branch.
 */
#include "compactpdf/interface/PageImageSteps.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorLUT.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/colour/RstWhiteBlackColors.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/geometry/RstDeskew.h"
#include "compactpdf/rst/geometry/RstScale.h"
#include "compactpdf/rst/ops/RstHistogram.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

// Covers the three pure rotations among the TIFF and Exif orientation codes; mirrored and unknown
// codes give 0.
int angle_of_orientation(int orientation) {
    switch (orientation) {
    case 3:
        return 180;
    case 6:
        return 90;
    case 8:
        return 270;
    default:
        return 0;
    }
}

// The caller owns the command. Null marks an unknown method, which scale_page() turns into -1
// before it logs or builds anything.
std::unique_ptr<RstScale::ScaleCommand> command_of(int method) {
    switch (method) {
    case 0:
        return std::make_unique<RstScale::NearestNeighbor>();
    case 1:
        return std::make_unique<RstScale::Linear>();
    case 2:
        return std::make_unique<RstScale::TwoDimension>();
    case 3:
        return std::make_unique<RstScale::CubicConvolution>();
    case 4:
        return std::make_unique<RstScale::Projection>();
    case 5:
        return std::make_unique<RstScale::MinLightness>();
    case 6:
        return std::make_unique<RstScale::MaxLightness>();
    case 7:
        return std::make_unique<RstScale::BSpline>();
    default:
        return nullptr;
    }
}

RstRead* as_reader(RstRoot* node) {
    return dynamic_cast<RstRead*>(node);
}

} // namespace

int PageImageSteps::rotation_angle(int orientation, int kind, int rotate, int automode, uint32_t paperWidthMm,
                                   uint32_t paperHeightMm, uint32_t height, uint32_t width, uint32_t dpi) {
    int angle = angle_of_orientation(orientation);
    if (kind == 4 && (rotate == 90 || rotate == 180 || rotate == 270)) {
        // Stays false for a dpi of 0, so with automode on, a page of unknown resolution gets only
        // its orientation angle.
        bool fits = false;
        if (automode != 0 && dpi != 0) {
            const uint32_t longSide = std::max(height, width);
            const uint32_t shortSide = std::min(height, width);
            // Widened first, because times 254 a side above 16909320 pixels would wrap in 32 bits.
            // Fractions are dropped, so 5100 x 6600 pixels at 600 dpi count as 279 x 215 mm and
            // still fit a paper of exactly that size.
            const uint32_t longMm = static_cast<uint32_t>(uint64_t{longSide} * 254 / 10 / dpi);
            const uint32_t shortMm = static_cast<uint32_t>(uint64_t{shortSide} * 254 / 10 / dpi);
            fits = longMm <= paperWidthMm && shortMm <= paperHeightMm;
        }
        if (automode == 0 || fits) {
            angle += rotate;
        }
    }
    // Brings a sum such as 180 + 270 = 450 back to 90.
    return angle % 360;
}

int PageImageSteps::scale_page(int method, RstRead*& reader, uint32_t width, uint32_t height,
                               PageStepLog& log) {
    const std::unique_ptr<RstScale::ScaleCommand> command = command_of(method);
    if (!command) {
        return -1;
    }
    log.write(1, true, "Do down sample.");
    // width and height are the target size. It is not compared with the source's, so the caller
    // decides whether scaling makes sense.
    RstRoot* scaled =
        RstScale::create(reader, static_cast<int32_t>(width), static_cast<int32_t>(height), command.get());
    if (scaled == nullptr) {
        return -1;
    }
    reader = as_reader(scaled);
    return 0;
}

PageImageSteps::LevelPoints PageImageSteps::level_points(const std::vector<uint32_t>& counts,
                                                         const LevelSettings& s) {
    uint32_t dark = 0;
    uint32_t light = 0;
    // Vectors shorter than 256 are accepted here and in the loops below; their absent levels count
    // as empty.
    for (size_t i = 0; i < 256 && i < counts.size(); ++i) {
        (i < 128 ? dark : light) += counts[i];
    }
    // Without this bound a negative percentage would turn into a huge one in the cast to unsigned.
    const auto bounded = [](int v) { return static_cast<uint32_t>(std::max(v, 0)); };
    const long double tb = static_cast<long double>(bounded(s.blevel)) * dark * 0.01L;
    const long double tw = static_cast<long double>(bounded(s.wlevel)) * light * 0.01L;
    // Truncated to whole pixels. The loops look for a count strictly above the threshold, so even
    // at 0 % they pass over empty levels and stop at the first one in use.
    const uint64_t blackThreshold = static_cast<uint64_t>(tb);
    const uint64_t whiteThreshold = static_cast<uint64_t>(tw);
    LevelPoints p{0, 255};
    uint64_t sum = 0;
    for (uint32_t i = 0; i < 256 && i < counts.size(); ++i) {
        sum += counts[i];
        if (sum > blackThreshold) {
            p.black = i;
            break;
        }
    }
    sum = 0;
    // The index is signed so that the loop can end below 0. For an empty vector it starts at -1,
    // the loop does not run, and white stays 255.
    for (int i = static_cast<int>(std::min<size_t>(counts.size(), 256)) - 1; i >= 0; --i) {
        sum += counts[static_cast<size_t>(i)];
        if (sum > whiteThreshold) {
            p.white = static_cast<uint32_t>(i);
            break;
        }
    }
    // The cap comes before the white point is settled, so the last step never has to lift white
    // above 103.
    p.black = std::min<uint32_t>(p.black, 102);
    if (p.white < 230) {
        // No clear paper level: YCbCr keeps the full range, L*a*b* the output white's level.
        p.white = s.method != 0 ? 255u : static_cast<uint32_t>(std::clamp(s.wlstar, 0, 100) * 255 / 100);
    }
    // The table divides by W - B: the white point always lies above the black point.
    p.white = std::max(p.white, p.black + 1);
    return p;
}

std::vector<uint8_t> PageImageSteps::level_table(const LevelPoints& p, const LevelSettings& s) {
    int32_t lo = 0;
    int32_t hi = 255;
    // The L* settings are held to 0 to 100 before scaling, so lo and hi fit a byte: 90 becomes
    // 229.
    if (s.method == 0) {
        lo = std::clamp(s.blstar, 0, 100) * 255 / 100;
        hi = std::clamp(s.wlstar, 0, 100) * 255 / 100;
    }
    // Three blocks of 256, one per channel. Only the first is levelled; the other two map each
    // value to itself, which leaves the colour channels unchanged.
    std::vector<uint8_t> table(3 * 256);
    const int32_t b = static_cast<int32_t>(p.black);
    const int32_t w = static_cast<int32_t>(std::max(p.white, p.black + 1));
    for (int32_t i = 0; i < 256; ++i) {
        int32_t v;
        if (i <= b) {
            v = lo;
        } else if (i >= w) {
            v = hi;
        } else {
            // With B 50, W 250 and the output range 25 to 229, level 150 becomes 25 + 204 * 100 /
            // 200 = 127. Multiplying before dividing keeps the precision that integer division
            // would lose.
            v = lo + (hi - lo) * (i - b) / (w - b);
        }
        table[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        table[static_cast<size_t>(256 + i)] = static_cast<uint8_t>(i);
        table[static_cast<size_t>(512 + i)] = static_cast<uint8_t>(i);
    }
    return table;
}

int PageImageSteps::level_page(const LevelSettings& s, uint32_t currentDpi, RstRead*& reader, uint32_t width,
                               uint32_t height, int divideMode, PageStepLog& log) {
    const bool ycc = s.method != 0;
    log.write(1, true, ycc ? "Do auto level(YCbCr)." : "Do auto level(L*a*b*).");
    // Read before any conversion, because the page's own colour type decides which target is
    // chosen below.
    const RstHeader h(reader);
    const bool grey = h.color_type != nullptr && h.color_type->is_gray();
    RstRoot* page = reader;
    if (ycc) {
        // A grey page already consists of the one channel to be levelled, so it goes on without
        // conversion.
        if (!grey) {
            page = RstTransformColorTo::create(reader, RstColorType::ycbcr());
        }
    } else {
        page = RstTransformColorTo::create(reader, grey ? RstColorType::lstar() : RstColorType::lab());
    }
    if (page == nullptr) {
        return -1;
    }
    RstDivide* divide = RstDivide::create(as_reader(page), divideMode, 8);
    if (divide == nullptr) {
        return -1;
    }
    // The page is needed twice, once for measuring and once for output, and the table cannot exist
    // before the measuring is done.
    RstRead* chain = divide->create_reader();
    RstRead* analysis = divide->create_reader();
    if (!ycc) {
        analysis = as_reader(RstTransformColorTo::create(analysis, RstColorType::lstar()));
    }
    // At 600 dpi a width of 5100 shrinks to 850 for the analysis. Only this branch is scaled; the
    // chain keeps its full size.
    if (currentDpi > 150 && analysis != nullptr) {
        const RstScale::NearestNeighbor nearest;
        const uint32_t w = std::max<uint32_t>(static_cast<uint32_t>(uint64_t{width} * 100 / currentDpi), 1);
        const uint32_t ht = std::max<uint32_t>(static_cast<uint32_t>(uint64_t{height} * 100 / currentDpi), 1);
        analysis = as_reader(
            RstScale::create(analysis, static_cast<int32_t>(w), static_cast<int32_t>(ht), &nearest));
    }
    if (analysis == nullptr) {
        return -1;
    }
    RstHistogramDataList list;
    // The counts are in the list once create() returns, so the points can be worked out at once.
    RstRootPtr histogram(RstHistogram::create(analysis, &list));
    if (!histogram || list.empty()) {
        return -1;
    }
    const LevelPoints p = level_points(list[0].counts, s);
    log.write(1, ycc,
              std::string(ycc ? "IPAutoLevelYCbCr : " : "IPAutoLevelLab : ") +
                  "org_BLevel=" + std::to_string(p.black) + " org_WLevel=" + std::to_string(p.white));
    histogram.reset(); // frees the analysis branch
    const std::vector<uint8_t> table = level_table(p, s);
    // The table goes on the untouched chain branch, so the output is the full-size page in the
    // converted colour space.
    RstRoot* levelled = RstTransformColorLUT::create(chain, table.data(), nullptr);
    if (levelled == nullptr) {
        return -1;
    }
    reader = as_reader(levelled);
    return 0;
}

int PageImageSteps::deskew_page(uint32_t detectAngle, uint32_t availability, int interpolate,
                                int documentType, uint32_t dpi, RstRead*& reader, int divideMode,
                                PageStepLog& log) {
    const RstHeader h(reader);
    const RstWhiteBlackColors colors(h.color_type != nullptr ? h.color_type : RstColorType::gray());
    // The background needs a byte for every sample of a pixel. It starts as 255 throughout, and
    // the colour type's white overwrites as many samples as it has values for.
    std::vector<uint8_t> white(static_cast<size_t>(std::max(h.samples_per_pixel, 1)), 0xFF);
    const std::vector<uint8_t>& known = colors.white();
    std::copy_n(known.begin(), std::min(known.size(), white.size()), white.begin());
    // Too few white values are worth a log line but do not stop the step.
    if (known.size() < white.size()) {
        log.write(1, true, "IPDeskew : Caution, num_p is not match to white data vector size.");
    }
    log.write(1, true, "Do deskew.");
    RstDeskewParams params;
    params.range = detectAngle;
    params.confidence_threshold = availability;
    params.resolution_dpi = dpi;
    // Only 1, 2 and 3 are passed on as interpolation methods; everything else becomes 0.
    params.method = interpolate >= 1 && interpolate <= 3 ? interpolate : 0;
    params.background = white.data();
    params.keep_size = 1;
    params.detection = RstDetectSkewAngleParams::library_defaults();
    params.mode = documentType == 1 ? 1 : 0;
    params.divide_mode = divideMode;
    RstRoot* straight = RstDeskew::create_from_params(reader, params);
    if (straight == nullptr) {
        return -1;
    }
    reader = as_reader(straight);
    return 0;
}
