#pragma once

#include "compactpdf/rst/framework/RstReadCallback.h"

/// The factory of the cancellable read decorator.
class RstCallback {
public:
    /// A new RstReadCallback over source. A null source reports -2 under "RstCallback::create()" and
    /// answers null.
    static RstReadCallback* create(RstRead* source, const RstReadCallbackHandler& handler);
};
