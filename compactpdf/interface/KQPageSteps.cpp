/*
 * Works out a page's rotation and extends its pull pipeline by down sampling, level correction and
 * deskew. rotation_step() only computes an angle; the other steps build a node on the one that
 * reader refers to and change reader only when the new node exists. Level correction splits the
 * chain in two, measures one branch with a histogram, turns the counts into two points and a
 * table, and puts the table on the other branch. A step whose record has another kind returns 0
 * and leaves the chain as it was.
 */
#include "compactpdf/interface/KQPageSteps.h"

#include "compactpdf/interface/CompactpdfLog.h"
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
#include <vector>

unsigned kqsteps::rotation_step(int orientation, const KQRotate& record, uint32_t height, uint32_t width,
                                uint32_t dpi) {
    unsigned angle = 0;
    // Orientation codes as in TIFF and Exif. All codes but 3, 6 and 8, the mirrored ones included,
    // add no angle.
    switch (orientation) {
    case 3:
        angle = 180;
        break;
    case 6:
        angle = 90;
        break;
    case 8:
        angle = 270;
        break;
    default:
        break;
    }
    if (record.kind == 4) {
        // With automode 0 the paper size does not matter. Otherwise the page must fit, and a dpi
        // of 0 counts as not fitting, which also keeps the divisions below from dividing by 0.
        bool fits = record.automode == 0;
        if (!fits && dpi != 0) {
            // Sides in millimetres: pixels x 254 / 10 / dpi, truncated at each step.
            const uint32_t longSide = std::max(height, width) * 254u / 10u / dpi;
            // A page of 2480 x 3508 pixels at 300 dpi gives 297 and 209 mm. The long side is held
            // against the record's width, so width must be the larger paper side;
            // KqStepRecords::take() orders a caller's record that way.
            const uint32_t shortSide = std::min(height, width) * 254u / 10u / dpi;
            fits = longSide <= static_cast<uint32_t>(record.width) &&
                   shortSide <= static_cast<uint32_t>(record.height);
        }
        if (fits && (record.rotate == 90 || record.rotate == 180 || record.rotate == 270)) {
            angle += static_cast<unsigned>(record.rotate);
        }
    }
    // Both angles can add up to more than a full turn: 270 + 180 = 450 becomes 90.
    return angle % 360u;
}

int kqsteps::down_sample_step(const KQDownSample& record, uint32_t dpi, RstRoot*& reader, uint32_t width,
                              uint32_t height) {
    // The step only ever lowers the resolution; an equal one is skipped too. Compared as unsigned,
    // a negative resolution is a huge number and so also leaves the page alone.
    if (record.kind != 1 || static_cast<uint32_t>(record.resolution) >= dpi) {
        return 0;
    }
    std::unique_ptr<RstScale::ScaleCommand> command;
    switch (record.method) {
    case 0:
        command = std::make_unique<RstScale::NearestNeighbor>();
        break;
    case 1:
        command = std::make_unique<RstScale::Linear>();
        break;
    case 2:
        command = std::make_unique<RstScale::TwoDimension>();
        break;
    case 3:
        command = std::make_unique<RstScale::CubicConvolution>();
        break;
    case 4:
        command = std::make_unique<RstScale::Projection>();
        break;
    case 5:
        command = std::make_unique<RstScale::MinLightness>();
        break;
    case 6:
        command = std::make_unique<RstScale::MaxLightness>();
        break;
    case 7:
        command = std::make_unique<RstScale::BSpline>();
        break;
    default:
        return -1;
    }
    kqlog::line("Do down sample.");
    // width and height are the size of the scaled page, not of the source. The caller works them
    // out; the record's resolution only decided above whether to scale.
    RstRoot* scaled =
        RstScale::create(reader, static_cast<int32_t>(width), static_cast<int32_t>(height), command.get());
    if (scaled == nullptr) {
        return -1;
    }
    reader = scaled;
    return 0;
}

int kqsteps::divide_mode(int value) {
    return value >= 0 && value <= 4 ? value : 0;
}

KqLevelPoints kqsteps::level_points(const uint32_t counts[256], const KqLevelSettings& s) {
    uint32_t dark = 0;
    uint32_t light = 0;
    for (int i = 0; i < 256; ++i) {
        (i < 128 ? dark : light) += counts[i];
    }
    // Percentages of the ini are taken as given; negative ones count as 0.
    const long double tb =
        static_cast<long double>(static_cast<uint32_t>(std::max(s.blevel, 0))) * dark * 0.01L;
    const long double tw =
        static_cast<long double>(static_cast<uint32_t>(std::max(s.wlevel, 0))) * light * 0.01L;
    // The fraction is dropped: 10 % of 1005 dark pixels is 100.5 and gives a threshold of 100, so
    // the point is the first level at which the running count reaches 101. A threshold of 0 stops
    // at the first level that holds any pixel.
    const uint64_t blackThreshold = static_cast<uint64_t>(tb);
    const uint64_t whiteThreshold = static_cast<uint64_t>(tw);
    // These values stay when no running count exceeds its threshold, as with an empty histogram or
    // a very high percentage.
    KqLevelPoints p{0, 255};
    uint64_t sum = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        sum += counts[i];
        if (sum > blackThreshold) {
            p.black = i;
            break;
        }
    }
    sum = 0;
    for (int i = 255; i >= 0; --i) {
        sum += counts[i];
        if (sum > whiteThreshold) {
            p.white = static_cast<uint32_t>(i);
            break;
        }
    }
    p.black = std::min<uint32_t>(p.black, 102);
    // For L*a*b* a wlstar of 95 gives 95 * 255 / 100 = 242. A small wlstar can land below the
    // black point: 20 gives 51, and with a black point of 102 the last step then lifts white to
    // 103.
    if (p.white < 230) {
        // No clear paper level: YCbCr keeps the full range, L*a*b* the output white's level.
        p.white = s.method != 0 ? 255u : static_cast<uint32_t>(std::clamp(s.wlstar, 0, 100) * 255 / 100);
    }
    // The table divides by W - B: the white point always lies above the black point.
    p.white = std::max(p.white, p.black + 1);
    return p;
}

void kqsteps::level_table(const KqLevelPoints& p, const KqLevelSettings& s, uint8_t table[3 * 256]) {
    int32_t lo = 0;
    int32_t hi = 255;
    // Only method 0 has an output range of its own, given as L* from 0 to 100 and brought to 8
    // bits: a blstar of 10 becomes 25. Other methods spread to the full 0 to 255.
    if (s.method == 0) {
        lo = std::clamp(s.blstar, 0, 100) * 255 / 100;
        hi = std::clamp(s.wlstar, 0, 100) * 255 / 100;
    }
    const int32_t b = static_cast<int32_t>(p.black);
    // Repeats the rule of level_points(), so points from elsewhere cannot make the divisor below 0
    // or negative.
    const int32_t w = static_cast<int32_t>(std::max(p.white, p.black + 1));
    for (int32_t i = 0; i < 256; ++i) {
        int32_t v = lo;
        if (i >= w) {
            v = hi;
        } else if (i > b) {
            // With B 20, W 220 and the range 0 to 255, level 120 becomes 255 * 100 / 200 = 127.
            // When hi is below lo the same formula gives a falling ramp.
            v = lo + (hi - lo) * (i - b) / (w - b);
        }
        table[i] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        table[256 + i] = static_cast<uint8_t>(i);
        table[512 + i] = static_cast<uint8_t>(i);
    }
}

namespace {

// Null in gives null out, so the result of a create call can be passed straight through and tested
// once afterwards.
RstRead* as_reader(RstRoot* node) {
    return dynamic_cast<RstRead*>(node);
}

} // namespace

int kqsteps::auto_level_step(const KQAutoLevel& record, uint32_t dpi, RstRoot*& reader, uint32_t width,
                             uint32_t height, int buffering) {
    if (record.kind != 2) {
        return 0;
    }
    const KqLevelSettings s{record.blevel, record.wlevel, record.blstar, record.wlstar, record.method};
    const bool ycc = s.method != 0;
    kqlog::line(ycc ? "Do auto level(YCbCr)." : "Do auto level(L*a*b*).");
    const RstHeader h(reader);
    // A page without a colour type counts as not grey and is converted as a colour page.
    const bool grey = h.color_type != nullptr && h.color_type->is_gray();
    RstRoot* page = reader;
    if (ycc) {
        if (!grey) {
            page = RstTransformColorTo::create(as_reader(reader), RstColorType::ycbcr());
        }
    } else {
        page = RstTransformColorTo::create(as_reader(reader),
                                           grey ? RstColorType::lstar() : RstColorType::lab());
    }
    if (page == nullptr) {
        return -1;
    }
    // The chain goes on through one branch; the other feeds the analysis.
    RstDivide* divide = RstDivide::create(as_reader(page), kqsteps::divide_mode(buffering), 8);
    if (divide == nullptr) {
        return -1;
    }
    // Both readers deliver the same converted page. The analysis branch is used up by the
    // histogram while the chain branch waits to be pulled later, which is why the page goes
    // through the divider at all.
    RstRead* chain = divide->create_reader();
    RstRead* analysis = divide->create_reader();
    if (!ycc && analysis != nullptr) {
        analysis = as_reader(RstTransformColorTo::create(analysis, RstColorType::lstar()));
    }
    // A page 2480 pixels wide at 300 dpi is analysed at 2480 * 100 / 300 = 826. The product is
    // made in 64 bits so that it cannot wrap, and the lower limit of 1 keeps a very narrow page
    // from getting a size of 0.
    if (dpi > 150 && analysis != nullptr) {
        const RstScale::NearestNeighbor nearest;
        const uint32_t w = std::max<uint32_t>(static_cast<uint32_t>(uint64_t{width} * 100 / dpi), 1);
        const uint32_t ht = std::max<uint32_t>(static_cast<uint32_t>(uint64_t{height} * 100 / dpi), 1);
        analysis = as_reader(
            RstScale::create(analysis, static_cast<int32_t>(w), static_cast<int32_t>(ht), &nearest));
    }
    if (analysis == nullptr || chain == nullptr) {
        return -1;
    }
    RstHistogramDataList list;
    RstRootPtr histogram(RstHistogram::create(analysis, &list));
    // level_points() reads 256 counts through a bare pointer, so the size has to be checked here.
    if (!histogram || list.empty() || list[0].counts.size() != 256) {
        return -1;
    }
    // Entry 0 belongs to the first channel, the only one that level_table() changes.
    const KqLevelPoints p = kqsteps::level_points(list[0].counts.data(), s);
    const std::string points =
        "org_BLevel=" + std::to_string(p.black) + " org_WLevel=" + std::to_string(p.white);
    if (ycc) {
        kqlog::line("IPAutoLevelYCbCr : " + points);
    } else if (kqlog::level() >= 1) {
        kqlog::write("IPAutoLevelLab : " + points);
        kqlog::end_line();
    }
    histogram.reset(); // frees the analysis branch
    uint8_t table[3 * 256];
    kqsteps::level_table(p, s, table);
    RstRoot* levelled = RstTransformColorLUT::create(chain, table, nullptr);
    if (levelled == nullptr) {
        return -1;
    }
    // Set last, so that each failure above leaves the caller's pointer as it was.
    reader = levelled;
    return 0;
}

int kqsteps::deskew_step(const KQDeskew& record, uint32_t dpi, RstRoot*& reader, uint32_t, uint32_t,
                         int buffering) {
    const RstHeader h(reader);
    const RstWhiteBlackColors colors(h.color_type != nullptr ? h.color_type : RstColorType::gray());
    // One background byte per sample, at least one. Samples for which the colour type has no white
    // value keep 255: with 4 samples and 3 known values, the fourth stays 255.
    std::vector<uint8_t> white(static_cast<size_t>(std::max(h.samples_per_pixel, 1)), 0xFF);
    const std::vector<uint8_t>& known = colors.white();
    std::copy_n(known.begin(), std::min(known.size(), white.size()), white.begin());
    // The kind is tested only after the header and colours were read, so reader must be a valid
    // node even when the step is off.
    if (record.kind != 3) {
        return 0;
    }
    // A mismatch is only logged; deskew goes on with the filled-up background.
    if (known.size() < white.size()) {
        kqlog::line("IPDeskew : Caution, num_p is not match to white data vector size.");
    }
    kqlog::line("Do deskew.");
    RstDeskewParams params;
    params.range = static_cast<uint32_t>(record.detectangle);
    params.confidence_threshold = static_cast<uint32_t>(record.availability);
    params.resolution_dpi = dpi;
    params.method = record.interpolate >= 1 && record.interpolate <= 3 ? record.interpolate : 0;
    params.background = white.data();
    params.keep_size = 1;
    params.detection = RstDetectSkewAngleParams::library_defaults();
    // Anything but 1, an unset -1 included, selects mode 0.
    params.mode = record.documenttype == 1 ? 1 : 0;
    params.divide_mode = kqsteps::divide_mode(buffering);
    RstRoot* straight = RstDeskew::create_from_params(reader, params);
    if (straight == nullptr) {
        return -1;
    }
    reader = straight;
    return 0;
}
