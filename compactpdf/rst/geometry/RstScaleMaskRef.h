#pragma once

#include "compactpdf/rst/framework/RstCompose.h"

#include <cstdint>
#include <memory>
#include <vector>

/// Scaling of an 8-bit image (1, 3 or 4 samples) that takes samples only from usable source pixels. The
/// second source is a reference of the image's size with one 8-bit sample per pixel, read row for row with
/// the image. Around each output sample, when some but not all neighbours are usable, every unusable
/// neighbour takes the value of one usable neighbour before the interpolation weights apply.
///
/// Output w x h with the image's header otherwise; line_bytes = w x samples.
class RstScaleMaskRefBasic : public RstCompose {
public:
    void header(RstHeader& out) override;
    int line_bytes() override;
    /// Restarts both inputs, zeroes the counters and refills the row window.
    void reset() override;

protected:
    RstScaleMaskRefBasic(RstRead* image, RstRead* reference, int32_t w, int32_t h, int32_t samples);

    /// The shared factory of the per-depth forms (Node): -2 under text for a null input or w or h of 0;
    /// the image itself (the reference released) when it already is w x h; -3 unless the image has 8
    /// bits with `samples` samples and the reference 8 bits with 1 sample and the image's size.
    template <class Node>
    static RstRoot* create_form(RstRoot* image, RstRoot* reference, int32_t w, int32_t h, int32_t samples,
                                const char* text);
    /// The shared factory of the two forms: -2 under text for a null input or w or h of 0; -3 unless the
    /// image has 8 bits with 1, 3 or 4 samples and the reference 8 bits with 1 sample; then Node8, Node24
    /// or Node32 by the image's samples.
    template <class Node8, class Node24, class Node32>
    static RstRoot* create_by_depth(RstRoot* image, RstRoot* reference, int32_t w, int32_t h,
                                    const char* text);

    /// Loads the first rows of both inputs into the window; false on a short read.
    virtual bool prepare() = 0;

    RstRead* image() const;
    RstRead* reference() const;

    int32_t m_rowsLoaded = 0;
    int32_t m_rowsOut = 0;
    int32_t m_w;
    int32_t m_h;
    uint32_t m_step = 0; ///< (H << 12) / h
    uint64_t m_pos = 0;  ///< vertical position in 1/4096 of a source row
    int32_t m_W;
    int32_t m_H;
    int32_t m_samples;
    int m_imageBytes = 0;
    int m_referenceBytes = 0;
};

/// Bilinear form: 2 x 2 neighbours; a neighbour is usable where the reference is 255.
class RstScaleMaskRefLI : public RstScaleMaskRefBasic {
public:
    /// -2 "RstScaleMaskRefLI::create()" for a null input or w or h of 0; -3 unless the image has 8 bits
    /// with 1, 3 or 4 samples and the reference 8 bits with 1 sample; then RstScaleMaskRefLI8/24/32.
    /// Takes ownership of both inputs.
    static RstRoot* create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h);

    /// Allocates the row window (-1 "RstScaleMaskRefLI::initiate()") and the position table, then prepares.
    bool initiate() override;
    int read(uint8_t* line) override;

protected:
    RstScaleMaskRefLI(RstRead* image, RstRead* reference, int32_t w, int32_t h, int32_t samples);

    bool prepare() override;

private:
    bool load_row(uint8_t* imageRow, uint8_t* referenceRow);
    void compute_row(uint8_t* line, uint32_t ty) const;

    struct Tap {
        int32_t pixel;  ///< padded index of the left neighbour
        int32_t weight; ///< weight of the right neighbour, 0..4095
    };
    std::vector<Tap> m_table;
    std::unique_ptr<uint8_t[]> m_rows; ///< upper and lower image rows, then upper and lower reference rows
    uint8_t* m_upper = nullptr;
    uint8_t* m_lower = nullptr;
    uint8_t* m_refUpper = nullptr;
    uint8_t* m_refLower = nullptr;
    int32_t m_lowerIndex = 0; ///< source row held in the lower row
};

/// One channel.
class RstScaleMaskRefLI8 final : public RstScaleMaskRefLI {
public:
    static RstRoot* create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h);

private:
    friend class RstScaleMaskRefBasic;
    using RstScaleMaskRefLI::RstScaleMaskRefLI;
};
/// Three channels.
class RstScaleMaskRefLI24 final : public RstScaleMaskRefLI {
public:
    static RstRoot* create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h);

private:
    friend class RstScaleMaskRefBasic;
    using RstScaleMaskRefLI::RstScaleMaskRefLI;
};
/// Four channels.
class RstScaleMaskRefLI32 final : public RstScaleMaskRefLI {
public:
    static RstRoot* create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h);

private:
    friend class RstScaleMaskRefBasic;
    using RstScaleMaskRefLI::RstScaleMaskRefLI;
};

/// Cubic convolution form (a = -1): 4 x 4 neighbours; a neighbour is usable where the reference is 0.
class RstScaleMaskRefCC : public RstScaleMaskRefBasic {
public:
    /// -2 "RstScaleMaskRefCC::create()" for a null input or w or h of 0; -3 unless the image has 8 bits
    /// with 1, 3 or 4 samples and the reference 8 bits with 1 sample; then RstScaleMaskRefCC8/24/32.
    /// Takes ownership of both inputs.
    static RstRoot* create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h);

    /// Five ints per output pixel i of a W -> w scaling: with q = (i + 1/2) (W << 12) / w + 6144 and
    /// f = q & 4095, the padded index of tap 0 (in 1/4096) and the distances f + 4096, f, 4096 - f,
    /// 8192 - f of the four taps from the sample point.
    static std::vector<int32_t> make_distance_table(int32_t W, int32_t w);

    /// Allocates the row window (-1 "RstScaleMaskRefCC::initiate()") and the tables, then prepares.
    bool initiate() override;
    int read(uint8_t* line) override;

protected:
    RstScaleMaskRefCC(RstRead* image, RstRead* reference, int32_t w, int32_t h, int32_t samples);

    bool prepare() override;

private:
    bool load_next();
    void compute_row(uint8_t* line, const int32_t rows[4], uint32_t a) const;

    struct Taps {
        int32_t pixel;     ///< padded index of tap 0
        int32_t weight[4]; ///< kernel weights of the four taps
    };
    std::vector<Taps> m_table;
    std::vector<int32_t> m_distance;
    std::unique_ptr<uint8_t[]> m_rows; ///< four image rows, then four reference rows, by source row mod 4
    size_t m_imageRow = 0;
    size_t m_referenceRow = 0;
    int32_t m_next = 0; ///< next source row to read
};

class RstScaleMaskRefCC8 final : public RstScaleMaskRefCC {
public:
    static RstRoot* create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h);

private:
    friend class RstScaleMaskRefBasic;
    using RstScaleMaskRefCC::RstScaleMaskRefCC;
};
class RstScaleMaskRefCC24 final : public RstScaleMaskRefCC {
public:
    static RstRoot* create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h);

private:
    friend class RstScaleMaskRefBasic;
    using RstScaleMaskRefCC::RstScaleMaskRefCC;
};
class RstScaleMaskRefCC32 final : public RstScaleMaskRefCC {
public:
    static RstRoot* create(RstRoot* image, RstRoot* reference, int32_t w, int32_t h);

private:
    friend class RstScaleMaskRefBasic;
    using RstScaleMaskRefCC::RstScaleMaskRefCC;
};

/// Brings an MRC layer up to the size of its full-size mask, interpolating only from the layer pixels
/// that the mask shows.
class RstScaleMaskRef {
public:
    /// mode 0: bilinear, with the mask reduced to the layer's size (through itself) as reference, so
    /// layer pixels near set mask bits are usable; mode 1: cubic, with the mask scaled nearest-neighbour
    /// to the layer's size, so layer pixels under clear mask bits are usable.
    /// -2 "RstScaleMaskRef::create()" for a null input or another mode; -3 unless the mask is at least as
    /// large as the layer, the layer 8 bits with 1, 3 or 4 samples, and the mask 1 or 8 bits with 1
    /// sample, both uncoded without colour map. Takes ownership of both inputs.
    static RstRoot* create(RstRoot* layer, RstRoot* mask, int mode);
};
