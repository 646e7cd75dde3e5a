#pragma once

#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

/// Palette expansion: a one-sample raster of indices into the colour map of its header becomes a
/// direct-colour raster of the map's channels and entry width, without colour map; the colour type stays
/// (it describes the entries).
class RstApplyColormap : public RstProcess {
public:
    /// The expanding node, or source itself when it has no colour map. Null source: -2; a colour map on
    /// a raster other than 1 unsigned raw sample: -3; index or entry bits other than 1, 8, 16: -50; all
    /// under "RstApplyColormap::create()".
    static RstRoot* create(RstRoot* source);

    /// The source's header with the map's entry bits and channels and no colour map.
    void header(RstHeader& out) override;
    /// Allocates the input line; -1 under "RstApplyColormap::initiate()" when it cannot.
    bool initiate() override;
    void reset() override { source()->reset(); }

protected:
    using RstProcess::RstProcess;
    std::unique_ptr<uint8_t[]> m_input;
    int m_inputBytes = 0;
};
