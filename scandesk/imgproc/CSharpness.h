#pragma once
// Separable unsharp mask on one channel of 8-bit samples, fed band by band. Each pass (rows, then
// columns) computes out = K0 * in - sum over k = 1..R of K_k * (sample k before + sample k after),
// where K_k = G * Weight(k) follows a profile shaped by the radius and the softness, G makes the
// side weights sum to amount / 25, and K0 = 1 + that sum, so that flat areas stay unchanged. The
// products come from a table in units of 1/8; each pass clamps to 0..255.
//
// Output runs R = ceil(radius) rows behind the input: the first band yields t - R rows, a middle
// band t rows, the last band everything still owed. Rows above the image repeat the first row,
// rows below it (on the last band) the last row, columns beyond either edge the edge column.

#include <cstdint>
#include <vector>

#include "scandesk/imgproc/BandRows_internal.h"

class CSharpness {
public:
    static constexpr double kMaxRadius = 129;

    CSharpness() : CSharpness(1, 1.0, 1.0) {}
    CSharpness(int16_t amount, double radius, double softness) { Init(amount, radius, softness); }
    virtual ~CSharpness() = default;

    /// Stores the settings (radius and softness capped at 129), builds the table and starts a new
    /// image with the next Apply.
    void Init(int16_t amount, double radius, double softness);
    /// One band of one channel; source and destination point at the channel's first sample and may
    /// be the same block. Writes the rows made (see above) from the destination's first row.
    void Apply(const uint8_t* source, uint8_t* destination, int32_t width, int32_t rows,
               int32_t bytesPerPixel, int32_t bytesPerRow, int last);
    /// Profile weight at distance k.
    double Weight(int32_t k) const;
    /// R: the rows (and columns) each side a sample looks at, and the output delay in rows.
    int32_t Reach() const { return m_reach; }
    /// Table entry k for value v, in units of 1/8.
    int16_t TableEntry(int32_t k, int32_t v) const { return m_table[static_cast<size_t>(k) * 256 + v]; }
    double KernelSum() const { return m_kernelSum; }

private:
    void BuildTable();
    /// K0 * centre - sum of K_k * (neighbours), clamped to a byte.
    static uint8_t Clamp(int32_t eighths) { return eighths < 0 ? 0 : eighths >= 2048 ? 255 : eighths >> 3; }

    std::vector<int16_t> m_table;
    kernel_internal::BandRows m_rows;
    std::vector<uint8_t> m_line;
    int16_t m_amount = 1;
    double m_radius = 1;
    double m_softness = 1;
    double m_kernelSum = 1;
    int32_t m_reach = 1;
};

/// (int)ceil(x).
int32_t CeilToInt(double x);
