#pragma once

#include <cstdint>

/// The probability estimation table of the JBIG arithmetic coder (ITU-T T.82 Table 24): 113 states.
namespace jbig_probability {

inline constexpr int kStates = 113;

/// Qe of each state.
extern const uint16_t kQe[kStates];
/// The state after an MPS.
extern const uint8_t kNextMps[kStates];
/// The state after an LPS, with bit 7 set when the MPS stays (clear when it switches).
extern const uint8_t kNextLps[kStates];

} // namespace jbig_probability
