/*
 * Runs a colour transformer over a raster line by line. A chain of transformers becomes a row of
 * stages, each owning one clone and pulling from the stage before it. Initiation must come before
 * the first read: it works out the bits per pixel on both sides and allocates the line buffer that
 * each read fills and transforms from. The creators hold a transformer locally until its stage
 * exists, so a failed allocation does not leak it.
 */
#include "compactpdf/rst/colour/RstTransformColor.h"

#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <new>

namespace {
constexpr const char* kTransformColorCreateText = "RstTransformColor::create()";
constexpr const char* kTransformColorInitiateText = "RstTransformColor::initiate()";
constexpr const char* kPreviousText = "RstTransformColor::create_previous()";

const RstColorType* color_type_or_source(const RstColorType* given, RstRead* source) {
    // A null source is answered without a header lookup, so the constructor can pass one on.
    if (given != nullptr || source == nullptr) {
        return given;
    }
    return RstHeader(source).color_type;
}
} // namespace

RstTransformColor::RstTransformColor(RstRead* source, ColorTransformer* transformer,
                                     const RstColorType* colorType)
    : RstProcess(source), m_transformer(transformer), m_colorType(color_type_or_source(colorType, source)) {}

RstTransformColor::RstTransformColor(RstRead* source, const ColorTransformerChain& chain,
                                     const RstColorType* colorType)
    : RstProcess(chain.empty() ? source : create_previous(source, chain)) {
    // Without a source the members keep their defaults, and has_source() tells the creator that
    // building failed.
    if (this->source() == nullptr) {
        return;
    }
    m_colorType = color_type_or_source(colorType, source);
    if (!chain.empty()) {
        m_transformer.reset(chain.transformers().back()->clone());
    }
}

RstTransformColor::~RstTransformColor() = default;

RstRoot* RstTransformColor::create(RstRead* source, ColorTransformer* transformer,
                                   const RstColorType* colorType) {
    RstCreateGuard guard(source);
    // Takes the transformer over before any check, so each early return deletes it.
    std::unique_ptr<ColorTransformer> held(transformer);
    if (source == nullptr || transformer == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kTransformColorCreateText);
        return nullptr;
    }
    if (RstHeader(source).coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kTransformColorCreateText);
        return nullptr;
    }
    auto* stage = new (std::nothrow) RstTransformColor(source, held.get(), colorType);
    if (stage != nullptr) {
        held.release();
    }
    return rst_create_end(stage, guard);
}

RstRead* RstTransformColor::create_previous(RstRead* source, const ColorTransformerChain& chain) {
    RstRead* current = source;
    const auto& members = chain.transformers();
    // The last member is left to the constructor: three members give two stages here. Writing i +
    // 1 < size() rather than i < size() - 1 keeps an empty chain from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < members.size(); ++i) {
        RstCreateGuard guard(current);
        const ColorTransformer* t = members[i].get();
        if (t == nullptr || !t->is_valid()) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kPreviousText);
            return nullptr;
        }
        std::unique_ptr<ColorTransformer> c(t->clone());
        if (!c || !c->is_valid()) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kPreviousText);
            return nullptr;
        }
        auto* stage = new (std::nothrow) RstTransformColor(current, c.get(), nullptr);
        if (stage == nullptr) {
            return nullptr;
        }
        // The stage now owns the clone, so c must let go before initiation can fail; otherwise the
        // clone would have two owners.
        c.release();
        if (!rst_initiate(stage)) {
            return nullptr;
        }
        // Disarmed only after initiation has succeeded; the next round then guards the new stage
        // instead.
        guard.disarm();
        current = stage;
    }
    return current;
}

void RstTransformColor::header(RstHeader& out) {
    out = RstHeader(source());
    if (m_transformer) {
        out.bits_per_sample = static_cast<int32_t>(m_transformer->bits());
        out.samples_per_pixel = static_cast<int32_t>(m_transformer->channels());
        out.sample_format = m_transformer->sample_kind();
    }
    out.color_type = m_colorType;
}

bool RstTransformColor::initiate() {
    RstRead* src = source();
    if (RstHeader(src).coding != RstHeader::CODING_RAW) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kTransformColorInitiateText);
        return false;
    }
    // The line buffer is allocated as the last step, so finding one here means initiation has
    // already run through.
    if (!m_transformer || !m_transformer->is_valid() || m_lineBuffer) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColorInitiateText);
        return false;
    }
    m_inputBitsPerPixel = m_transformer->input_channels() * m_transformer->input_bits();
    m_outputBitsPerPixel = m_transformer->channels() * m_transformer->bits();
    const int sourceBytes = src->line_bytes();
    if (m_inputBitsPerPixel == 0 || sourceBytes <= 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kTransformColorInitiateText);
        return false;
    }
    // Worked out in 64 bits: a wide line of a widening transform must not wrap the line size.
    const uint64_t pixels = static_cast<uint64_t>(sourceBytes) * 8u / m_inputBitsPerPixel;
    // Rounded up to whole bytes: 300 source bytes at 24 bits are 100 pixels, and at 48 output bits
    // these need 600 bytes. The INT32_MAX cap that follows matches line_bytes(), which answers an
    // int.
    const uint64_t outBytes = (static_cast<uint64_t>(m_outputBitsPerPixel) * pixels + 7u) / 8u;
    if (outBytes > static_cast<uint64_t>(INT32_MAX)) {
        RstEnvironment::instance()->report(nullptr, INVALID_DATA, kTransformColorInitiateText);
        return false;
    }
    m_outputLineBytes = static_cast<uint32_t>(outBytes);
    m_lineBuffer.reset(new (std::nothrow) uint8_t[static_cast<size_t>(sourceBytes)]);
    if (!m_lineBuffer) {
        RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY, kTransformColorInitiateText);
        return false;
    }
    return true;
}

int RstTransformColor::read(uint8_t* line) {
    const int n = source()->read(m_lineBuffer.get());
    if (n <= 0) {
        return 0;
    }
    // Counts from the bytes delivered, not the width: a 10-pixel line of 1-bit samples that
    // arrives as 2 bytes gives 16 pixels, so 8-bit output writes 16 bytes. The caller's buffer
    // must therefore hold line_bytes() bytes.
    const auto pixels = static_cast<unsigned int>(static_cast<uint64_t>(n) * 8u / m_inputBitsPerPixel);
    m_transformer->transform(m_lineBuffer.get(), line, pixels);
    return static_cast<int>((static_cast<uint64_t>(m_outputBitsPerPixel) * pixels + 7u) / 8u);
}
