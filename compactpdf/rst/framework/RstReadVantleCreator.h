#pragma once

#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstReadVantle.h"
#include "compactpdf/rst/framework/VantleStage.h"

#include <cstdint>

class RstColorType;

/// A reader node whose lines come from a callback-struct stage that creator makes from arg over the
/// node's own RstInstanceVantle record, which serves the node's source as the stage's source. The stage is
/// built at initiation and built again on reset (after the source is reset). The header is the source's
/// with the stage's size, the given bits and channels and the given colour type (the source's when none).
template <class Creator, class Arg> class RstReadVantleCreator : public RstReadVantle {
public:
    /// Links source; keeps copies of creator and arg.
    RstReadVantleCreator(RstRead* source, Creator creator, const Arg& arg, const RstColorType* colorType,
                         int32_t outputBits, int32_t outputChannels)
        : RstReadVantle(source), m_creator(creator), m_arg(arg), m_colorType(colorType),
          m_outputBits(outputBits), m_outputChannels(outputChannels) {}

    /// Frees the stage (down to this node's record), resets the source and makes a new stage.
    void reset() override {
        free_stage();
        RstRead* reader = sources().empty() ? nullptr : dynamic_cast<RstRead*>(sources().front());
        if (reader == nullptr) {
            return;
        }
        reader->reset();
        renew_stage();
    }

protected:
    VantleStage* create_stage() override {
        if (sources().empty() || dynamic_cast<RstRead*>(sources().front()) == nullptr) {
            return nullptr;
        }
        return m_creator(static_cast<VantleStage*>(this), m_arg);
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
