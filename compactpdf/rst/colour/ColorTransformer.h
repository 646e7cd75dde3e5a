#pragma once

#include "compactpdf/rst/colour/Cloneable.h"
#include "compactpdf/rst/colour/ColorOutputAttributes.h"

class ColorTransformer;

/// What ColorTransformer::inverse answers: a new transformer owned by the caller with status 0, or no
/// transformer with a non-zero status when the transformer has no inverse (2 for projections and matrices
/// without inverse, 3 for plain lookup tables). No transformer with status 0 means the inverse could not
/// be allocated, so callers test both.
struct InverseResult {
    ColorTransformer* transformer = nullptr;
    int status = 0;
};

/// A per-pixel colour transform: maps runs of pixels of input_channels() samples of one sample type to
/// the same number of pixels of channels() samples of another. The layout queries are constant over the
/// transformer's life; transform reads only the transformer's parameters and tables (except for the
/// general linear matrix kernel's scratch sums), so one transformer serves any number of runs on one thread.
class ColorTransformer : public ColorOutputAttributes, public Cloneable<ColorTransformer> {
public:
    /// Bits per input sample.
    virtual unsigned int input_bits() const = 0;
    /// Input samples per pixel.
    virtual unsigned int input_channels() const = 0;
    /// Sample kind of the input samples.
    virtual int input_sample_kind() const = 0;
    /// A transformer mapping this one's output layout back to its input layout (see InverseResult).
    virtual InverseResult inverse() const = 0;
    /// Transforms pixels pixels from src to dst (distinct buffers of line memory). For 1-bit samples the
    /// runs start at the most significant bit of the first byte, and bits of dst beyond the run keep their
    /// values.
    virtual void transform(const void* src, void* dst, unsigned int pixels) const = 0;
    /// Whether the transformer can be used.
    virtual bool is_valid() const = 0;
};
