#pragma once

#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstProcess.h"

class RstColorType;
class RstITULABRange;

/// A colour-mapped raster in another colour type: the index data pass through unchanged and the header
/// carries the colour map converted once, at initiation.
class RstTransformColormapTo : public RstProcess {
public:
    /// Null input or an input without colour map: -2 under "RstTransformColormapTo::create()".
    static RstRoot* create(RstRead* input, const RstColorType* target, const RstITULABRange* range);

    /// The source's header with the converted map and the target colour type.
    void header(RstHeader& out) override;
    /// Converts the map; -1 under "RstTransformColormapTo::initiate()" when the source has no map or the
    /// converted map was not made.
    bool initiate() override;
    int read(uint8_t* line) override { return source()->read(line); }
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return source()->line_bytes(); }

private:
    RstTransformColormapTo(RstRead* source, const RstColorType* target, const RstITULABRange* range)
        : RstProcess(source), m_target(target), m_range(range) {}
    RstCountedHandle<RstColormap> m_colormap;
    const RstColorType* m_target;
    const RstITULABRange* m_range;
};
