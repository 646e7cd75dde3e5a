/*
 * Converts a single colour by presenting its bytes as a one-pixel image and pulling that through
 * the ordinary conversion stages. The constructor checks the value and fills in the header;
 * transform_to builds a pipeline on demand, keeps it for repeated requests and reads one line from
 * it. The returned reference is to a member, so a later conversion overwrites what the caller sees
 * through it.
 */
#include "compactpdf/rst/colour/RstPixelColorUInt.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstConvertBits1To8.h"

#include <algorithm>

namespace {
constexpr const char* kConstructText = "RstPixelColorUInt::RstPixelColorUInt()";

bool known(const RstColorType* t) {
    // The null test comes first because channels() is called through the pointer.
    return t != nullptr && t != RstColorType::unknown() && t->channels() > 0;
}
} // namespace

RstPixelColorUInt::RstPixelColorUInt(const RstColorType* colorType, int bits,
                                     const std::vector<uint8_t>& value)
    : m_lastType(colorType), m_value(value) {
    if (!known(colorType) || value.size() < static_cast<size_t>(colorType->channels())) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kConstructText);
        return;
    }
    if ((bits != 8 && bits != 1) || (bits == 1 && colorType->channels() != 1)) {
        RstEnvironment::instance()->report(nullptr, NOT_IMPLEMENTED, kConstructText);
        return;
    }
    m_header.width = 1;
    m_header.height = 1;
    m_header.bits_per_sample = bits;
    m_header.samples_per_pixel = colorType->channels();
    m_header.color_type = colorType;
    // Set last, after both checks have passed; transform_to builds nothing without it.
    m_valid = true;
}

RstPixelColorUInt::~RstPixelColorUInt() {
    drop_pipeline();
}

void RstPixelColorUInt::drop_pipeline() {
    if (m_pipeline != nullptr) {
        // The pipeline is given up through release(), not delete, and the cleared pointer makes a
        // repeated call harmless.
        m_pipeline->release();
        m_pipeline = nullptr;
    }
}

const std::vector<uint8_t>& RstPixelColorUInt::transform_to(const RstColorType* target) {
    if (!known(target)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstPixelColorUInt::transform_to()");
        return m_result;
    }
    if (!m_valid) {
        return m_result;
    }
    // m_lastType starts out as the source type, so a matching type alone does not prove that a
    // pipeline exists. The reset is needed because the previous call has already read the only
    // line.
    if (m_pipeline != nullptr && target == m_lastType) {
        m_pipeline->reset();
    } else {
        drop_pipeline();
        RstRoot* reader = RstReadRawFromByteArray::create(
            m_value.data(), m_header, static_cast<uint32_t>(m_header.raw_line_bytes()), false, false);
        if (reader != nullptr && m_header.bits_per_sample == 1) {
            reader = RstConvertBits1To8::create(reader, 0, 255);
        }
        auto* pipeline =
            reader == nullptr
                ? nullptr
                : dynamic_cast<RstRead*>(RstTransformColorTo::create(dynamic_cast<RstRead*>(reader), target));
        // The old pipeline is gone by now and the pointer is null, so the next call builds again
        // whatever its target; the earlier result is returned unchanged.
        if (pipeline == nullptr) {
            return m_result;
        }
        m_pipeline = pipeline;
        m_lastType = target;
    }
    // The pixel of the last line read is the converted value; a pipeline may need a wider line buffer.
    std::vector<uint8_t> line(static_cast<size_t>(std::max(m_pipeline->line_bytes(), target->channels())), 0);
    // Zeroed before reading, so a read that delivers nothing leaves zeros of the target's channel
    // count, not the previous colour.
    m_result.assign(static_cast<size_t>(target->channels()), 0);
    if (m_pipeline->read(line.data()) > 0) {
        std::copy(line.begin(), line.begin() + target->channels(), m_result.begin());
    }
    return m_result;
}
