/*
 * Gathers the caller's page-step records and settles them against the ini. take() tells a record's
 * type by its leading kind and copies it into the member for that step. merge() belongs after the
 * last take(), since it overrides, switches off or completes what was gathered. Afterwards a step
 * is on exactly when its record's kind is its own number, 1 to 4.
 */
#include "compactpdf/interface/KQStepRecords.h"

#include <cstdint>
#include <utility>

bool KqStepRecords::take(const void* record) {
    // The kind is read before the type is known, so record must not be null, must begin with an
    // int32_t and must be as large as the struct its kind stands for.
    const int32_t kind = *static_cast<const int32_t*>(record);
    switch (kind) {
    // An empty record is accepted but changes nothing; it does not switch off a step taken
    // earlier.
    case 0:
        return true;
    case 1:
        down_sample = *static_cast<const KQDownSample*>(record);
        return true;
    case 2:
        auto_level = *static_cast<const KQAutoLevel*>(record);
        return true;
    case 3:
        deskew = *static_cast<const KQDeskew*>(record);
        return true;
    case 4:
        rotate = *static_cast<const KQRotate*>(record);
        // Keeps the larger paper side in width, as the fit test of the rotation expects: 210 x 297
        // is stored as 297 x 210.
        if (static_cast<uint32_t>(rotate.width) < static_cast<uint32_t>(rotate.height)) {
            std::swap(rotate.width, rotate.height);
        }
        return true;
    default:
        return false;
    }
}

namespace {

// -1 marks a field the caller left open; other values, 0 included, are kept.
void fill(int32_t& field, int iniValue) {
    if (field == -1) {
        field = iniValue;
    }
}

} // namespace

void KqStepRecords::merge(const KqSettings& s) {
    // FORCE 1: the ini record; FORCE -1: the step off; otherwise -1 fields of an own-kind record.
    const KqIniDownSample& d = s.down_sample;
    if (d.force == 1) {
        down_sample = KQDownSample{1, d.resolution, d.method};
    } else if (d.force == -1) {
        down_sample.kind = 0;
    } else if (down_sample.kind == 1) {
        fill(down_sample.method, d.method);
    }
    // Also reached by a forced ini record. A resolution of 5 is raised to 10, while 700 turns the
    // step off. Negative values other than -1 are huge as unsigned and turn it off too. A -1 takes
    // the ini value as it stands, without these limits.
    if (down_sample.kind == 1) {
        if (down_sample.resolution == -1) {
            down_sample.resolution = d.resolution;
        } else if (static_cast<uint32_t>(down_sample.resolution) < 10u) {
            down_sample.resolution = 10;
        } else if (static_cast<uint32_t>(down_sample.resolution) > 600u) {
            down_sample.kind = 0;
        }
    }

    const KqIniAutoLevel& a = s.auto_level;
    // A forced step runs even when the caller passed no record for it, because the whole record,
    // kind included, is replaced.
    if (a.force == 1) {
        auto_level = KQAutoLevel{2, a.blevel, a.wlevel, a.blstar, a.wlstar, a.method};
    } else if (a.force == -1) {
        auto_level.kind = 0;
    } else if (auto_level.kind == 2) {
        fill(auto_level.blevel, a.blevel);
        fill(auto_level.wlevel, a.wlevel);
        fill(auto_level.blstar, a.blstar);
        fill(auto_level.wlstar, a.wlstar);
        fill(auto_level.method, a.method);
    }

    const KqIniDeskew& k = s.deskew;
    if (k.force == 1) {
        deskew = KQDeskew{3, k.detectangle, k.availability, k.interpolate, k.documenttype};
    } else if (k.force == -1) {
        deskew.kind = 0;
    } else if (deskew.kind == 3) {
        fill(deskew.detectangle, k.detectangle);
        fill(deskew.availability, k.availability);
        fill(deskew.interpolate, k.interpolate);
        fill(deskew.documenttype, k.documenttype);
    }

    const KqIniRotate& r = s.rotate;
    if (r.force == 1) {
        rotate = KQRotate{4, r.rotate, r.automode, r.width, r.height};
    } else if (r.force == -1) {
        rotate.kind = 0;
    } else if (rotate.kind == 4) {
        fill(rotate.rotate, r.rotate);
        fill(rotate.automode, r.automode);
        fill(rotate.width, r.width);
        fill(rotate.height, r.height);
    }
}
