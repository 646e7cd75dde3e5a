#pragma once

// The pipeline side the three CCITT encoder nodes share: a node is its line encoder (Line) reading run
// lines from its source, and answers code of the given coding.

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstProcess.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>

template <class Line, int32_t Coding> class RstEncodeCCITTNodeT : public RstProcess, public Line {
public:
    /// The source's header with the node's coding and unsigned samples.
    void header(RstHeader& out) override {
        out = RstHeader(source());
        out.coding = Coding;
        out.sample_format = RstHeader::SAMPLE_UNSIGNED;
    }

    /// The line encoder's init; false when its buffers cannot be had.
    bool initiate() override {
        // Run lines of a source that reports a larger line size than the largest maximal-run line still fit.
        this->set_run_buffer_bytes(source()->line_bytes());
        return this->init();
    }

    /// The next code bytes (at most line_bytes()); 0 when the code has ended or a line could not be coded.
    /// Codes lines until one yields bytes, so that 0 means the code has ended (or a line could not be
    /// coded, which the line encoder has reported and which ends the code).
    int read(uint8_t* dest) override {
        while (!this->is_done()) {
            const int32_t n = this->encode_line(dest);
            if (n > 0) {
                return n;
            }
            if (this->failed()) {
                return 0;
            }
        }
        return 0;
    }

    /// Lets the source skip n lines and counts those it skipped as coded, without coding them.
    int skip(int n) override {
        const int skipped = source()->skip(n);
        return this->skip_lines(skipped);
    }

    /// Restarts the source and the coder from the first line.
    void reset() override {
        source()->reset();
        this->reset_lines();
    }

    /// The most bytes one read answers.
    int line_bytes() override { return this->capacity; }

    int32_t read_runs(void* runs) override { return source()->read(static_cast<uint8_t*>(runs)); }

protected:
    template <class Option>
    RstEncodeCCITTNodeT(RstRead* source, int32_t width, int32_t height, const Option& option)
        : RstProcess(source), Line(width, height, option) {}
};
