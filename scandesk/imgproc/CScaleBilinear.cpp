/*
 * Scales a band with fixed point tent weights, first down the rows into m_line, then along that
 * line. Init has to come first because the margins and both weight tables depend on the
 * whole-image sizes. Prepare builds one table per axis, and Scale picks a phase from the fraction
 * of the position and sums ready-made products. Taps are limited to the whole image first and to
 * the block second, so a tap at a band border uses the real neighbour when the block holds it.
 */
#include "scandesk/imgproc/CScaleBilinear.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Image/CImageData.h"
#include "scandesk/imgproc/ScaleSteps_internal.h"

using namespace scale_internal;

void BuildTentWeights(double s, TentPhase* table) {
    for (int p = 0; p < CScaleBilinear::kPhases; ++p) {
        TentPhase& e = table[p];
        const double t = p * 0.0625;
        // 1. Tap positions (in output pixels) left and right of the sample position.
        double x[TentPhase::kNumOfWeights + 1];
        int n = 0, left = 0;
        const auto add = [&](double position) {
            // Taps lie s apart over a width of 1.6, so there are about 1.6 / s of them: a 20 to 1
            // reduction (s = 0.05) needs more than 20 and throws out of Prepare.
            if (n >= TentPhase::kNumOfWeights) {
                std::fprintf(
                    stderr,
                    "Assertion failed: j + offset <= kNumOfWeights, file Image\\ScaleImg, line 632\n");
                ComThrow(kComErrAboveBlock);
            }
            x[n++] = position;
        };
        // With s = 1 and p = 4 the taps lie at -0.25 and 0.75 and weigh 49152 and 16384. For p = 3
        // the right tap at 0.8125 is out of reach, so the left sample gets all 65536.
        for (double v = -t * s; v > -0.8; v -= s)
            add(v);
        left = n;
        for (double v = (1 - t) * s; v < 0.8; v += s)
            add(v);
        double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += 1 - std::fabs(x[k]);
        // 2. Weights truncated to 16.16.
        int64_t total = 0;
        for (int k = 0; k < n; ++k) {
            e.weight[k] = static_cast<int32_t>((1 - std::fabs(x[k])) / sum * 65536.0);
            total += e.weight[k];
        }
        for (int k = n; k < TentPhase::kNumOfWeights; ++k)
            e.weight[k] = 0;
        e.left = static_cast<uint16_t>(left);
        e.right = static_cast<uint16_t>(n - left);
        // 4. The rest goes to the tap nearest the sample position.
        const int64_t excess = total - 65536;
        if (excess != 0 && n > 0) {
            // weight[0] is the first left tap and weight[left] the first right one. A side without
            // taps falls back to the other.
            const int nearest = p < 8 ? (left > 0 ? 0 : left) : (n > left ? left : 0);
            e.weight[nearest] -= static_cast<int32_t>(excess);
        }
        // 5. Products for every byte value.
        for (int k = 0; k < TentPhase::kNumOfWeights; ++k)
            for (int v = 0; v < 256; ++v)
                e.product[k][v] = v * e.weight[k];
    }
}

void CScaleBilinear::SetMargins() {
    const double rx = static_cast<double>(m_source.width) / m_output.width;
    const double ry = static_cast<double>(m_source.height) / m_output.height;
    // A reduction's tent reaches 0.8 * rx source columns, well inside this margin: 1000 columns to
    // 400 give rx = 2.5, a reach of 2 and a margin of 6.
    m_marginLeft = m_marginRight = static_cast<int32_t>(std::max(rx, 1.0)) + 4;
    m_marginTop = m_marginBottom = static_cast<int32_t>(std::max(ry, 1.0)) + 4;
}

void CScaleBilinear::Prepare(ScaleSize sourceBand, ScaleSize outputBand) {
    CScaleImage::Prepare(sourceBand, outputBand);
    // The old tables go first, so a repeated Prepare does not hold two sets at once; one table
    // takes about 330 KB.
    m_horizontal.reset();
    m_vertical.reset();
    m_horizontal.reset(new (std::nothrow) TentPhase[kPhases]);
    m_vertical.reset(new (std::nothrow) TentPhase[kPhases]);
    if (m_horizontal == nullptr || m_vertical == nullptr)
        ComThrow(kComErrOutOfMemory);
    try {
        m_line.assign(static_cast<size_t>(std::max(sourceBand.width, 0)), 0);
    } catch (const std::bad_alloc&) {
        ComThrow(kComErrOutOfMemory);
    }
    // An enlargement has a ratio above 1, and taps that far apart could all miss the 0.8 reach: at
    // ratio 2 and phase 8 they would lie at -1 and 1. The cap prevents that.
    BuildTentWeights(std::min(static_cast<double>(m_output.width) / m_source.width, 1.0), m_horizontal.get());
    BuildTentWeights(std::min(static_cast<double>(m_output.height) / m_source.height, 1.0), m_vertical.get());
}

void CScaleBilinear::Scale(CImageData* source, CImageData* destination) {
    const Job job = BeginScale(*source, *destination, false);
    if (job.channels == 0 || m_vertical == nullptr)
        return;
    const int32_t channels = job.channels;
    const ImageBounds& sb = job.source;
    // 1. Absolute positions: taps address whole-image rows and columns, found in the block by
    // subtracting its origin.
    const int32_t width = job.width, rows = job.rows;
    const int32_t lineWidth = source->Width();
    if (static_cast<int32_t>(m_line.size()) < lineWidth)
        m_line.resize(static_cast<size_t>(lineWidth));
    const Fixed32 sx = Fixed32::FromDouble(job.sx), sy = Fixed32::FromDouble(job.sy);
    const int32_t sw = m_source.width, sh = m_source.height;
    const uint8_t* taps[TentPhase::kNumOfWeights];
    for (int32_t c = 0; c < channels; ++c) {
        const Plane s = PlaneOf(*source, c), d = PlaneOf(*destination, c);
        Fixed32 y = Fixed32::FromDouble(job.y0);
        for (int32_t j = 0; j < rows; ++j, y += sy) {
            // 2. The phase of the row position and its tap rows.
            const TentPhase& v = m_vertical[y.fraction >> 28];
            const int n = v.left + v.right;
            for (int k = 0; k < v.left; ++k)
                taps[k] = s.Row(ClampIndex(std::max(y.integer - k, 0) - sb.top, s.rows));
            for (int k = 0; k < v.right; ++k)
                taps[v.left + k] = s.Row(ClampIndex(std::min(y.integer + 1 + k, sh - 1) - sb.top, s.rows));
            // 3. Vertical pass over the band's columns.
            for (int32_t x = 0; x < lineWidth; ++x) {
                int32_t sum = 0;
                const intptr_t at = static_cast<intptr_t>(x) * s.bytesPerPixel;
                for (int k = 0; k < n; ++k)
                    sum += v.product[k][taps[k][at]];
                m_line[x] = static_cast<uint8_t>(sum >> 16);
            }
            // 4. Horizontal pass along the line.
            uint8_t* out = d.Row(j);
            Fixed32 x = Fixed32::FromDouble(job.x0);
            for (int32_t k = 0; k < width; ++k, x += sx) {
                // The top four bits of the fraction pick the phase: 0.5 is 0x80000000, which
                // shifts down to 8.
                const TentPhase& h = m_horizontal[x.fraction >> 28];
                int32_t sum = 0;
                for (int t = 0; t < h.left; ++t)
                    sum += h.product[t][m_line[ClampIndex(std::max(x.integer - t, 0) - sb.left, lineWidth)]];
                for (int t = 0; t < h.right; ++t)
                    sum += h.product[h.left + t][m_line[ClampIndex(
                        std::min(x.integer + 1 + t, sw - 1) - sb.left, lineWidth)]];
                out[k * d.bytesPerPixel] = static_cast<uint8_t>(sum >> 16);
            }
        }
    }
}
