#pragma once

#include "compactpdf/rst/colour/ColorTransformer.h"
#include "compactpdf/rst/colour/ColorTransformerChain.h"
#include "compactpdf/rst/framework/RstProcess.h"

#include <cstdint>
#include <memory>

class RstColorType;

/// The pull stage that runs one owned colour transformer over every line of its source; the base of every
/// pixel-wise colour stage. Its header is the source's with the transformer's output bits, channels and
/// sample kind and the stage's colour type. Each read pulls one source line into the stage's line buffer
/// and transforms it into the caller's buffer; the pixel count comes from the bytes the source delivered,
/// so the fill bits of a sub-byte line are transformed as further pixels.
class RstTransformColor : public RstProcess {
public:
    /// The stage over source running transformer (always taken over: kept by the stage, deleted on every
    /// failure path). A null colour type keeps the source's. Null source or transformer: -2; a coded
    /// source: -3; both under "RstTransformColor::create()".
    static RstRoot* create(RstRead* source, ColorTransformer* transformer, const RstColorType* colorType);

    /// One initiated stage for every member of chain but the last, each reading from the one before;
    /// answers the last one built, or source when the chain has one member. A member (or its clone)
    /// missing or not valid reports -1 under "RstTransformColor::create_previous()"; null on failure.
    static RstRead* create_previous(RstRead* source, const ColorTransformerChain& chain);

    ~RstTransformColor() override;

    void header(RstHeader& out) override;
    /// Coded source: -3; no transformer, an invalid one or a second initiation: -1; all under
    /// "RstTransformColor::initiate()".
    bool initiate() override;
    int read(uint8_t* line) override;
    int skip(int n) override { return source()->skip(n); }
    void reset() override { source()->reset(); }
    int line_bytes() override { return static_cast<int>(m_outputLineBytes); }

    /// The transformer run by the stage (null when it has none).
    const ColorTransformer* transformer() const { return m_transformer.get(); }

protected:
    /// Links source, adopts transformer (may be null: initiation then fails).
    RstTransformColor(RstRead* source, ColorTransformer* transformer, const RstColorType* colorType);
    /// The stage running the chain: the stages of create_previous in front, a clone of the last member
    /// here. When the stages in front cannot be built, the stage has no source and no transformer
    /// (has_source() is false) and must not be initiated.
    RstTransformColor(RstRead* source, const ColorTransformerChain& chain, const RstColorType* colorType);

    bool has_source() const { return source() != nullptr; }

private:
    uint32_t m_inputBitsPerPixel = 0;
    uint32_t m_outputBitsPerPixel = 0;
    uint32_t m_outputLineBytes = 0;
    std::unique_ptr<uint8_t[]> m_lineBuffer;
    std::unique_ptr<ColorTransformer> m_transformer;
    const RstColorType* m_colorType = nullptr;
};
