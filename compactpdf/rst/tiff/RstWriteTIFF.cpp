/*
 * Writes one image as a page of a TIFF file. create() picks a factory by the input's coding and
 * the option: raw rows, ready-made code, or rows to be encoded here. initiate() then writes the
 * file header, if due, and the directory, ahead of the image data. After that write() drives one
 * encoder per strip, each over the same nested source, while next_tile() closes a strip, records
 * its byte count and offset and opens the following one. The destructor ends the page with the
 * manager that the pages share.
 */
#include "compactpdf/rst/tiff/RstWriteTIFF.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include "compactpdf/rst/bilevel/RstEncodeJBIGT43Option.h"
#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/bilevel/RstEncodeMH.h"
#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMR.h"
#include "compactpdf/rst/bilevel/RstMHOption.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/bilevel/RstWriteJBIGT43.h"
#include "compactpdf/rst/bilevel/RstWriteJBIGT85.h"
#include "compactpdf/rst/colour/RstColorType.h"
#include "compactpdf/rst/colour/RstReverseGray.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstNestedProcessCode.h"
#include "compactpdf/rst/framework/RstNestedProcessRaw.h"
#include "compactpdf/rst/framework/RstReadCode.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWriteCode.h"
#include "compactpdf/rst/framework/RstWriteRaw.h"
#include "compactpdf/rst/jpeg/RstJPEGOption.h"
#include "compactpdf/rst/jpeg/RstWriteJPEG.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/tiff/RstPackBits.h"
#include "compactpdf/rst/tiff/RstWriteTIFFImageFileHeader.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMRC.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMRCOption.h"

#include <cstdint>
#include <new>

namespace {

using rst_tiff_internal::report;

/// The writer node a strip's encoder chain ends in, or null (and the chain released) when it is none.
RstWrite* as_writer(RstRoot* node) {
    if (node == nullptr)
        return nullptr;
    auto* w = dynamic_cast<RstWrite*>(node);
    if (w == nullptr)
        node->release();
    return w;
}

/// A reader for a factory that takes one: null (after releasing node) when node delivers no lines.
RstRead* as_reader(RstRoot* node) {
    if (node == nullptr)
        return nullptr;
    auto* r = dynamic_cast<RstRead*>(node);
    if (r == nullptr)
        node->release();
    return r;
}

} // namespace

// ---- choice of writer and effective options ----

bool RstWriteTIFF::valid_arguments(RstRead* link, RstWriteTIFFMultiPageManager* manager) {
    // The tests run left to right, so the storage is asked for only when there is a manager, and
    // its state only when there is a storage.
    return link != nullptr && manager != nullptr && manager->storage() != nullptr &&
           !manager->storage()->bad();
}

RstWrite* RstWriteTIFF::create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                               const RstWriteTIFFOption* option) {
    // The chosen factory guards the link itself; a refusal here marks it failed as they do.
    if (!valid_arguments(link, manager)) {
        RstCreateGuard failed(link);
        report(INVALID_PARAM, "RstWriteTIFF::create()");
        return nullptr;
    }
    if (option != nullptr && option->is_mrc()) {
        if (const auto* mrc = dynamic_cast<const RstWriteTIFFMRCOption*>(option))
            return RstWriteTIFFMRC::create(link, manager, mrc);
        // An option marked as MRC but of the plain type is converted into a local MRC option,
        // which lives just until this call returns.
        const RstWriteTIFFMRCOption converted(*option);
        return RstWriteTIFFMRC::create(link, manager, &converted);
    }
    const RstHeader input(link);
    switch (input.coding) {
    case RstHeader::CODING_RAW:
        // A code reader can report raw coding too; its data is then copied as bytes, not taken as
        // rows.
        if (RstReadCode::is_code_reader(link))
            return RstWriteTIFFCode::create(link, manager, option);
        if (option == nullptr || option->compression.is_none())
            return RstWriteTIFFRaw::create(link, manager, option);
        return RstEncodeAndWriteTIFF::create(link, manager, option);
    case RstHeader::CODING_RLE_BILEVEL:
        // Run-length rows are accepted only with a CCITT compression; without one, or without an
        // option, the input is refused.
        if (option != nullptr && option->compression.is_ccitt())
            return RstEncodeAndWriteTIFF::create(link, manager, option);
        {
            RstCreateGuard failed(link);
            report(INVALID_DATA, "RstWriteTIFF::create() - link's encode type is invalid.");
        }
        return nullptr;
    default:
        return RstWriteTIFFCode::create(link, manager, option);
    }
}

namespace {

// Copies the caller's option, or starts from the defaults, and completes it from the input's
// header, so the caller's object stays unchanged.
std::unique_ptr<RstWriteTIFFOption> effective_option(const RstWriteTIFFOption* option, const RstHeader& input,
                                                     bool forRaster) {
    std::unique_ptr<RstWriteTIFFOption> o(option != nullptr ? new RstWriteTIFFOption(*option)
                                                            : new RstWriteTIFFOption());
    if (forRaster) {
        // These lengths describe code that already exists. Rows still to be written get their
        // lengths later, strip by strip, so counts left over from the option would be false.
        o->strip_byte_counts.clear();
        o->tile_byte_counts.clear();
        o->jpeg_interchange_format_length = 0;
    }
    o->rst_header(input, true);
    int32_t status = 1;
    std::string text;
    // The check works on a copy, so o stays as it was set up. A failed check is reported, but o is
    // still returned.
    RstWriteTIFFOption probe(*o);
    if (!rst_write_tiff_valid_option(probe, status, text))
        RstEnvironment::instance()->report(nullptr, status, text);
    return o;
}

} // namespace

std::unique_ptr<RstWriteTIFFOption> RstWriteTIFF::option_for_raster(const RstWriteTIFFOption* option,
                                                                    const RstHeader& input) {
    return effective_option(option, input, true);
}

std::unique_ptr<RstWriteTIFFOption> RstWriteTIFF::option_for_code(const RstWriteTIFFOption* option,
                                                                  const RstHeader& input) {
    std::unique_ptr<RstWriteTIFFOption> o = effective_option(option, input, false);
    const uint32_t c = o->compression.code();
    // The coding alone does not settle the compression: MH code occurs under 2 and under 3, and
    // JPEG under 6 and 7. For 2 and 6 the option's own choice is therefore kept when the coding
    // agrees; otherwise the option is adjusted to the coding.
    const bool keep = (c == 2 && input.coding == RstHeader::CODING_MH) ||
                      (c == 6 && input.coding == RstHeader::CODING_JPEG);
    if (!keep)
        RstWriteRasterOptionTIFF(*o, input.coding);
    return o;
}

// The manager is used here without a test, so the factories must have passed valid_arguments()
// first. The nested source is held twice, as the base's source and as m_nested, which gives access
// to next_link().
RstWriteTIFF::RstWriteTIFF(RstNestedProcess* nested, RstWriteTIFFMultiPageManager* manager,
                           std::unique_ptr<RstWriteTIFFOption> header, Input input)
    : RstWrite(nested), m_nested(nested), m_manager(manager), m_storage(manager->storage()),
      m_header(std::move(header)), m_input(input) {}

// The strip encoder goes first, since releasing it can still flush bytes into the page's storage.
// page_end() is called only to match a page_start() that took place.
RstWriteTIFF::~RstWriteTIFF() {
    release_tile();
    if (m_manager != nullptr && m_pageStarted)
        m_manager->page_end();
}

void RstWriteTIFF::header(RstHeader& out) {
    if (answers_input_header()) {
        RstRead* input = m_nested != nullptr ? m_nested->source() : nullptr;
        if (input != nullptr) {
            input->header(out);
            return;
        }
    }
    // A copy answers the question, so m_header, which still records strip offsets and counts, is
    // not touched.
    RstWriteTIFFOption copy(*m_header);
    copy.rst_header(out);
}

// ---- the file: header, directory, strips ----

bool RstWriteTIFF::initiate() {
    if (!m_header->is_mrc()) {
        // The page bit follows the file; the MRC bit stays on every layer image of an MRC page, which
        // must carry it (RFC 3949, section 6.2.1, NewSubfileType), however many stripes the layer has.
        const uint32_t mrcBit = m_header->is_mrc_part() ? (m_header->new_subfile_type & 16u) : 0u;
        if (m_manager->page_limit() != 1)
            m_header->new_subfile_type &= 2u;
        else
            m_header->new_subfile_type &= ~2u;
        // With a page limit other than 1, the mask above also clears the MRC bit: 18 & 2 is 2, and
        // this line brings it back to 18.
        m_header->new_subfile_type |= mrcBit;
    }
    // The strip layout is needed before anything is written; failing here leaves the storage
    // untouched.
    m_specs = m_header->tile_specs();
    if (!m_specs) {
        report(INVALID_ATTRIBUTE, "RstWriteTIFF::initialize()");
        return false;
    }
    return write_header() > 0;
}

// Returns the bytes from the starting position to the end of the directory, including the file
// header if this call wrote it; 0 means failure, which initiate() tests for.
uint32_t RstWriteTIFF::write_header() {
    const int32_t start = m_storage->tell();
    // The file header belongs in front of the first page only, and only if the manager wants one.
    // The 8 is the offset of the first directory, right behind the 8-byte header.
    if (m_manager->page_count() == 0 && m_manager->write_file_header()) {
        const RstWriteTIFFImageFileHeader ifh(static_cast<uint32_t>(m_manager->byte_order()), 8);
        if (ifh.write(m_storage) == 0) {
            report(IO_ERROR, "RstWriteTIFF::write_header() - can't write IFH");
            return 0;
        }
    }
    m_manager->page_start();
    // Set before the directory is written, so that the destructor also closes a page whose
    // directory failed.
    m_pageStarted = true;
    // Any order other than big-endian becomes little-endian here.
    m_header->byte_order = m_manager->byte_order() == 0x4D4D ? 0x4D4D : 0x4949;
    if (m_header->write_directory(m_storage) == 0)
        return 0;
    // The manager receives the place of this directory's link field, which it needs to chain a
    // further page to this one.
    m_manager->set_next_ifd_link(m_header->next_ifd_offset(), m_header->next_ifd_offset_position());
    return static_cast<uint32_t>(m_storage->tell() - start);
}

// The member is cleared before the release, so a nested call finds no writer and cannot release it
// twice.
void RstWriteTIFF::release_tile() noexcept {
    if (m_tileWriter != nullptr) {
        RstWrite* w = m_tileWriter;
        m_tileWriter = nullptr;
        w->release();
    }
}

// Releasing a writer returns no result, so a failed flush shows only in the environment's status.
// That status is set to 1 first and tested afterwards. If it is still positive, the earlier status
// is put back; if not, the new failure stays visible.
bool RstWriteTIFF::close_tile() noexcept {
    if (m_tileWriter == nullptr)
        return true;
    RstEnvironment* environment = RstEnvironment::instance();
    const int32_t before = environment->exchange_status(1);
    release_tile();
    const bool whole = environment->last_status() > 0;
    if (whole)
        environment->exchange_status(before);
    return whole;
}

bool RstWriteTIFF::next_tile() {
    // Flushes the strip's bytes into the storage: a strip cut short there must not be counted as whole.
    if (!close_tile()) {
        m_status = IO_ERROR;
        report(IO_ERROR, "RstWriteTIFF::next_tile() - can't write the strip's data.");
        return false;
    }
    // The first call has no finished strip behind it. For 3 strips this function runs 4 times:
    // calls 1 to 3 record an offset, calls 2 to 4 a byte count, and the fourth then returns false
    // because no strip is left.
    if (m_firstStrip) {
        m_firstStrip = false;
    } else if (!m_header->record_strip_byte_count(m_storage)) {
        report(IO_ERROR, "RstWriteTIFF::next_tile() - can't record the strip's byte count.");
        return false;
    }
    if (!end_stripe())
        return false;
    // Tested after the byte count is recorded, as the last strip needs its count as well.
    if (m_tileIndex >= m_specs->size())
        return false;
    if (!start_stripe())
        return false;
    // Has to happen before the strip's encoder is created, while none of the strip's bytes are in
    // the storage.
    if (!m_header->record_strip_offset(m_storage)) {
        report(IO_ERROR, "RstWriteTIFF::next_tile() - can't record the strip's offset.");
        return false;
    }
    const RstTileSpec& spec = (*m_specs)[m_tileIndex++];
    // The nested source is limited in rows for raw input and in bytes for coded input. A strip of
    // 16 rows asks for 16, a coded strip of 5000 bytes for 5000.
    uint32_t size = m_input == Input::Raw ? spec.height : spec.byte_count;
    if (m_input == Input::Coded && size == 0)
        size = 0xFFFFFFFFu; // one strip of unknown length: the whole stream
    // Moves the source's limit on to this strip; the encoder created next sees this strip's data
    // alone.
    if (!m_nested->next_link(size))
        return false;
    RstRoot* encoder = create_encoder(m_nested, m_storage);
    m_tileWriter = as_writer(encoder);
    return m_tileWriter != nullptr && rst_initiate(m_tileWriter);
}

// Does one step of the current strip's writer and returns true while there is more to do. Once it
// has returned false, m_done keeps it from starting again.
bool RstWriteTIFF::write() {
    if (m_done)
        return false;
    if (m_tileWriter == nullptr && !next_tile()) {
        m_done = true;
        return false;
    }
    // Loops because a finished strip is not a finished image: the next strip's writer is tried at
    // once, so the caller does not see the change of strips.
    for (;;) {
        if (m_tileWriter->write())
            return true;
        // A writer's false has two meanings, told apart by its status: negative is a failure that
        // ends the image, anything else means that the strip is complete.
        if (m_tileWriter->status() < 0) {
            m_status = m_tileWriter->status();
            release_tile();
            m_done = true;
            return false;
        }
        // The strip is complete: the next one, or the end of the image.
        if (!next_tile()) {
            m_done = true;
            return false;
        }
    }
}

// The strip's writer is let go only when this node itself started the ending; the base handles the
// rest in both cases.
void RstWriteTIFF::end(RstRoot* by) noexcept {
    if (by == this)
        release_tile();
    RstWrite::end(by);
}

// ---- the three writers ----

namespace {

/// The shared end of the factories: strips laid out, a nested source over link that hands out the first
/// strip's rows (raw input) or bytes (coded input, the whole stream when its length is not known), node,
/// initiate.
template <class Writer>
RstWrite* finish_create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                        std::unique_ptr<RstWriteTIFFOption> header, RstCreateGuard& guard, bool coded) {
    // A counted handle, so the layout stays valid after the header has been moved into the node.
    const RstCountedHandle<RstTileSpecArray> specs = header->tile_specs();
    if (!specs)
        return nullptr; // reported by tile_specs
    // An empty layout is replaced by one strip of height 1 and unknown length, which means one row
    // for raw input and the whole stream for coded input.
    const RstTileSpec first = specs->size() > 0 ? (*specs)[0] : RstTileSpec{0, 0, 1, 0};
    RstNestedProcess* nested = nullptr;
    if (coded)
        nested = RstNestedProcessCode::create(link, first.byte_count != 0 ? first.byte_count : 0xFFFFFFFFu);
    else
        nested = RstNestedProcessRaw::create(link, first.height);
    if (nested == nullptr)
        return nullptr;
    // Each writer class supplies its own construct(), which allocates without throwing; null is
    // therefore tested and reported here.
    Writer* node = Writer::construct(nested, manager, std::move(header));
    if (node == nullptr) {
        report(NOT_ENOUGH_MEMORY, "RstWriteTIFF::create()");
        return nullptr;
    }
    return rst_create_end(static_cast<RstWrite*>(node), guard);
}

} // namespace

RstWrite* RstWriteTIFFRaw::create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                                  const RstWriteTIFFOption* option) {
    RstCreateGuard guard(link);
    // A missing option counts as no compression; any compression is refused, because this writer
    // stores rows as they are.
    if (!valid_arguments(link, manager) || (option != nullptr && !option->compression.is_none())) {
        report(INVALID_PARAM, "RstWriteTIFFRaw::create()");
        return nullptr;
    }
    const RstHeader input(link);
    if (input.coding != RstHeader::CODING_RAW) {
        report(INVALID_DATA, "RstWriteTIFFRaw::create()");
        return nullptr;
    }
    return finish_create<RstWriteTIFFRaw>(link, manager, option_for_raster(option, input), guard, false);
}

RstWriteTIFFRaw* RstWriteTIFFRaw::construct(RstNestedProcess* nested, RstWriteTIFFMultiPageManager* manager,
                                            std::unique_ptr<RstWriteTIFFOption> header) {
    return new (std::nothrow) RstWriteTIFFRaw(nested, manager, std::move(header), Input::Raw);
}

RstRoot* RstWriteTIFFRaw::create_encoder(RstRead* source, OutputStorage* storage) {
    const RstHeader h(source);
    // The bits are multiplied in 64 bits and rounded up to whole bytes: 10 pixels of 1 bit give 17
    // / 8 = 2 bytes, 10 pixels of 3 x 8 bits give 247 / 8 = 30.
    const uint32_t lineBytes = static_cast<uint32_t>(
        (uint64_t(h.width) * uint64_t(h.bits_per_sample) * uint64_t(h.samples_per_pixel) + 7) / 8);
    return RstWriteRaw::create(source, storage, lineBytes, /*bottomUp=*/false, bit_reverse());
}

RstWrite* RstWriteTIFFCode::create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                                   const RstWriteTIFFOption* option) {
    RstCreateGuard guard(link);
    // Unlike the raw writer, this one insists on an option.
    if (!valid_arguments(link, manager) || option == nullptr) {
        report(INVALID_PARAM, "RstWriteTIFFCode::create()");
        return nullptr;
    }
    const RstHeader input(link);
    return finish_create<RstWriteTIFFCode>(link, manager, option_for_code(option, input), guard, true);
}

RstWriteTIFFCode* RstWriteTIFFCode::construct(RstNestedProcess* nested, RstWriteTIFFMultiPageManager* manager,
                                              std::unique_ptr<RstWriteTIFFOption> header) {
    return new (std::nothrow) RstWriteTIFFCode(nested, manager, std::move(header), Input::Coded);
}

RstRoot* RstWriteTIFFCode::create_encoder(RstRead* source, OutputStorage* storage) {
    // The code is copied with its bit order unchanged.
    return RstWriteCode::create(source, storage, /*bitReverse=*/false);
}

// Checks the input against the compression, puts colour adjusting nodes in front where the
// compression calls for them, and only then builds the writer over the resulting source.
RstWrite* RstEncodeAndWriteTIFF::create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                                        const RstWriteTIFFOption* option) {
    RstCreateGuard guard(link);
    if (!valid_arguments(link, manager) || option == nullptr || option->compression.is_none()) {
        report(INVALID_PARAM, "RstEncodeAndWriteTIFF::create()");
        return nullptr;
    }
    RstHeader input(link);
    // accepts() is asked on a copy, as the caller's option is const.
    RstWriteTIFFOption probe(*option);
    if (!(input.coding == RstHeader::CODING_RAW || input.coding == RstHeader::CODING_RLE_BILEVEL) ||
        !probe.accepts(input)) {
        report(INVALID_DATA, "RstEncodeAndWriteTIFF::create()");
        return nullptr;
    }

    // Photometric adjustment on the input's own colour type, before any node is inserted.
    const RstColorType* ct = input.color_type;
    const uint32_t c = option->compression.code();
    RstRead* source = link;
    if (ct != nullptr) {
        const bool gray = ct->is_gray() && !ct->is_gray_reverse();
        // CCITT code is conventionally written with 0 as white, so gray input that is not already
        // reversed is reversed first.
        if (gray && option->compression.is_ccitt()) {
            source = as_reader(RstReverseGray::create(source, nullptr));
        } else {
            // Compressions 10 and 6 take the opposite sense, so here reversed input is turned
            // back.
            if (ct->is_gray_reverse() && (c == 10 || c == 6))
                source = as_reader(RstReverseGray::create(source, nullptr));
            if (source != nullptr && gray && c == 10)
                source = as_reader(RstTransformColorTo::create(source, RstColorType::lstar()));
        }
    }
    if (source == nullptr)
        return nullptr;
    // The header is read again because an inserted node may have changed the colour type, and the
    // option for the directory must describe the rows as they are written.
    input = RstHeader(source);
    return finish_create<RstEncodeAndWriteTIFF>(source, manager, option_for_raster(option, input), guard,
                                                false);
}

RstEncodeAndWriteTIFF* RstEncodeAndWriteTIFF::construct(RstNestedProcess* nested,
                                                        RstWriteTIFFMultiPageManager* manager,
                                                        std::unique_ptr<RstWriteTIFFOption> header) {
    return new (std::nothrow) RstEncodeAndWriteTIFF(nested, manager, std::move(header), Input::Raw);
}

// Called from next_tile() for each strip, so every strip gets a fresh encoder and its code can be
// decoded on its own.
RstRoot* RstEncodeAndWriteTIFF::create_encoder(RstRead* source, OutputStorage* storage) {
    RstWriteTIFFOption& h = written();
    const int32_t xDpi = h.coder_dpi(h.x_resolution);
    const int32_t yDpi = h.coder_dpi(h.y_resolution);
    const bool reverse = bit_reverse();
    const RstCodingOption* coding = h.coding_option_handle.get();

    // For encoders that deliver code but do not store it: a writer to the storage is put behind
    // them. A failed encoder arrives as null and is passed on as null.
    auto code_writer = [&](RstRoot* encoder) -> RstRoot* {
        RstRead* r = as_reader(encoder);
        return r == nullptr ? nullptr : RstWriteCode::create(r, storage, reverse);
    };
    switch (h.compression.code()) {
    // Compression 2 has rows without end-of-line codes, each starting on a byte boundary, which is
    // what these flags select.
    case 2: {
        const RstMHOption o(/*end_of_data=*/false, /*uncompressed_mode=*/false, /*eol=*/false,
                            /*reserved=*/false,
                            /*byte_align=*/true);
        return code_writer(RstEncodeMH::create(source, &o));
    }
    case 3:
    case 4:
        // Both fax compressions share one helper, which receives the compression code to tell them
        // apart.
        return code_writer(rst_tiff_internal::fax_encoder(source, h.compression.code(), h.t4_options, yDpi));
    case 5:
        report(NOT_IMPLEMENTED, "RstEncodeAndWriteTIFF::create_encoder()");
        return nullptr;
    case 6:
    case 7: {
        // Defaults are quality 75 and the 4:2:0 sampling word. The cast below gives null for a
        // missing option as well as for one of another kind, and then the defaults stand.
        RstWriteJPEGOption o(xDpi, yDpi, 75, static_cast<int>(0x12201220));
        if (const auto* j = dynamic_cast<const RstEncodeJPEGOption*>(coding)) {
            o.quality = j->quality;
            o.sampling = j->sampling;
        }
        // The JPEG and JBIG writers put their code into the storage themselves, so code_writer is
        // not needed.
        return RstWriteJPEG::create(source, storage, &o, reverse ? 1 : 0);
    }
    case 9: {
        // Used when the coding option is missing or belongs to another coder.
        const RstEncodeJBIGT85Option fallback(128, 0, 0);
        const auto* j = dynamic_cast<const RstEncodeJBIGT85Option*>(coding);
        return RstWriteJBIGT85::create(source, storage, j != nullptr ? j : &fallback, reverse);
    }
    case 10: {
        const RstEncodeJBIGT43Option fallback(128, 0, kRstDefaultDpi, 0);
        const auto* j = dynamic_cast<const RstEncodeJBIGT43Option*>(coding);
        return RstWriteJBIGT43::create(source, storage, j != nullptr ? j : &fallback, reverse);
    }
    case 32773:
        return code_writer(RstPackBits::create(source));
    // Null makes next_tile() fail, which ends the image.
    default:
        return nullptr;
    }
}
