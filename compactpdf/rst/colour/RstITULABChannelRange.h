#pragma once

#include <cstdint>

/// The coding of one channel of ITU-T T.42 Lab samples: a code c stands for the value
/// (c - offset) x range / (2^bits - 1); conversely c = value x (2^bits - 1) / range + offset.
/// A plain value, copied freely.
struct RstITULABChannelRange {
    int32_t bits = 0;
    int32_t range = 0;
    int32_t offset = 0;

    friend bool operator==(const RstITULABChannelRange&, const RstITULABChannelRange&) = default;
};
