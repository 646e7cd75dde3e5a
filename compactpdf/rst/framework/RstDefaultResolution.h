#pragma once
// The resolution a page is taken at when its input gives none (no resolution, a unit other than inch or
// centimetre, or one beyond what a 32-bit dpi holds): the page writers, the coders that record a
// resolution and the page steps that need one take this one, and so does the per-page chain.

#include <cstdint>

/// Dots per inch of a page without a resolution of its own.
inline constexpr int32_t kRstDefaultDpi = 200;
