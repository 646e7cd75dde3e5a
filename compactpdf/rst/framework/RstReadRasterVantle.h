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

    /// Rewinds the window and makes the stage anew (the header stays); a window that cannot be rewound or
    /// a stage that cannot be made again leaves the reader without lines.
    void reset() override;

protected:
    explicit RstReadRasterVantle(InputStorage* storage);

    /// The window's stream (at the window's start before the first stage reads it); null when it cannot be
    /// made.
    RillowStream* stream();
    /// Bytes in the window.
    int32_t window_size();

private:
    std::unique_ptr<NestedInputStorage> m_window;
    RillowStream* m_stream = nullptr;
};
