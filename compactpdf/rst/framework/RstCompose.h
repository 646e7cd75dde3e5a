#pragma once

#include "compactpdf/rst/framework/RstRead.h"

/// The base of readers with several sources (alignment, composition, merge): the subclass constructor
/// links each source with add_source, in order.
class RstCompose : public RstRead {
public:
    RstCompose() = default;
    ~RstCompose() override;
};
