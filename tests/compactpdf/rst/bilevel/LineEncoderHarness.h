#pragma once

#include "compactpdf/rst/bilevel/RstEncodeMHLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMMRLine.h"
#include "compactpdf/rst/bilevel/RstEncodeMRLine.h"
#include "compactpdf/rst/ops/RstBitsToRLE.h"

#include "tests/compactpdf/rst/bilevel/BilevelPage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rsttest {

/// A line encoder fed from the rows of a page, as the encoder nodes feed it from their source.
template <class LineEncoder> class PageFedEncoder : public LineEncoder {
public:
    template <class Option>
    PageFedEncoder(const BilevelPage& page, const Option& option)
        : LineEncoder(page.width, page.height, option), m_page(page), m_converter(page.width) {}

    int32_t read_runs(void* runs) override {
        if (m_next >= m_page.height) {
            return 0;
        }
        return m_converter.convert(m_page.row(m_next++), runs);
    }

    /// Restarts the rows with the encoder, as a node resets its source and then its encoder.
    void reset_lines() override {
        LineEncoder::reset_lines();
        m_next = 0;
    }

    /// Codes every line as a consumer of the node would: encode_line until the image is done, appending
    /// the bytes of each call. calls gets the byte count of each non-empty call.
    std::vector<uint8_t> encode_all(std::vector<int32_t>* calls = nullptr) {
        std::vector<uint8_t> code;
        std::vector<uint8_t> buffer(static_cast<size_t>(this->capacity) + 16, 0xEE);
        while (!this->is_done()) {
            const int32_t n = this->encode_line(buffer.data());
            if (n > 0) {
                code.insert(code.end(), buffer.begin(), buffer.begin() + n);
                if (calls) {
                    calls->push_back(n);
                }
            }
            if (buffer[static_cast<size_t>(this->capacity)] != 0xEE) {
                ADD_FAILURE() << "encode_line wrote beyond its capacity";
            }
        }
        return code;
    }

private:
    const BilevelPage& m_page;
    RstBitsToRLE m_converter;
    int m_next = 0;
};

} // namespace rsttest
