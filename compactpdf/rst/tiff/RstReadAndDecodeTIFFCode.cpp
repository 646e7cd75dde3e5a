/*
 * Opens the strips of one TIFF page and adds one case to the inherited decoder dispatch: raw YCbCr
 * or Lab data with reduced chroma, which goes through an upsampler. create() gathers what is
 * needed from the page's header, and next_link() then picks the route for each strip. Both routes
 * take the next tile and seek to it themselves, so a call must follow just one of them.
 */
#include "compactpdf/rst/tiff/RstReadAndDecodeTIFFCode.h"

#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstRootPtr.h"
#include "compactpdf/rst/tiff/RstUpsampleChroma.h"

RstReadAndDecodeTIFFCode* RstReadAndDecodeTIFFCode::create(InputStorage* storage, RstTIFFFXHeader* header) {
    RstCreateGuard guard(static_cast<RstRoot*>(nullptr));
    if (storage == nullptr || header == nullptr) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadAndDecodeTIFFCode::create()");
        return nullptr;
    }
    const RstHeader h = header->header();
    auto layout = header->tile_specs();
    auto option = header->coding_option();
    // The fill order is passed on as a flag that is true for 2 alone.
    return rst_create_end(new RstReadAndDecodeTIFFCode(storage, h, layout, option, header->fill_order == 2,
                                                       header->ycbcr_subsampling),
                          guard);
}

RstRead* RstReadAndDecodeTIFFCode::next_link() {
    // Fewer than two factors, or the pair 1 and 1, count as full chroma.
    const bool subsampled = m_subsampling.size() >= 2 && !(m_subsampling[0] == 1 && m_subsampling[1] == 1);
    const RstColorType* c = m_header.color_type;
    if (m_header.coding != RstHeader::CODING_RAW || !subsampled || c == nullptr ||
        !(c->is_ycbcr() || c->is_lab()))
        return RstReadAndDecodeCodeTiles::next_link();
    const uint16_t h = m_subsampling[0];
    const uint16_t v = m_subsampling[1];
    int word = 0;
    if (h == 2 && v == 1)
        word = RstUpsampleChroma::k422;
    else if (h == 2 && v == 2)
        word = RstUpsampleChroma::k420;
    else if (h == 4 && v == 1)
        word = RstUpsampleChroma::k411;
    // Factors such as 2 and 4 match no layout and leave word at 0. The refusal comes before
    // take_tile(), so this call uses up no tile.
    if (word == 0) {
        RstEnvironment::instance()->report(this, NOT_IMPLEMENTED, "RstReadAndDecodeTIFFCode::next_link()");
        return nullptr;
    }
    RstHeader tileHeader;
    const RstTileSpec* tile = take_tile(tileHeader);
    if (tile == nullptr || !seek_tile(*tile, "RstReadAndDecodeTIFFCode::next_link()"))
        return nullptr;
    RstRead* code = code_reader(*tile, tileHeader);
    if (code == nullptr)
        return nullptr;
    // Held while the upsampler's factory runs: a refusal it reports may not return.
    RstRootPtr held(code);
    RstRead* up = RstUpsampleChroma::create(code, word);
    if (up != nullptr)
        held.hand_over();
    return up;
}
