#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadVantle.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>
#include <new>
#include <vector>

class RstColorType;

/// Serves the lines of a reader node to a callback-struct stage as its upstream: info is the node's
/// header, read one line of it (1 when a line came, 0 otherwise), free deletes the record.
struct RstSourceVantleStage : VantleStage {
    RstRead* reader = nullptr;
    /// One source line as the reader delivers it; only the raw pixels of the header's width are passed on,
    /// so a reader with longer lines never writes past the stage's line.
    std::vector<uint8_t> line;
    size_t rawBytes = 0;

    /// A new upstream over reader (not owned), or null when it cannot be allocated.
    static VantleStage* create(RstRead* reader);
};

/// A reader node whose lines come from a callback-struct stage that creator makes from arg over an
/// upstream serving the node's source. The stage is built at initiation and built again on reset (after
/// the source is reset). The header is the source's with the stage's bits, outputs channels and the given
/// colour type (the source's when none).
template <class Creator, class Arg> class RstReadVantleCreator : public RstReadVantle {
public:
    /// Links source; keeps copies of creator and arg.
    RstReadVantleCreator(RstRead* source, Creator creator, const Arg& arg, const RstColorType* colorType,
                         int32_t outputBits, int32_t outputChannels)
        : m_creator(creator), m_arg(arg), m_colorType(colorType), m_outputBits(outputBits),
          m_outputChannels(outputChannels) {
        add_source(source);
    }

protected:
    VantleStage* create_stage() override {
        RstRead* reader = sources().empty() ? nullptr : dynamic_cast<RstRead*>(sources().front());
        if (reader == nullptr) {
            return nullptr;
        }
        VantleStage* upstream = RstSourceVantleStage::create(reader);
        return upstream == nullptr ? nullptr : m_creator(upstream, m_arg);
    }

    bool rewind_input() override {
        RstRead* reader = sources().empty() ? nullptr : dynamic_cast<RstRead*>(sources().front());
        if (reader == nullptr) {
            return false;
        }
        reader->reset();
        return true;
    }

    void fill_header(const VantleImageInfo& info, RstHeader& out) override {
        out = RstHeader(sources().front());
        out.width = info.width;
        out.height = info.height;
        out.bits_per_sample = m_outputBits;
        out.samples_per_pixel = m_outputChannels;
        out.colormap.reset();
        if (m_colorType != nullptr) {
            out.color_type = m_colorType;
        }
    }

private:
    Creator m_creator;
    Arg m_arg;
    const RstColorType* m_colorType;
    int32_t m_outputBits;
    int32_t m_outputChannels;
};
