// Progressive DCT decoding (ITU-T T.81 Annex G, Huffman coding): spectral selection and successive
// approximation into a whole-image coefficient buffer, then band output.

#include "compactpdf/rst/jpeg/codec/JPEGCodec.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

namespace {

std::atomic<uint64_t> g_decodePasses{0};

void note_broken(JPEGCodecContext* c) {
    if (c->data_broken == 0) {
        c->data_broken = 1;
    }
}

inline int32_t status_or(JPEGCodecContext* c, int32_t fallback) {
    return c->entropy_status < 0 ? c->entropy_status : fallback;
}

int32_t dc_first(JPEGCodecContext* c, int32_t* block, int comp) {
    const int32_t s = rstJPEGDecodeHuffman(c, &c->dc_tables[c->dc_table_of[comp]]);
    if (s < 0 || s > 16) {
        return status_or(c, -3);
    }
    const int64_t p = static_cast<int64_t>(c->dc_prediction[comp]) + rstJPEGReceiveExtend(c, s);
    c->dc_prediction[comp] =
        static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(p, -(1 << 16)), 1 << 16));
    block[0] = c->dc_prediction[comp] * (1 << (c->ahal & 15));
    return c->entropy_status;
}

int32_t dc_refine(JPEGCodecContext* c, int32_t* block, int) {
    if (rstJPEGGetBits(c, 1) != 0) {
        block[0] |= 1 << (c->ahal & 15);
    }
    return c->entropy_status;
}

int32_t raw_bit(JPEGCodecContext* c) {
    return rstJPEGGetBits(c, 1);
}

int32_t ac_first(JPEGCodecContext* c, int32_t* block, int comp) {
    if (c->eob_run > 0) {
        --c->eob_run;
        return c->entropy_status;
    }
    const JPEGHuffmanTableRecord* ac = &c->ac_tables[c->ac_table_of[comp]];
    const int al = c->ahal & 15;
    for (int k = c->ss; k <= c->se; ++k) {
        const int32_t rs = rstJPEGDecodeHuffman(c, ac);
        if (rs < 0) {
            return status_or(c, -3);
        }
        const int r = rs >> 4, s = rs & 15;
        if (s != 0) {
            k += r;
            const int32_t v = rstJPEGReceiveExtend(c, s);
            if (k > 63) {
                return -3;
            }
            block[kJPEGZigZag[k]] = v * (1 << al);
        } else if (r == 15) {
            k += 15;
        } else {
            // This block ends the run of 2^r + bits blocks (T.81 G.1.2.2).
            c->eob_run = (1 << r) - 1 + rstJPEGGetBits(c, r);
            break;
        }
    }
    return c->entropy_status;
}

int32_t ac_refine(JPEGCodecContext* c, int32_t* block, int comp) {
    const JPEGHuffmanTableRecord* ac = &c->ac_tables[c->ac_table_of[comp]];
    const int32_t p1 = 1 << (c->ahal & 15);
    const int32_t m1 = -p1;
    int k = c->ss;
    auto correct = [&](int32_t& coef) {
        if (raw_bit(c) != 0 && (coef & p1) == 0) {
            coef += coef >= 0 ? p1 : m1;
        }
    };
    if (c->eob_run == 0) {
        for (; k <= c->se; ++k) {
            const int32_t rs = rstJPEGDecodeHuffman(c, ac);
            if (rs < 0) {
                return status_or(c, -3);
            }
            int r = rs >> 4;
            const int s = rs & 15;
            int32_t value = 0;
            if (s != 0) {
                if (s != 1) {
                    note_broken(c); // a refinement scan codes new coefficients of size 1 only (T.81 G.1.2.3)
                }
                value = raw_bit(c) != 0 ? p1 : m1;
            } else if (r != 15) {
                c->eob_run = (1 << r) + rstJPEGGetBits(c, r);
                break;
            }
            while (k <= c->se) {
                int32_t& coef = block[kJPEGZigZag[k]];
                if (coef != 0) {
                    correct(coef);
                } else {
                    if (r == 0) {
                        break;
                    }
                    --r;
                }
                ++k;
            }
            if (value != 0) {
                if (k > 63) {
                    return -3;
                }
                block[kJPEGZigZag[k]] = value;
            }
        }
    }
    if (c->eob_run > 0) {
        for (; k <= c->se; ++k) {
            int32_t& coef = block[kJPEGZigZag[k]];
            if (coef != 0) {
                correct(coef);
            }
        }
        --c->eob_run;
    }
    return c->entropy_status;
}

} // namespace

JPEGBlockRoutine rstJPEGProgressiveBlockRoutine(JPEGCodecContext* c) {
    const bool refine = (c->ahal >> 4) != 0;
    if (c->ss == 0) {
        return refine ? dc_refine : dc_first;
    }
    return refine ? ac_refine : ac_first;
}

void rstJPEGDequantInverseDCT(JPEGCodecContext* c, int32_t* block, int comp) {
    const int32_t* dq = c->dequant + c->quant_table_of[comp] * 65;
    for (int k = 0; k < 64; ++k) {
        const int64_t v = static_cast<int64_t>(block[k]) * dq[k];
        block[k] = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
    }
    rstJPEGInverseDCT(block);
}

namespace {

/// Decodes one block of the scan. Once the bytes have run out the answer is -9999, as at a marker: the
/// scan's later blocks keep what the earlier scans gave them instead of taking what zero bits decode
/// to. A block that failed while the end of the bytes was only seen ahead came from the data: 1.
int32_t decode_scan_block(JPEGCodecContext* c, int32_t* block, int comp) {
    const int32_t r = rstJPEGBlockResult(c, c->decode_block(c, block, comp));
    if (r < 0 && r != -9999) {
        note_broken(c); // a run past the block's end
    }
    return r < 0 && rstJPEGDataExhausted(c) ? -9999 : r;
}

/// Decodes the scan's part of block `index` of the coefficient buffer, by way of the block buffer's first
/// block. Data that is not of 8-bit samples may give values beyond 16 bits: those are held at the limits.
int32_t decode_stored_block(JPEGCodecContext* c, int64_t index, int comp) {
    int16_t* stored = c->coefficients[index];
    int32_t* block = c->blocks[0];
    std::copy(stored, stored + 64, block);
    const int32_t r = decode_scan_block(c, block, comp);
    for (int k = 0; k < 64; ++k) {
        stored[k] = static_cast<int16_t>(std::clamp<int32_t>(block[k], INT16_MIN, INT16_MAX));
    }
    return r;
}

/// Decodes one scan into the coefficient buffer; it stops where the data ends.
void decode_scan(JPEGCodecContext* c) {
    const int perMcu = c->total_blocks_per_mcu;
    const int64_t rowBlocks = static_cast<int64_t>(c->mcus_per_band) * perMcu;
    int first = -1;
    for (int i = 0; i < c->components; ++i) {
        if (c->in_scan[i] != 0 && first < 0) {
            first = i;
        }
    }
    if (first < 0) {
        return;
    }
    c->restart_count = 0; // restart intervals count from each scan's start
    const bool single = c->scan_components == 1 && c->components > 1;
    if (single && c->blocks_per_mcu[first] > 1) {
        // A non-interleaved scan codes the component's own blocks in raster order (T.81 A.2.2).
        int offset = 0;
        for (int i = 0; i < first; ++i) {
            offset += c->blocks_per_mcu[i];
        }
        const int hs = c->hs[first], vs = c->vs[first];
        const int compWidth = (c->width * hs + c->hmax - 1) / c->hmax;
        const int compHeight = (c->height * vs + c->vmax - 1) / c->vmax;
        const int cols = (compWidth + 7) / 8;
        const int rows = (compHeight + 7) / 8;
        for (int row = 0; row < rows; ++row) {
            const int j = row / vs, b = row % vs;
            for (int l = 0; l < cols; ++l) {
                const int64_t index =
                    j * rowBlocks + b * hs + (l % hs) + static_cast<int64_t>(l / hs) * perMcu + offset;
                const int32_t r = decode_stored_block(c, index, first);
                if (r == -9999) {
                    return;
                }
                const bool last = row == rows - 1 && l == cols - 1;
                if (r < 0 ||
                    rstJPEGRestartAfterUnit(c, last ? JPEGUnitEnd::LastOfScan : JPEGUnitEnd::Inside) < 1) {
                    break;
                }
            }
        }
        return;
    }
    for (int j = 0; j < c->mcu_rows; ++j) {
        for (int m = 0; m < c->mcus_per_band; ++m) {
            int64_t index = j * rowBlocks + static_cast<int64_t>(m) * perMcu;
            for (int i = 0; i < c->components; ++i) {
                if (c->in_scan[i] == 0) {
                    index += c->blocks_per_mcu[i];
                    continue;
                }
                // In a non-interleaved scan of a one-block component, the MCU is that block.
                for (int k = 0; k < c->blocks_per_mcu[i]; ++k, ++index) {
                    const int32_t r = decode_stored_block(c, index, i);
                    if (r == -9999) {
                        return;
                    }
                    if (r < 0) {
                        index += c->blocks_per_mcu[i] - k - 1;
                        break;
                    }
                }
            }
            const bool last = j == c->mcu_rows - 1 && m == c->mcus_per_band - 1;
            if (rstJPEGRestartAfterUnit(c, last ? JPEGUnitEnd::LastOfScan : JPEGUnitEnd::Inside) < 1) {
                break;
            }
        }
    }
}

} // namespace

int32_t rstJPEGNextScan(JPEGCodecContext* c) {
    for (;;) {
        // A marker must follow a scan's data and every segment at once: bytes passed over to find one
        // are data the scan did not take, or a segment that lied about its length.
        int32_t m = rstJPEGReadMarker(c);
        if (m == -3) {
            note_broken(c);
            m = rstJPEGNextMarker(c);
        }
        if (m < 0) {
            return m;
        }
        if (m == 0xD9) {
            return -3;
        }
        if (m == 0xDA) {
            c->pending_marker = 0;
            break;
        }
        if (m == 0xC4 || m == 0xDD || m == 0xDB || m == 0xFE || (m >= 0xE0 && m <= 0xEF)) {
            // Huffman tables and restart intervals take effect; quantisation tables were fixed before the
            // first scan, so a DQT here is passed over by its length like the other segments.
            const int32_t r = rstJPEGReadTableSegment(c, m);
            if (r < 0) {
                return r;
            }
        }
        // RSTn between scans is passed over; any other code here is not of this frame's syntax.
        else if (m < 0xD0 || m > 0xD7) {
            note_broken(c);
        }
    }
    const int32_t r = rstJPEGReadScanHeader(c);
    if (r < 1) {
        return r;
    }
    rstJPEGResetDecoder(c);
    return c->entropy_status == -1 ? -1 : 1;
}

uint64_t rstJPEGProgressiveDecodePasses() {
    return g_decodePasses.load(std::memory_order_relaxed);
}

int32_t rstJPEGDecodeScans(JPEGCodecContext* c) {
    g_decodePasses.fetch_add(1, std::memory_order_relaxed);
    int32_t r = 1;
    for (;;) {
        decode_scan(c);
        rstJPEGNoteBrokenData(c, true);
        // The reader may hold the marker that ended the scan.
        r = rstJPEGNextScan(c);
        if (r < 1) {
            break;
        }
    }
    c->block_cursor = 0;
    return c->last_marker == 0xD9 ? 1 : r;
}

int32_t rstJPEGDecodeProgressiveBand(JPEGCodecContext* c) {
    int32_t result = 1;
    if (c->block_cursor < 0) {
        // Every scan refines the whole image: scans that end early (cut, or broken before EOI) leave the
        // coefficients received so far, which are delivered as a damaged image.
        const int32_t r = rstJPEGDecodeScans(c);
        if (r == -1) {
            return r;
        }
        if (r < 1 || c->data_broken != 0) {
            result = 4; // REC_INVALID_CODE
        }
        c->scans_result = result;
    } else if (c->bands_coded == 0) {
        result = c->scans_result; // the first band of a rewound stage
    }
    const int32_t* blocks[12];
    for (int m = 0; m < c->mcus_per_band; ++m) {
        int b = 0;
        for (int i = 0; i < c->components; ++i) {
            for (int k = 0; k < c->blocks_per_mcu[i]; ++k, ++b) {
                const int16_t* stored = c->coefficients[c->block_cursor++];
                int32_t* blk = c->blocks[b];
                std::copy(stored, stored + 64, blk);
                rstJPEGDequantInverseDCT(c, blk, i);
                blocks[b] = blk;
            }
        }
        rstJPEGStoreMCU(c, m, blocks);
    }
    ++c->bands_coded;
    rstJPEGUpsampleBand(c);
    return result;
}
