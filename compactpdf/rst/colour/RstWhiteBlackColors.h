#pragma once

#include <cstdint>
#include <vector>

class RstColorType;

/// White and black of one colour type, one 8-bit sample per channel, made from RGB white and black.
class RstWhiteBlackColors {
public:
    explicit RstWhiteBlackColors(const RstColorType* colorType);

    /// Converts both values from the current colour type to colorType; true.
    bool convert_to(const RstColorType* colorType);

    const std::vector<uint8_t>& white() const { return m_white; }
    const std::vector<uint8_t>& black() const { return m_black; }
    const RstColorType* color_type() const { return m_colorType; }

private:
    const RstColorType* m_colorType;
    std::vector<uint8_t> m_white;
    std::vector<uint8_t> m_black;
};
