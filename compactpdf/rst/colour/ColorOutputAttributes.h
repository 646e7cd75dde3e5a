#pragma once

/// The layout of a run of samples: bits per sample, samples per pixel and the sample kind (0 unsigned
/// integer, 2 fixed point or 32-bit float, 3 floating point; the sample-format codes of RstHeader).
/// Transformers describe their output through it, RstColorAttributes a reader's lines.
class ColorOutputAttributes {
public:
    virtual ~ColorOutputAttributes() = default;
    /// Bits per sample.
    virtual unsigned int bits() const = 0;
    /// Samples per pixel.
    virtual unsigned int channels() const = 0;
    /// Sample kind code.
    virtual int sample_kind() const = 0;
};
