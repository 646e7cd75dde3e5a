#pragma once
// The page image steps of the per-page chain: rotation (an attribute of the PDF page), down sampling,
// automatic level correction and deskew. Each of the three pixel steps replaces the chain's last node
// by a new node built on it when its record is on; it answers 0, or -1 when it cannot be done (the
// caller logs the step's detail). A node failure travels as RstStatus.

#include "compactpdf/interface/KQMRCPDF.h"

#include <cstdint>

class RstRoot;

/// The page's rotation in degrees (0, 90, 180 or 270): the orientation code's angle plus the record's
/// rotate when its record is on and the page fits the paper (or automode is 0).
unsigned kq_rotation_step(int orientation, const KQRotate& record, uint32_t height, uint32_t width,
                          uint32_t dpi);
/// Down sampling to the record's resolution when it is below dpi; -1 for an unknown method.
int kq_down_sample_step(const KQDownSample& record, uint32_t dpi, RstRoot*& reader, uint32_t width,
                        uint32_t height);
/// Automatic level correction of the first channel; -1 when it cannot be done.
int kq_auto_level_step(const KQAutoLevel& record, uint32_t dpi, RstRoot*& reader, uint32_t width,
                       uint32_t height, int buffering);
/// Deskew; -1 when it cannot be done.
int kq_deskew_step(const KQDeskew& record, uint32_t dpi, RstRoot*& reader, uint32_t width, uint32_t height,
                   int buffering);
