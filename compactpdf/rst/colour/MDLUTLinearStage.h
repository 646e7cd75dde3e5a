#pragma once

#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>
#include <memory>

/// The arguments from which an MD-LUT interpolation stage is built: sample bits (the same in and out),
/// inputs M, outputs N, grid points G per axis and the table of G^M entries of N samples in first-slowest
/// order (entry of grid point (c0, c1, c2) at (c0 G + c1) G + c2).
struct MDLUTLinearStageArgs {
    uint8_t bits = 0;
    uint8_t inputs = 0;
    uint8_t outputs = 0;
    uint8_t gridPoints = 0;
    const void* table = nullptr;
};

/// The record an MD-LUT node keeps to build its stage (again at every reset): the stage arguments, the
/// table they point to (owned here) and the pixel-type code of the node's colour type.
struct MDLUTLinearArg_ {
    std::shared_ptr<const uint8_t[]> ownedTable;
    MDLUTLinearStageArgs stage;
    uint16_t pixelType = VANTLE_NONE;
};

/// The callback-struct stage interpolating 3- or 4-channel pixels through a table of 2^k + 1 grid points
/// per axis into 3 or 4 outputs, 8- or 16-bit samples, in integer arithmetic (tetrahedral interpolation
/// and its four-dimensional counterpart; grid point i stands for i x 2^(b - k), the last one for 2^b - 1).
/// The table is copied. The upstream passes to the new stage in every case: freed with it, or at once
/// when construction fails, which answers the status stage holding the failure (-2 for unsupported
/// arguments, -13 when the upstream's pixels are not b x M bits, -1 for memory).
VantleStage* rstCreateMDLUTLinear(VantleStage* upstream, const MDLUTLinearStageArgs* args,
                                  uint16_t pixelType);

/// a^b for b >= 0 in wrapping 32-bit arithmetic.
int32_t rstIntPower(int32_t a, int32_t b);

/// Builds the stage of an MDLUTLinearArg_ over an upstream.
struct MDLUTLinearCreator_ {
    VantleStage* operator()(VantleStage* upstream, const MDLUTLinearArg_& arg) const {
        return rstCreateMDLUTLinear(upstream, &arg.stage, arg.pixelType);
    }
};
