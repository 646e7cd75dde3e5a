/*
 * Writes a page as Mixed Raster Content: a bilevel mask is the main TIFF image, and the background
 * and foreground colour layers are child images reached through its SubIFDs entry. The colour
 * entry point converts to ITU Lab, segmentation splits the page into layers, and
 * create_from_layers cuts the colour layers into strips matching the mask's and builds the node.
 * During writing, start_stripe opens the next image of each layer, and end_stripe runs those
 * writers to their end and releases them. Layer links belong to the image vectors until
 * start_layer hands them to a writer.
 */
#include "compactpdf/rst/tiff/RstWriteTIFFMRC.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include "compactpdf/rst/bilevel/RstEncodeJBIGT85Option.h"
#include "compactpdf/rst/bilevel/RstEncodeMH.h"
#include "compactpdf/rst/bilevel/RstEncodeMMR.h"
#include "compactpdf/rst/bilevel/RstEncodeMR.h"
#include "compactpdf/rst/bilevel/RstMHOption.h"
#include "compactpdf/rst/bilevel/RstMMROption.h"
#include "compactpdf/rst/bilevel/RstMROption.h"
#include "compactpdf/rst/bilevel/RstWriteJBIGT85.h"
#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/colour/RstTransformColorTo.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstDefaultResolution.h"
#include "compactpdf/rst/framework/RstNestedProcessRaw.h"
#include "compactpdf/rst/framework/RstReinterpret.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/framework/RstWriteCode.h"
#include "compactpdf/rst/framework/RstWriteRaw.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/mrc/RstMakeMRC2LayersBack.h"
#include "compactpdf/rst/mrc/RstMakeMRC2LayersFore.h"
#include "compactpdf/rst/mrc/RstMakeMRC3Layers.h"
#include "compactpdf/rst/mrc/RstStripe.h"
#include "compactpdf/rst/ops/RstDecodeRLE.h"
#include "compactpdf/rst/tiff/RstTIFFIFDEntry.h"

#include <new>

namespace {

using rst_tiff_internal::report;

constexpr const char* kMRCCreateText = "RstEncodeAndWriteTIFFMRC::create()";

// Releases the links still held from index from onwards. Each pointer is cleared before its
// release, so entries already handed to a writer are skipped and a second call does nothing.
void release_links(std::vector<RstWriteTIFFMRCLayerImage>& images, size_t from) noexcept {
    for (size_t i = from; i < images.size(); ++i) {
        if (images[i].link != nullptr) {
            RstRead* link = images[i].link;
            images[i].link = nullptr;
            link->release();
        }
    }
}

void release_roots(const std::vector<RstRoot*>& nodes, size_t from) noexcept {
    for (size_t i = from; i < nodes.size(); ++i)
        if (nodes[i] != nullptr)
            nodes[i]->release();
}

/// The rows of each strip of a written header: StripRowCounts, or RowsPerStrip with the rest in the last.
std::vector<uint32_t> mrc_stripe_heights(RstWriteTIFFOption& header) {
    if (!header.strip_row_counts.empty())
        return header.strip_row_counts;
    const uint32_t n = header.strips_per_image();
    // A RowsPerStrip of 0 is taken as one strip holding the whole image.
    const uint32_t r =
        header.rows_per_strip_value() == 0 ? header.image_length : header.rows_per_strip_value();
    std::vector<uint32_t> heights(n, r);
    // The last strip takes what is left: 100 rows at 32 per strip make 4 strips of 32, 32, 32 and
    // 100 - 96 = 4. A single strip gets image_length itself, because RowsPerStrip may be larger
    // than the image.
    if (n > 1)
        heights.back() = header.image_length - (n - 1) * r;
    else if (n == 1)
        heights.back() = header.image_length;
    return heights;
}

// A colour layer must have exactly the mask's width and height, since the strip heights worked out
// for the mask are also used to cut the layer.
bool is_itu_lab_layer(const RstHeader& h, const RstHeader& mask) {
    return h.bits_per_sample == 8 && h.samples_per_pixel == 3 && h.coding == RstHeader::CODING_RAW &&
           !h.colormap && h.color_type == RstLABColorType::itu_instance() && h.width == mask.width &&
           h.height == mask.height;
}

/// Whether a writer can be made of input, manager and its options o; false after a report when there is
/// no input, the manager cannot write or the two resolutions differ.
bool can_create(const RstRead* input, RstWriteTIFFMultiPageManager* manager, const RstWriteTIFFMRCOption& o) {
    if (input == nullptr || manager == nullptr || manager->storage() == nullptr ||
        manager->storage()->bad()) {
        report(INVALID_PARAM, kMRCCreateText);
        return false;
    }
    if (o.x_resolution != o.y_resolution) {
        report(INVALID_PARAM, "RstEncodeAndWriteTIFFMRC::create() - X resolution != Y resolution.");
        return false;
    }
    return true;
}

} // namespace

// ---- the colour page entry ----

RstWrite* RstWriteTIFFMRC::create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                                  const RstWriteTIFFMRCOption* option) {
    RstCreateGuard guard(link);
    const bool usable =
        link != nullptr && manager != nullptr && manager->storage() != nullptr && !manager->storage()->bad();
    // Tiled options are refused because the layers are written strip by strip alongside the mask.
    if (!usable || (option != nullptr && option->is_tiled())) {
        report(INVALID_PARAM, "RstWriteTIFFMRC::create()");
        return nullptr;
    }
    const RstHeader input(link);
    if (input.bits_per_sample != 8 || input.samples_per_pixel != 3 || input.coding != RstHeader::CODING_RAW) {
        report(INVALID_DATA, "RstWriteTIFFMRC::create().");
        return nullptr;
    }
    // create_from_layers accepts colour layers only in this ITU Lab type, so the conversion comes
    // before the segmentation.
    auto* lab = dynamic_cast<RstRead*>(RstTransformColorTo::create(link, RstLABColorType::itu_instance()));
    if (lab == nullptr)
        return nullptr;
    RstWrite* node = RstEncodeAndWriteTIFFMRC::create(lab, manager, option);
    if (node != nullptr)
        guard.disarm();
    return node;
}

// Turns the strips of one layer into images with their own write options, reduced by divisor. It
// takes over the stripes: each ends up in the returned vector or is released. An empty result
// means failure, which the caller detects by comparing the sizes.
std::vector<RstWriteTIFFMRCLayerImage> RstWriteTIFFMRC::create_children_vector(
    const std::vector<RstRoot*>& stripes, uint32_t divisor, const RstWriteTIFFMRCOption& option,
    const RstCodingOption* layerOption, uint32_t layer, const std::vector<uint32_t>& stripeHeights) {
    constexpr const char* kText = "RstWriteTIFFMRC::create_children_vector()";
    std::vector<RstWriteTIFFMRCLayerImage> images;
    // A divisor of 0 counts as 1, which also avoids a division by zero.
    const double scale = divisor == 0 ? 1.0 : 1.0 / divisor;
    const double xDpi = option.x_resolution.value();
    const double yDpi = option.y_resolution.value();
    RstWriteTIFFMRCChildOption prototype(kRstDefaultDpi, kRstDefaultDpi, layerOption);
    // The resolution shrinks with the pixels, so a reduced layer still covers the same area of the
    // page: 300 dpi with a divisor of 3 becomes 100 dpi.
    prototype.x_resolution = RstRational::from_double(xDpi * scale);
    prototype.y_resolution = RstRational::from_double(yDpi * scale);
    prototype.resolution_unit = option.resolution_unit;
    prototype.x_position = RstRational{0, 1};
    prototype.y_position = RstRational{0, 1};

    // Stripes before index from are already owned by entries of images, directly or through a
    // scaler, and the rest are still loose. Releasing the two groups separately frees each stripe
    // once, so from has to be the first stripe that has no entry.
    auto fail = [&](size_t from) {
        release_roots(stripes, from);
        release_links(images, 0);
        images.clear();
        report(NOT_ENOUGH_MEMORY, kText);
        return std::vector<RstWriteTIFFMRCLayerImage>{};
    };
    try {
        images.reserve(stripes.size());
    } catch (const std::bad_alloc&) {
        return fail(0);
    }
    uint64_t rowsAbove = 0;
    for (size_t i = 0; i < stripes.size(); ++i) {
        auto* stripe = dynamic_cast<RstRead*>(stripes[i]);
        if (stripe == nullptr)
            return fail(i);
        const RstHeader h(stripe);
        RstRead* image = stripe;
        if (divisor > 1) {
            // Rounds to the nearest pixel; the call below raises a result of 0 to 1, so a very
            // thin strip still gives an image.
            const auto w = static_cast<int32_t>(h.width * scale + 0.5);
            const auto sh = static_cast<int32_t>(h.height * scale + 0.5);
            image = dynamic_cast<RstRead*>(RstScaleNN::create(stripe, w < 1 ? 1 : w, sh < 1 ? 1 : sh));
            if (image == nullptr)
                return fail(i);
            // Checks whether enlarging the reduced strip restores its height. With a divisor of 3,
            // 99 rows become 33 and return to 99, but 100 rows also become 33 and return to 99.
            // The mismatch is only reported and the image is still used.
            if (static_cast<int32_t>((sh < 1 ? 1 : sh) / scale + 0.5) != h.height)
                report(REC_INVALID_HEIGHT,
                       "create_children_vector() in writetiffmrc - child's height will not "
                       "be the same as original.");
        }
        RstWriteTIFFMRCLayerImage entry{image, prototype};
        // Both the rows above and yDpi are full-resolution values, so the divisor plays no part:
        // 64 rows above at 200 dpi give a position of 0.32.
        entry.option.y_position = RstRational::from_double(yDpi > 0 ? double(rowsAbove) / yDpi : 0.0);
        // The second number counts the images within the layer from 1, while i starts at 0.
        entry.option.image_layer = {layer, static_cast<uint32_t>(i + 1)};
        try {
            images.push_back(entry);
        } catch (const std::bad_alloc&) {
            // image is either the stripe or the scaler that took it, so this release covers stripe
            // i and the cleanup must continue at i + 1.
            image->release();
            return fail(i + 1);
        }
        // The mask's strip heights are preferred, keeping the layer positions in step with the
        // mask; the stripe's own height serves only when the list is too short.
        rowsAbove += i < stripeHeights.size() ? stripeHeights[i] : static_cast<uint32_t>(h.height);
    }
    return images;
}

// ---- the node ----

RstWrite* RstEncodeAndWriteTIFFMRC::create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                                           const RstWriteTIFFMRCOption* option) {
    RstCreateGuard guard(link);
    const RstWriteTIFFMRCOption o = option != nullptr ? *option : RstWriteTIFFMRCOption();
    if (!can_create(link, manager, o))
        return nullptr;
    // The layers by layer mode: 0 mask, background and foreground; 1 mask and foreground; 2 mask and
    // background. The three-layer segmentation works in strips of the file's RowsPerStrip.
    std::vector<RstRoot*> layers;
    switch (o.layer_mode) {
    case 0: {
        const RstMRCParamWhiteBG param(static_cast<int32_t>(o.rows_per_strip), 4, 1);
        layers = RstMakeMRC3Layers::create(link, &param);
        break;
    }
    case 1:
        layers = RstMakeMRC2LayersFore::create(link);
        break;
    case 2:
        layers = RstMakeMRC2LayersBack::create(link);
        break;
    default:
        report(INVALID_PARAM, "RstEncodeAndWriteTIFFMRC::create_option_and_layers()");
        return nullptr;
    }
    if (layers.empty())
        return nullptr;
    auto* mask = dynamic_cast<RstRead*>(layers[0]);
    auto* second = layers.size() > 1 ? dynamic_cast<RstRead*>(layers[1]) : nullptr;
    auto* third = layers.size() > 2 ? dynamic_cast<RstRead*>(layers[2]) : nullptr;
    // The mask comes first in each mode, but the meaning of the second layer depends on the mode:
    // the foreground in mode 1, the background in modes 0 and 2. With only two layers in mode 2,
    // the foreground stays null and is left out of the page.
    RstRead* background = o.layer_mode == 1 ? nullptr : second;
    RstRead* foreground = o.layer_mode == 1 ? second : third;
    // From here the layers are what must be looked after, and create_from_layers puts its own
    // guard on them.
    guard.disarm();
    return create_from_layers(mask, background, foreground, manager, &o);
}

// Builds the writer from finished layers. The background and foreground may each be null, but the
// mask is required because it supplies the page's size, its directory and the strip heights. The
// layer images collected on the way are not covered by the guard, so the error exits after the
// first layer call release_all.
RstWrite* RstEncodeAndWriteTIFFMRC::create_from_layers(RstRead* mask, RstRead* background,
                                                       RstRead* foreground,
                                                       RstWriteTIFFMultiPageManager* manager,
                                                       const RstWriteTIFFMRCOption* option) {
    RstCreateGuard guard(mask, background, foreground);
    const RstWriteTIFFMRCOption o = option != nullptr ? *option : RstWriteTIFFMRCOption();
    if (!can_create(mask, manager, o))
        return nullptr;
    const RstHeader m(mask);
    const bool maskOk = m.bits_per_sample == 1 && m.samples_per_pixel == 1 && !m.colormap && m.height > 0 &&
                        (m.coding == RstHeader::CODING_RAW || m.coding == RstHeader::CODING_RLE_BILEVEL);
    if (!maskOk || (background != nullptr && !is_itu_lab_layer(RstHeader(background), m)) ||
        (foreground != nullptr && !is_itu_lab_layer(RstHeader(foreground), m))) {
        report(INVALID_DATA, kMRCCreateText);
        return nullptr;
    }

    // The mask's directory. Its bits select the foreground wherever they are set, so it is WhiteIsZero
    // whatever the grey type of the input, and it is the one image of its layer.
    RstHeader maskHeader(m);
    maskHeader.color_type = RstColorType::gray_reverse();
    std::unique_ptr<RstWriteTIFFOption> header = RstWriteTIFF::option_for_raster(&o, maskHeader);
    // The mask is layer 2, between the background, layer 1, and the foreground, layer 3, as
    // numbered in the table below.
    header->image_layer = {2, 1};
    header->new_subfile_type = o.new_subfile_type;
    const uint32_t compression = header->compression.code();
    // These are the codes that create_encoder has a case for: uncompressed, the two CCITT codings
    // and JBIG. Checking here refuses others before the layers are cut; a new coding has to be
    // added in both places.
    if (compression != 1 && compression != 3 && compression != 4 && compression != 9) {
        report(RST_FALSE, "RstEncodeAndWriteTIFFMRC::create_encoder() - invalid compression is specified");
        return nullptr;
    }
    // Must run before the heights are read. A StripRowCounts list that does not add up to the
    // image length is emptied here, so the heights then come from RowsPerStrip and cover the
    // image.
    header->validate_strip_attrs();
    const std::vector<uint32_t> heights = mrc_stripe_heights(*header);
    if (heights.empty()) {
        report(INVALID_ATTRIBUTE, kMRCCreateText);
        return nullptr;
    }

    std::vector<RstWriteTIFFMRCLayerImage> backgroundImages;
    std::vector<RstWriteTIFFMRCLayerImage> foregroundImages;
    auto release_all = [&]() {
        release_links(backgroundImages, 0);
        release_links(foregroundImages, 0);
    };
    struct Layer {
        RstRead* link;
        uint32_t divisor;
        const RstCodingOption* coding;
        uint32_t number;
        std::vector<RstWriteTIFFMRCLayerImage>* images;
    };
    // The order matters: children are added in this sequence, and start_stripe counts on the
    // background having the first SubIFDs slot when there is one.
    const Layer layers[] = {
        {background, o.background_divisor, o.background_option.get(), 1, &backgroundImages},
        {foreground, o.foreground_divisor, o.foreground_option.get(), 3, &foregroundImages},
    };
    for (const Layer& layer : layers) {
        if (layer.link == nullptr)
            continue;
        // Cut with the mask's heights, so strip i of a layer covers the same rows as strip i of
        // the mask.
        const std::vector<RstRoot*> stripes = RstStripe::create(layer.link, heights, 3, 8);
        if (stripes.empty()) {
            release_all();
            return nullptr;
        }
        *layer.images = RstWriteTIFFMRC::create_children_vector(stripes, layer.divisor, o, layer.coding,
                                                                layer.number, heights);
        if (layer.images->size() != stripes.size()) {
            release_all();
            return nullptr;
        }
        RstWriteTIFFMRCLayerImage& first = layer.images->front();
        // Only the first image of a layer becomes a child in the page's header, giving one SubIFDs
        // slot per layer however many strips it has. The slot receives its real position in
        // start_layer.
        if (!header->add_child(RstHeader(first.link), first.option)) {
            release_all();
            return nullptr;
        }
    }

    // The coders see the mask as what it is, set bits black; run-length lines go straight to the CCITT
    // coders, the other codings take packed bits.
    RstRead* maskSource = mask;
    if (m.color_type != RstColorType::gray_reverse()) {
        maskSource = RstReinterpret::create(mask, maskHeader);
        if (maskSource == nullptr) {
            release_all();
            return nullptr;
        }
    }
    if (m.coding == RstHeader::CODING_RLE_BILEVEL && !header->compression.is_ccitt()) {
        maskSource = dynamic_cast<RstRead*>(RstDecodeRLE::create(maskSource));
        if (maskSource == nullptr) {
            release_all();
            return nullptr;
        }
    }
    // The first height serves as the strip height of the mask; with RowsPerStrip, only the last
    // strip can differ from it.
    RstNestedProcessRaw* nested = RstNestedProcessRaw::create(maskSource, heights.front());
    if (nested == nullptr) {
        release_all();
        return nullptr;
    }
    auto* node = new (std::nothrow) RstEncodeAndWriteTIFFMRC(
        nested, manager, std::move(header), std::move(backgroundImages), std::move(foregroundImages));
    if (node == nullptr) {
        release_all();
        report(NOT_ENOUGH_MEMORY, kMRCCreateText);
        return nullptr;
    }
    return rst_create_end(static_cast<RstWrite*>(node), guard);
}

RstEncodeAndWriteTIFFMRC::RstEncodeAndWriteTIFFMRC(RstNestedProcess* nested,
                                                   RstWriteTIFFMultiPageManager* manager,
                                                   std::unique_ptr<RstWriteTIFFOption> header,
                                                   std::vector<RstWriteTIFFMRCLayerImage> background,
                                                   std::vector<RstWriteTIFFMRCLayerImage> foreground)
    : RstWriteTIFF(nested, manager, std::move(header), Input::Raw), m_pageManager(manager),
      m_foregroundImages(std::move(foreground)), m_backgroundImages(std::move(background)) {}

RstEncodeAndWriteTIFFMRC::~RstEncodeAndWriteTIFFMRC() {
    release_layers();
}

// Also serves a page abandoned halfway: open writers go first, then the links that no writer has
// taken, and last the managers, which the writers were created with. Pointers are cleared on the
// way, so repeating the call is harmless.
void RstEncodeAndWriteTIFFMRC::release_layers() noexcept {
    // Writers first: each counts its image in its manager as it goes.
    for (RstWrite** w : {&m_backgroundWriter, &m_foregroundWriter}) {
        if (*w != nullptr) {
            RstWrite* writer = *w;
            *w = nullptr;
            writer->release();
        }
    }
    release_links(m_backgroundImages, 0);
    release_links(m_foregroundImages, 0);
    m_backgroundManager.reset();
    m_foregroundManager.reset();
}

// Sets up one child manager per layer that has images, sharing the page's storage and byte order
// so that everything lands in one file. A layer without images keeps a null manager, which is
// never used because start_layer returns early for an empty list.
bool RstEncodeAndWriteTIFFMRC::initiate() {
    if (!RstWriteTIFF::initiate())
        return false;
    OutputStorage* storage = m_pageManager->storage();
    const int32_t order = m_pageManager->byte_order();
    if (!m_backgroundImages.empty()) {
        m_backgroundManager.reset(RstWriteTIFFChildMultiPageManager::create(
            storage, static_cast<uint32_t>(m_backgroundImages.size()), order));
        if (!m_backgroundManager) {
            report(NOT_ENOUGH_MEMORY, "RstWriteTIFFMRC::initialize()");
            return false;
        }
    }
    if (!m_foregroundImages.empty()) {
        m_foregroundManager.reset(RstWriteTIFFChildMultiPageManager::create(
            storage, static_cast<uint32_t>(m_foregroundImages.size()), order));
        if (!m_foregroundManager) {
            report(NOT_ENOUGH_MEMORY, "RstWriteTIFFMRC::initialize()");
            return false;
        }
    }
    return true;
}

// Runs a layer's writer until write() returns false, then drops it. The end of the loop does not
// tell success from failure, so the status decides, and it has to be read before the release. A
// null writer, as for an absent layer or one with no images left, counts as done.
bool RstEncodeAndWriteTIFFMRC::finish_layer(RstWrite*& writer) {
    if (writer == nullptr)
        return true;
    while (writer->write()) {
    }
    const int32_t status = writer->status();
    RstWrite* w = writer;
    writer = nullptr;
    w->release();
    if (status < 0) {
        // Passes the layer's error on to the page, whose own status would otherwise not show it.
        m_status = status;
        return false;
    }
    return true;
}

// Completes what start_stripe opened. If the background fails, the foreground writer stays open
// and is left to release_layers.
bool RstEncodeAndWriteTIFFMRC::end_stripe() {
    return finish_layer(m_backgroundWriter) && finish_layer(m_foregroundWriter);
}

// Opens a writer for the layer's next image, if there is one, and advances next. For the first
// image it also patches the image's position into slot subIfd of the page's SubIFDs value, which
// means the page's directory must already be in the file.
bool RstEncodeAndWriteTIFFMRC::start_layer(std::vector<RstWriteTIFFMRCLayerImage>& images, size_t& next,
                                           RstWriteTIFFMultiPageManager* manager, RstWrite*& writer,
                                           size_t subIfd) {
    if (next >= images.size())
        return true;
    OutputStorage* storage = m_pageManager->storage();
    const bool first = next == 0;
    // TIFF directories start at even offsets, so an odd position such as 1001 moves on to 1002
    // before it is recorded.
    if (first && (storage->tell() & 1) != 0 && storage->skip(1) != 1) {
        report(IO_ERROR, "RstWriteTIFFMRC::start_stripe() - can't align the layer directory.");
        return false;
    }
    // Read after the padding and before the writer is made, so it marks where this image begins.
    const int32_t position = storage->tell();
    RstRead* link = images[next].link;
    images[next].link = nullptr; // the writer takes it, or marks it failed below
    writer = RstWriteTIFF::create(link, manager, &images[next].option);
    // Advanced before the result is checked: the link has already been taken out of the entry, so
    // this image cannot be tried again.
    ++next;
    if (writer == nullptr) {
        link->release();
        m_status = RST_FALSE;
        return false;
    }
    if (!first)
        return true;
    // The primary directory's SubIFDs entry names where the layer's first directory really lies.
    RstWriteTIFFOption& primary = written();
    // Keeps the header in memory equal to the value patched into the file below.
    if (subIfd < primary.sub_ifds.size())
        primary.sub_ifds[subIfd] = static_cast<uint32_t>(position);
    // Remembers the end of the data, to which the storage returns after the patch. Slots are 4
    // bytes wide: with the value at 200, slot 1 lies at 204.
    const int32_t back = storage->tell();
    const auto at = static_cast<int32_t>(primary.sub_ifds_value_position + 4 * subIfd);
    bool patched = storage->seek(at) == at;
    if (patched) {
        // The patch has to use the page's byte order, like the directory around it.
        RstTIFFDataOutput out(storage, m_pageManager->byte_order() == 0x4D4D ? 0 : 1);
        uint32_t value = static_cast<uint32_t>(position);
        patched = out.write_exact(&value, 4);
    }
    // The seek stands before patched so that it runs even when the patch failed. With the operands
    // swapped, a failure would leave the storage inside the directory.
    patched = storage->seek(back) == back && patched;
    if (!patched) {
        m_status = IO_ERROR;
        report(IO_ERROR, "RstWriteTIFFMRC::start_stripe() - can't write the SubIFDs entry.");
        return false;
    }
    return true;
}

// Opens the next background and foreground images, in that order. Without a background, the
// foreground is the only child and its slot is 0 instead of 1, matching the order of the add_child
// calls.
bool RstEncodeAndWriteTIFFMRC::start_stripe() {
    const size_t foregroundEntry = m_backgroundImages.empty() ? 0 : 1;
    return start_layer(m_backgroundImages, m_backgroundIndex, m_backgroundManager.get(), m_backgroundWriter,
                       0) &&
           start_layer(m_foregroundImages, m_foregroundIndex, m_foregroundManager.get(), m_foregroundWriter,
                       foregroundEntry);
}

// Chooses the node that codes the mask's rows and writes them to storage. It relies on
// create_from_layers having prepared the source: run-length lines reach only the CCITT coders,
// while the other codings receive packed bits.
RstRoot* RstEncodeAndWriteTIFFMRC::create_encoder(RstRead* source, OutputStorage* storage) {
    RstWriteTIFFOption& h = written();
    // The page's y resolution in dots per inch for the CCITT coders.
    const int32_t yDpi = h.coder_dpi(h.y_resolution);
    const bool reverse = bit_reverse();
    // Joins a CCITT encoder to a node that writes its codes. An encoder that is not an RstRead
    // cannot be joined and is released here; a null one simply gives null.
    auto code_writer = [&](RstRoot* encoder) -> RstRoot* {
        auto* r = dynamic_cast<RstRead*>(encoder);
        if (r == nullptr) {
            if (encoder != nullptr)
                encoder->release();
            return nullptr;
        }
        return RstWriteCode::create(r, storage, reverse);
    };
    switch (h.compression.code()) {
    case 1: {
        const RstHeader in(source);
        // Rounds a line of 1-bit pixels up to whole bytes: a width of 1001 gives 1008 / 8 = 126.
        // The sum is made in 64 bits so that adding 7 cannot overflow.
        const auto lineBytes = static_cast<uint32_t>((uint64_t(in.width) + 7) / 8);
        return RstWriteRaw::create(source, storage, lineBytes, /*bottomUp=*/false, reverse);
    }
    case 3:
    case 4:
        return code_writer(rst_tiff_internal::fax_encoder(source, h.compression.code(), h.t4_options, yDpi));
    case 9: {
        const RstEncodeJBIGT85Option fallback(128, 0, 0);
        // The cast gives null both when no coding option is set and when the option belongs to
        // another coding; the fallback is used in either case.
        const auto* j = dynamic_cast<const RstEncodeJBIGT85Option*>(h.coding_option_handle.get());
        return RstWriteJBIGT85::create(source, storage, j != nullptr ? j : &fallback, reverse);
    }
    default:
        // The image cannot be completed: the writer's status says so, not only the report.
        m_status = RST_FALSE;
        report(RST_FALSE, "RstEncodeAndWriteTIFFMRC::create_encoder() - invalid compression is specified");
        return nullptr;
    }
}
