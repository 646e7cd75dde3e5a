/*
 * Smooths an 8-bit image by keeping, for each sample column of the widened rows, the sum over the
 * rows now in the window. The first read fills these sums from the whole ring buffer, and later
 * reads only exchange the row that leaves for the row that enters. Each output sample then adds up
 * w neighbouring sums of its own channel. The sums and the ring must move together, which is why
 * skip goes through read and reset forces a refill.
 */
#include "compactpdf/rst/ops/RstAverageFilterN.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"

#include <new>

namespace {
constexpr const char* kAverageCreateText = "RstAverageFilterN::create()";
} // namespace

template <int N>
RstRoot* RstAverageFilterN<N>::create(RstRoot* source, const RstFilterWindow& window, const uint8_t* fill) {
    RstCreateGuard guard(source);
    auto* reader = dynamic_cast<RstRead*>(source);
    if (reader == nullptr || !window.valid()) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kAverageCreateText);
        return nullptr;
    }
    if (window.width == 1 && window.height == 1) {
        guard.disarm();
        return source;
    }
    const RstHeader h(source);
    if (h.colormap || h.coding != RstHeader::CODING_RAW || h.bits_per_sample != 8 ||
        h.samples_per_pixel != N || h.width < 1) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kAverageCreateText);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstAverageFilterN<N>(reader, window, fill), guard);
}

template <int N> bool RstAverageFilterN<N>::initiate() {
    if (!this->ok()) {
        return false;
    }
    try {
        // The window overhangs the line by w - 1 pixels in total, so there are that many more
        // columns than output pixels. For width 100, w = 5 and N = 3 this gives 104 * 3 = 312
        // sums, and the last output sample, 299, reads up to index 299 + 4 * 3 = 311.
        m_sums.assign((static_cast<size_t>(this->m_width) + static_cast<size_t>(m_window.width) - 1) * N, 0);
    } catch (const std::bad_alloc&) {
        RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstAverageFilterN::initiate()");
        return false;
    }
    return true;
}

template <int N> void RstAverageFilterN<N>::add_row(const uint8_t* row, int sign) {
    const size_t count = m_sums.size();
    if (sign > 0) {
        for (size_t i = 0; i < count; ++i) {
            m_sums[i] += row[i];
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            m_sums[i] -= row[i];
        }
    }
}

template <int N> int RstAverageFilterN<N>::read(uint8_t* line) {
    if (this->m_lineCounter >= this->m_height) {
        return 0;
    }
    // Which rows: the window of this output line. Pull: one new source row through the ring buffer.
    if (!m_primed) {
        if (!this->m_ring->advance()) {
            return 0;
        }
        std::fill(m_sums.begin(), m_sums.end(), 0u);
        for (int32_t r = 0; r < m_window.height; ++r) {
            add_row(this->m_ring->row(r), 1);
        }
        m_primed = true;
    } else {
        // The top row has to be subtracted before the ring advances, because afterwards row(0) is
        // a different row.
        add_row(this->m_ring->row(0), -1);
        if (!this->m_ring->advance()) {
            add_row(this->m_ring->row(0), 1); // keep the sums of the unchanged window
            return 0;
        }
        add_row(this->m_ring->row(m_window.height - 1), 1);
    }
    // Convert: the rounded mean of the w column sums of each sample.
    const uint32_t area = static_cast<uint32_t>(m_window.width) * static_cast<uint32_t>(m_window.height);
    const uint32_t half = area / 2;
    const size_t samples = static_cast<size_t>(this->m_width) * N;
    const size_t w = static_cast<size_t>(m_window.width);
    for (size_t s = 0; s < samples; ++s) {
        // Starting at half the area turns the truncating division into rounding: for a 3 x 3
        // window a total of 40 gives 44 / 9 = 4, and 41 gives 45 / 9 = 5.
        uint32_t sum = half;
        for (size_t j = 0; j < w; ++j) {
            // Samples are interleaved, so a step of N stays in one channel.
            sum += m_sums[s + j * N];
        }
        line[s] = static_cast<uint8_t>(sum / area);
    }
    ++this->m_lineCounter;
    return this->line_bytes();
}

template <int N> int RstAverageFilterN<N>::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    if (m_scratch.empty()) {
        try {
            m_scratch.resize(static_cast<size_t>(this->line_bytes()));
        } catch (const std::bad_alloc&) {
            RstEnvironment::instance()->report(this, NOT_ENOUGH_MEMORY, "RstAverageFilterN::skip()");
            return 0;
        }
    }
    int skipped = 0;
    while (skipped < n && read(m_scratch.data()) > 0) {
        ++skipped;
    }
    return skipped;
}

template <int N> void RstAverageFilterN<N>::reset() {
    RstFilter<N>::reset();
    // The old sums belong to the rows where reading stopped, so the next read must rebuild them
    // from zero.
    m_primed = false;
}

// The template bodies are defined in this source file, so another channel count needs its own
// instantiation here.
template class RstAverageFilterN<1>;
template class RstAverageFilterN<3>;
template class RstAverageFilterN<4>;
