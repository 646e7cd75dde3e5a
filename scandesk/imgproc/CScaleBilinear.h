#pragma once
// Tent-filter scaler that serves as the bilinear method. Each output position x = i + f selects
// one of 16 phases by the top four bits of its fraction; a phase holds the weights of the source
// samples left (i, i - 1, ...) and right (i + 1, i + 2, ...) of the position under a tent that
// reaches 0.8 output pixels each way (so at a reduction it covers 0.8 / s source pixels). Weights
// are 16.16 fixed point summing to exactly 65536, with their products v * weight precomputed for
// every byte value: a tap costs one table read and one addition. Rows are filtered first into a
// line (sum >> 16), then the line along its columns (sum >> 16); source positions outside the image
// repeat the edge sample.
//
// Error against exact tent arithmetic at the same phases: each pass truncates (< 1) and the
// weights are truncated to 1/65536 with the rest put on the nearest tap (< 20 * 255 / 65536 per
// pass), so an output sample lies below the exact value by less than 2.2 and never above it by
// more than 0.2.

#include <cstdint>
#include <memory>
#include <vector>

#include "scandesk/imgproc/CScaleImage.h"

/// One phase of a tent weight table.
struct TentPhase {
    static constexpr int kNumOfWeights = 20;
    uint16_t left;
    uint16_t right;
    int32_t weight[kNumOfWeights];       // left taps first, then right taps
    int32_t product[kNumOfWeights][256]; // product[k][v] = v * weight[k]
};

/// Fills the 16 phases for the output/source ratio s (capped at 1 by the caller). A phase with
/// more than 20 taps fails the table's assertion "j + offset <= kNumOfWeights" (reported on
/// stderr, thrown as 101).
void BuildTentWeights(double s, TentPhase* table);

class CScaleBilinear : public CScaleImage {
public:
    static constexpr int kPhases = 16;

    /// Left and right margins (int)max(sw / dw, 1) + 4, top and bottom likewise from the heights.
    void SetMargins() override;
    /// Makes the line buffer and both weight tables (throws 8 when memory runs out).
    void Prepare(ScaleSize sourceBand, ScaleSize outputBand) override;
    void Scale(CImageData* source, CImageData* destination) override;

    const TentPhase* HorizontalTable() const { return m_horizontal.get(); }
    const TentPhase* VerticalTable() const { return m_vertical.get(); }

private:
    std::unique_ptr<TentPhase[]> m_horizontal, m_vertical;
    std::vector<uint8_t> m_line;
};
