#pragma once
// Optimal palette of at most K colours for three-sample pixels, by Xiaolin Wu's colour
// quantisation ("Efficient statistical computations for optimal color quantization", Graphics
// Gems II): a 33 x 33 x 33 histogram of the samples' top five bits (a zero border on each axis)
// is turned into cumulative moments, so that the weight, sums and sum of squares of any box of
// cells are eight-term lookups; the cube is then cut, box by box, where the variance falls most,
// and each box's mean colour becomes a palette entry.
//
// Use: AddPixels for all the data, then ComputeMoments, Partition and BuildPalette (or one of
// its plane forms), then MapIndices / MapPixels to look colours up. Out of memory throws 8.

#include <cstdint>
#include <memory>

struct PaletteRecord;

class CColorQuantizer {
public:
    static constexpr int32_t kAxis = 33;
    static constexpr int32_t kCells = kAxis * kAxis * kAxis;
    static constexpr int32_t kMaxColors = 256;

    /// A quantiser for at most `maxColors` colours (limited to 1..256).
    explicit CColorQuantizer(int32_t maxColors);
    virtual ~CColorQuantizer();
    CColorQuantizer(const CColorQuantizer&) = delete;
    CColorQuantizer& operator=(const CColorQuantizer&) = delete;

    /// Histogram cell of three samples: (s1 >> 3) x 1089 + (s2 >> 3) x 33 + (s3 >> 3) + 1123.
    static int32_t Cell(uint8_t s1, uint8_t s2, uint8_t s3) {
        return (s1 >> 3) * 1089 + (s2 >> 3) * 33 + (s3 >> 3) + 1123;
    }

    /// Counts `count` pixels whose samples lie at the same position of the three planes, the
    /// position advancing by `step` bytes. When `cells` is given, each pixel's cell is stored there.
    void AddPixels(const uint8_t* plane1, const uint8_t* plane2, const uint8_t* plane3, uint16_t* cells,
                   int32_t count, int32_t step);
    /// Turns the histogram into moments cumulated from the origin of the cube.
    void ComputeMoments();
    /// Cuts the cube into at most K boxes; K drops to the number of boxes that hold distinct colours.
    void Partition();
    /// A palette of K entries (the caller owns it): each box's mean colour, (0, 0, 0) for an
    /// empty box. Also tags every cell with its box.
    PaletteRecord* BuildPalette();
    /// BuildPalette into three planes, `step` bytes apart.
    void BuildPalettePlanes(uint8_t* out1, uint8_t* out2, uint8_t* out3, int32_t step);
    /// BuildPalette with each component x 256, into three planes of 16-bit values `step` values apart.
    void BuildPalette16(uint16_t* out1, uint16_t* out2, uint16_t* out3, int32_t step);
    /// out[i] = palette index of cell cells[i].
    void MapIndices(const uint16_t* cells, uint8_t* out, int32_t count) const;
    /// out[i] = palette index of the pixel's cell.
    void MapPixels(const uint8_t* plane1, const uint8_t* plane2, const uint8_t* plane3, int32_t step,
                   uint8_t* out, int32_t count) const;

    int32_t GetMaxColors() const { return m_maxColors; }

private:
    struct Box {
        int32_t r0, r1, g0, g1, b0, b1, volume;
    };
    // Sums over a box, for the weight and the three sample sums.
    struct Sums {
        int64_t w, s1, s2, s3;
    };
    void EnsureTables();
    Sums BoxSums(const Box& box) const;
    float Variance(const Box& box) const;
    float Maximize(const Box& box, int axis, int32_t first, int32_t last, int32_t* cut,
                   const Sums& whole) const;
    bool Cut(Box& set1, Box& set2) const;
    void ComputeColors(uint8_t (*colors)[3]);

    int32_t m_maxColors;
    // Moments: weight and the three sample sums (64-bit so that large images cannot wrap),
    // and the sum of squares in single precision.
    std::unique_ptr<int64_t[]> m_weight, m_sum1, m_sum2, m_sum3;
    std::unique_ptr<float[]> m_squares;
    std::unique_ptr<uint8_t[]> m_tags;
    std::unique_ptr<Box[]> m_boxes;
};
