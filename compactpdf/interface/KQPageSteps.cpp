#include "compactpdf/interface/KQPageSteps.h"

#include "compactpdf/interface/CompactpdfLog.h"
#include "compactpdf/rst/geometry/RstScale.h"

#include <algorithm>
#include <memory>

unsigned kq_rotation_step(int orientation, const KQRotate& record, uint32_t height, uint32_t width,
                          uint32_t dpi) {
    unsigned angle = 0;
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
        bool fits = record.automode == 0;
        if (!fits && dpi != 0) {
            // Sides in millimetres: pixels x 254 / 10 / dpi, truncated at each step.
            const uint32_t longSide = std::max(height, width) * 254u / 10u / dpi;
            const uint32_t shortSide = std::min(height, width) * 254u / 10u / dpi;
            fits = longSide <= static_cast<uint32_t>(record.width) &&
                   shortSide <= static_cast<uint32_t>(record.height);
        }
        if (fits && (record.rotate == 90 || record.rotate == 180 || record.rotate == 270)) {
            angle += static_cast<unsigned>(record.rotate);
        }
    }
    return angle % 360u;
}

int kq_down_sample_step(const KQDownSample& record, uint32_t dpi, RstRoot*& reader, uint32_t width,
                        uint32_t height) {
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
    RstRoot* scaled =
        RstScale::create(reader, static_cast<int32_t>(width), static_cast<int32_t>(height), command.get());
    if (scaled == nullptr) {
        return -1;
    }
    reader = scaled;
    return 0;
}

// The histogram and look-up nodes of the level correction are not part of this library yet: a record
// that asks for it is refused rather than passed over.
int kq_auto_level_step(const KQAutoLevel& record, uint32_t, RstRoot*&, uint32_t, uint32_t, int) {
    return record.kind == 2 ? -1 : 0;
}

// The skew detector and the deskew node are not part of this library yet: a record that asks for them
// is refused rather than passed over.
int kq_deskew_step(const KQDeskew& record, uint32_t, RstRoot*&, uint32_t, uint32_t, int) {
    return record.kind == 3 ? -1 : 0;
}
