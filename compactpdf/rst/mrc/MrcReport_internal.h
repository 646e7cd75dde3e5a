#pragma once
// File-local helpers of the MRC layer nodes that several of their sources share.

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstDivide.h"
#include "compactpdf/rst/framework/RstDivideReader.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstdint>
#include <vector>

namespace rst_mrc_internal {

/// Reports a status through the environment, naming no node. The default observer throws.
inline void report(int32_t status, const char* text) {
    RstEnvironment::instance()->report(nullptr, status, text);
}

/// An uncoded image of unsigned samples without colour map, of the given depth and samples.
inline bool is_plain(const RstHeader& h, int32_t bits, int32_t samples) {
    return h.bits_per_sample == bits && h.samples_per_pixel == samples && h.sample_format == 0 &&
           h.coding == RstHeader::CODING_RAW && !h.colormap;
}

/// The reader of input when it is one, refuse is false and accept takes its header; otherwise null after
/// a report under text: INVALID_PARAM for no reader or a refused parameter, INVALID_DATA for a header
/// accept turns down.
template <class Accept>
RstRead* checked_reader(RstRoot* input, bool refuse, Accept accept, const char* text) {
    auto* reader = dynamic_cast<RstRead*>(input);
    if (reader == nullptr || refuse) {
        report(INVALID_PARAM, text);
        return nullptr;
    }
    if (!accept(RstHeader(reader))) {
        report(INVALID_DATA, text);
        return nullptr;
    }
    return reader;
}

/// The reader of a mask node's input: an 8-bit one-sample plain image. Null after a report otherwise.
inline RstRead* mask_reader(RstRoot* mask, const char* text) {
    return checked_reader(
        mask, false, [](const RstHeader& h) { return is_plain(h, 8, 1); }, text);
}

/// A node made by make over the checked reader of input (see checked_reader), ended by rst_create_end;
/// input is released when it is not taken.
template <class Accept, class Make>
auto create_checked(RstRoot* input, bool refuse, Accept accept, const char* text, Make make)
    -> decltype(make(static_cast<RstRead*>(nullptr))) {
    RstCreateGuard guard(input);
    RstRead* reader = checked_reader(input, refuse, accept, text);
    if (reader == nullptr)
        return nullptr;
    return rst_create_end(make(reader), guard);
}

inline bool same_size(const RstHeader& a, const RstHeader& b) {
    return a.width == b.width && a.height == b.height;
}

/// The white of a three-sample colour page: ITU-T T.42 Lab (255, 128, 96), YCbCr and plain Lab with its
/// a* and b* centred on 128 (255, 128, 128).
inline void white_of(const RstColorType* type, uint8_t out[3]) {
    out[0] = 255;
    out[1] = 128;
    out[2] = type == RstLABColorType::itu_instance() ? 96 : 128;
}

/// The page the MRC layer makers accept: 8 bits x 3, unsigned, raw, ITU-T T.42 Lab, without colour map,
/// with rows and columns. Reports -2 (null page) or -3 under text otherwise.
inline bool maker_page_ok(RstRoot* page, const char* text) {
    if (dynamic_cast<RstRead*>(page) == nullptr) {
        report(-2, text);
        return false;
    }
    const RstHeader h(page);
    if (!is_plain(h, 8, 3) || h.color_type != RstLABColorType::itu_instance() || h.width < 1 ||
        h.height < 1) {
        report(-3, text);
        return false;
    }
    return true;
}

/// Releases every node of a list from index from on that is not null, and empties the list (the nodes
/// before from are the caller's to keep).
inline void release_all(std::vector<RstRoot*>& nodes, size_t from = 0) {
    for (size_t i = from; i < nodes.size(); ++i)
        if (nodes[i] != nullptr)
            nodes[i]->release();
    nodes.clear();
}

/// count readers of one fan-out (RstDivide) of source, or none when the fan-out or a reader cannot be
/// made (the readers made are released; the divide reports its own failure).
inline std::vector<RstRead*> branches(RstRoot* source, int mode, int lines, size_t count) {
    RstDivide* fan = RstDivide::create(dynamic_cast<RstRead*>(source), mode, lines);
    if (fan == nullptr)
        return {};
    std::vector<RstRead*> out;
    out.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        RstDivideReader* r = fan->create_reader();
        if (r == nullptr) {
            if (out.empty())
                fan->release();
            for (RstRead* made : out)
                made->release();
            return {};
        }
        out.push_back(r);
    }
    return out;
}

} // namespace rst_mrc_internal
