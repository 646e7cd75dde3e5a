#pragma once
// The code words of the application's CCITT encoders, made from the tables of common/ccitt: terminating
// codes per colour, make-up codes per colour for 64 x (i + 1) with the extended codes 1792..2496 after
// them, so that one index serves every run below 2560, and the extended code for 2560.

#include "common/ccitt/CcittStandardTables.h"

namespace ccitt {

using ccitt_t4::Code;

inline constexpr auto kWhiteTerminating = ccitt_t4::codes_of(ccitt_t4::kWhiteTerminating);
inline constexpr auto kBlackTerminating = ccitt_t4::codes_of(ccitt_t4::kBlackTerminating);

/// The make-up codes of one colour followed by the extended ones up to 2496.
constexpr ccitt_t4::CodeTable<39> makeup_codes(const char* const (&own)[27]) {
    ccitt_t4::CodeTable<39> table{};
    for (int i = 0; i < 27; ++i) {
        table.codes[i] = ccitt_t4::code_of(own[i]);
    }
    for (int i = 0; i < 12; ++i) {
        table.codes[27 + i] = ccitt_t4::code_of(ccitt_t4::kExtendedMakeUp[i]);
    }
    return table;
}

inline constexpr auto kWhiteMakeup = makeup_codes(ccitt_t4::kWhiteMakeUp);
inline constexpr auto kBlackMakeup = makeup_codes(ccitt_t4::kBlackMakeUp);

inline constexpr Code kMakeup2560 = ccitt_t4::code_of(ccitt_t4::kExtendedMakeUp[12]);
inline constexpr Code kEol = ccitt_t4::code_of(ccitt_t4::kEol);

inline constexpr Code kPass = ccitt_t4::code_of(ccitt_t4::kPass);
inline constexpr Code kHorizontal = ccitt_t4::code_of(ccitt_t4::kHorizontal);
inline constexpr auto kVertical = ccitt_t4::codes_of(ccitt_t4::kVertical); // index: a1 - b1 + 3

} // namespace ccitt
