#pragma once

#include "compactpdf/rst/framework/InputStorage.h"
#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "compactpdf/rst/framework/RillowStream.h"
#include "compactpdf/rst/framework/RstReadVantle.h"

#include <memory>

/// A stage reader over a window of an input storage (not owned): from the storage's position when the
/// reader is made to its end, offered to the stage as a stream.
class RstReadRasterVantle : public RstReadVantle {
public:
    ~RstReadRasterVantle() override;

protected:
    explicit RstReadRasterVantle(InputStorage* storage);

    /// The window's stream (at the window's start before the first stage reads it); null when it cannot be
    /// made.
    RillowStream* stream();
    /// Bytes in the window.
    int32_t window_size();

    bool rewind_input() override;

private:
    std::unique_ptr<NestedInputStorage> m_window;
    RillowStream* m_stream = nullptr;
};
