#include "compactpdf/rst/tiff/RstReadTIFFMRC.h"

#include "compactpdf/rst/colour/RstLABColorType.h"
#include "compactpdf/rst/framework/MoveInMoveOutInputStorage.h"
#include "compactpdf/rst/framework/RstCreateEnd.h"
#include "compactpdf/rst/framework/RstCreateGuard.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstStatus.h"
#include "compactpdf/rst/geometry/RstScaleNN.h"
#include "compactpdf/rst/geometry/RstScalePP.h"
#include "compactpdf/rst/tiff/RstReadTIFF.h"
#include "compactpdf/rst/tiff/TiffReport_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>

namespace {

using rst_tiff_internal::report;

constexpr const char* kChildText = "RstReadTIFFMRCChild::create()";
constexpr const char* kHeadersText = "RstReadTIFFMRC::next_layer_headers()";

/// Largest layer image, after scaling to the page's resolution, that is composed.
constexpr long double kMaxLayerSide = 1 << 24;
/// Widest layer image, after scaling, as a multiple of the page's width (and that many pixels more). A
/// layer lies on its page, so this leaves room for rounding and placement; a layer whose resolution is a
/// small fraction of the page's would otherwise be scaled to millions of pixels a row, each of them worked
/// for every row although the page shows a few of them.
constexpr int64_t kMaxLayerWidthOverPage = 4;

/// v + 0.5 truncated, or false when v is not a number a row or column index can hold.
bool mrc_round_to_int(long double v, int64_t& out) {
    if (!std::isfinite(static_cast<double>(v)) || v < -kMaxLayerSide || v > kMaxLayerSide)
        return false;
    out = static_cast<int64_t>(v + 0.5L);
    return true;
}

/// v rounded half away from zero, or false as above.
bool mrc_round_away(long double v, int64_t& out) {
    if (!std::isfinite(static_cast<double>(v)) || v < -kMaxLayerSide || v > kMaxLayerSide)
        return false;
    out = static_cast<int64_t>(v >= 0 ? v + 0.5L : v - 0.5L);
    return true;
}

long double rational_value(const RstRational& r) {
    return r.denominator == 0 ? 0.0L : static_cast<long double>(r.numerator) / r.denominator;
}

using LayerPosition = MoveInMoveOutInputStorage<>;

} // namespace

/// One open layer image: its rectangle on the page, its base colour and its reader.
struct RstReadAndDecodeTIFFMRC::Child {
    size_t index = 0;
    int64_t top = 0;
    int64_t rows = 0;
    uint8_t base[3] = {0, 0, 0};
    std::unique_ptr<LayerPosition> position;
    RstRead* image = nullptr;
    int64_t xOffset = 0;
    int64_t yOffset = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    int32_t nextImageRow = 0;
    std::vector<uint8_t> imageLine;

    ~Child() {
        if (image != nullptr)
            image->release();
    }
};

/// The open images of one layer, in drawing order.
struct RstReadAndDecodeTIFFMRC::Layer {
    bool background;
    std::vector<std::unique_ptr<Child>> open;
    explicit Layer(bool isBackground) : background(isBackground) {}
};

RstRead* RstReadTIFFMRC::create(InputStorage* storage, RstTIFFFXHeader* header, int flag) {
    if (storage == nullptr || storage->bad() || header == nullptr || !header->is_mrc() || flag != 0) {
        report(INVALID_PARAM, "RstReadTIFFMRC::create()");
        return nullptr;
    }
    // The composed line is three bytes a pixel, and every line of the page is composed across its whole
    // width whatever the layers hold: a mask of a few coded bytes may announce tens of millions of pixels a
    // line. A composed line past the largest line any page reader accepts is refused here, before the mask
    // reader (whose decoder sizes its buffers by the width) or anything else is made.
    if (uint64_t{header->image_width} * 3 > static_cast<uint64_t>(RstReadTIFF::kMaxLineBytes)) {
        report(INVALID_WIDTH, "RstReadTIFFMRC::create()");
        return nullptr;
    }
    RstRead* mask = RstReadTIFF::create_one_ifd(storage, header);
    if (mask == nullptr)
        return nullptr;
    // The mask reader is this factory's own: whatever fails below, it is released here.
    const RstHeader m(mask);
    if (m.bits_per_sample != 1 || m.samples_per_pixel != 1 || m.coding != RstHeader::CODING_RAW) {
        mask->release();
        report(INVALID_DATA, "RstReadTIFFMRC::create()");
        return nullptr;
    }
    RstRead* node = nullptr;
    try {
        RstCreateGuard guard(mask);
        node = rst_create_end(new (std::nothrow) RstReadAndDecodeTIFFMRC(storage, header, mask), guard);
    } catch (...) {
        mask->release();
        throw;
    }
    if (node == nullptr)
        mask->release();
    return node;
}

RstReadAndDecodeTIFFMRC::RstReadAndDecodeTIFFMRC(InputStorage* storage, RstTIFFFXHeader* header,
                                                 RstRead* mask)
    : RstRead(mask), m_storage(storage), m_page(header), m_mask(mask), m_background(new Layer(true)),
      m_foreground(new Layer(false)) {
    const RstHeader h(mask);
    m_width = static_cast<uint32_t>(h.width);
    m_height = static_cast<uint32_t>(h.height);
    m_mark = header->byte_order;
    m_xDpi = rational_value(header->x_resolution);
    m_yDpi = rational_value(header->y_resolution);
}

RstReadAndDecodeTIFFMRC::~RstReadAndDecodeTIFFMRC() {
    // The layer readers go before the headers they read by.
    m_background.reset();
    m_foreground.reset();
}

void RstReadAndDecodeTIFFMRC::header(RstHeader& out) {
    out = RstHeader(m_mask);
    out.bits_per_sample = 8;
    out.samples_per_pixel = 3;
    out.coding = RstHeader::CODING_RAW;
    out.colormap = RstCountedHandle<RstColormap>();
    out.color_type = RstLABColorType::itu_instance();
}

bool RstReadAndDecodeTIFFMRC::initiate() {
    try {
        m_maskLine.assign(static_cast<size_t>(std::max(m_mask->line_bytes(), 1)), 0);
        m_backLine.assign(size_t(m_width) * 3, 0);
        m_foreLine.assign(size_t(m_width) * 3, 0);
        if (!m_page->strip_rows(m_bandRows) || m_bandRows.empty())
            m_bandRows.assign(1, m_height);
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, "RstReadTIFFMRC::initiate()");
        return false;
    }
    const bool found = discover_layers();
    m_page = nullptr; // read at creation only: it need not outlive the reader
    return found;
}

bool RstReadAndDecodeTIFFMRC::discover_layers() {
    // Layer directories are read through a position of their own, so that the mask's reading of the
    // shared storage is not disturbed. A directory met twice (a loop of SubIFDs or next-directory links)
    // is not read again.
    LayerPosition position(m_storage, 0);
    std::set<uint32_t> visited;
    auto read_at = [&](uint32_t offset) -> bool {
        if (m_layerHeaders.size() >= RstReadTIFFMRC::kMaxLayerImages) {
            report(REC_INVALID_DATA, "RstReadTIFFMRC::next_layer_headers() - too many layer images; the rest "
                                     "are not read.");
            return false;
        }
        if (offset == 0 || !visited.insert(offset).second)
            return true;
        RstPrivateHeaderPtr<RstReadTIFFHeader> h(new (std::nothrow) RstReadTIFFHeader(
            &position, m_mark, offset, /*children=*/false, RstReadTIFF::kReadFlags));
        if (!h) {
            report(NOT_ENOUGH_MEMORY, kHeadersText);
            return false;
        }
        m_layerHeaders.push_back(std::move(h));
        return true;
    };
    try {
        const std::vector<uint32_t> subs = m_page->sub_ifds;
        bool more = true;
        for (size_t k = 0; k < subs.size() && more; ++k)
            more = read_at(subs[k]);
        // Each layer's images are chained through their next-directory links; the list grows as they are
        // followed. Only layer images are followed: a link out of a layer image is not part of the page.
        for (size_t i = 0; i < m_layerHeaders.size() && more; ++i) {
            RstReadTIFFHeader& h = *m_layerHeaders[i];
            if (h.read_status <= 0 || !(h.is_background_layer() || h.is_foreground_layer()))
                continue;
            more = read_at(h.directory().next_ifd_offset);
        }
        m_leftOut.assign(m_layerHeaders.size(), false);
    } catch (const std::bad_alloc&) {
        report(NOT_ENOUGH_MEMORY, kHeadersText);
        return false;
    }
    return true;
}

bool RstReadAndDecodeTIFFMRC::start_band(int32_t top, int32_t bottom) {
    m_bandRect = RstBandRect{false, 0, top, static_cast<int32_t>(m_width) - 1, bottom};
    for (Layer* layer : {m_background.get(), m_foreground.get()}) {
        // Images wholly above the band are done.
        auto& open = layer->open;
        open.erase(std::remove_if(open.begin(), open.end(),
                                  [top](const std::unique_ptr<Child>& c) { return c->top + c->rows <= top; }),
                   open.end());
        for (size_t i = 0; i < m_layerHeaders.size(); ++i) {
            RstReadTIFFHeader& h = *m_layerHeaders[i];
            const bool ours = layer->background ? h.is_background_layer() : h.is_foreground_layer();
            if (!ours || h.read_status <= 0)
                continue;
            if (std::any_of(open.begin(), open.end(),
                            [i](const std::unique_ptr<Child>& c) { return c->index == i; }))
                continue;
            // The image's rectangle on the page: full width, from YPosition for its height at the page's
            // resolution. A position or resolution that gives no usable rectangle leaves the image out.
            int64_t childTop = 0;
            int64_t childRows = 0;
            const long double layerYRes = rational_value(h.y_resolution);
            if (!mrc_round_to_int(m_yDpi * rational_value(h.y_position), childTop) || layerYRes <= 0 ||
                !mrc_round_to_int(m_yDpi * h.image_length / layerYRes, childRows) || childRows <= 0) {
                if (!m_leftOut[i]) {
                    m_leftOut[i] = true;
                    report(REC_INVALID_ATTRIBUTE, "RstReadTIFFMRC::is_relevant() - a layer image without a "
                                                  "usable position, size or resolution is left out.");
                }
                continue;
            }
            const RstBandRect rect{false, 0, static_cast<int32_t>(childTop), m_bandRect.right,
                                   static_cast<int32_t>(childTop + childRows - 1)};
            if (rect.intersect(m_bandRect).empty)
                continue;

            std::unique_ptr<Child> child(new (std::nothrow) Child);
            if (!child) {
                report(NOT_ENOUGH_MEMORY, kChildText);
                return false;
            }
            child->index = i;
            child->top = childTop;
            child->rows = childRows;
            // Base colour: DefaultImageColor, one value a sample (its low bytes), else white behind and
            // black in front, both on the neutral axis of the default ITU Lab range.
            if (!h.default_image_color.empty()) {
                if (h.default_image_color.size() != h.samples_per_pixel || h.samples_per_pixel != 3) {
                    report(INVALID_DATA, kChildText);
                    return false;
                }
                for (size_t c = 0; c < 3; ++c)
                    child->base[c] = static_cast<uint8_t>(h.default_image_color[c] & 0xFF);
            } else {
                child->base[0] = layer->background ? 255 : 0;
                child->base[1] = 128;
                child->base[2] = 96;
            }
            const bool hasData = !h.strip_byte_counts.empty() && h.strip_byte_counts[0] != 0;
            if (hasData && RstReadTIFF::accepts(h)) {
                child->position.reset(new (std::nothrow) LayerPosition(m_storage, 0));
                if (!child->position) {
                    report(NOT_ENOUGH_MEMORY, kChildText);
                    return false;
                }
                RstRead* image = RstReadTIFF::create(child->position.get(), &h, false);
                if (image == nullptr)
                    return false;
                child->image = image;
                const RstHeader ih(image);
                if (ih.bits_per_sample != 8 || ih.samples_per_pixel != 3 ||
                    ih.coding != RstHeader::CODING_RAW) {
                    report(INVALID_DATA, kChildText);
                    return false;
                }
                int64_t w = 0;
                int64_t ht = 0;
                const long double layerXRes = rational_value(h.x_resolution);
                if (layerXRes <= 0 || !mrc_round_to_int(m_xDpi * h.image_width / layerXRes, w) ||
                    !mrc_round_to_int(m_yDpi * h.image_length / layerYRes, ht) ||
                    !mrc_round_away(rational_value(h.x_position) * m_xDpi, child->xOffset) ||
                    !mrc_round_away(rational_value(h.y_position) * m_yDpi, child->yOffset) || w <= 0 ||
                    ht <= 0 || w * 3 > RstReadTIFF::kMaxLineBytes ||
                    w > kMaxLayerWidthOverPage * (int64_t{m_width} + 1)) {
                    report(INVALID_DATA, kChildText);
                    return false;
                }
                if (w != ih.width || ht != ih.height) {
                    RstRoot* scaled =
                        layer->background
                            ? RstScalePP::create(image, static_cast<int32_t>(w), static_cast<int32_t>(ht))
                            : RstScaleNN::create(image, static_cast<int32_t>(w), static_cast<int32_t>(ht));
                    child->image = dynamic_cast<RstRead*>(scaled);
                    if (child->image == nullptr) {
                        if (scaled != nullptr)
                            scaled->release();
                        image->release();
                        return false;
                    }
                }
                child->imageWidth = static_cast<int32_t>(w);
                child->imageHeight = static_cast<int32_t>(ht);
                try {
                    child->imageLine.assign(static_cast<size_t>(std::max(child->image->line_bytes(), 1)), 0);
                } catch (const std::bad_alloc&) {
                    report(NOT_ENOUGH_MEMORY, kChildText);
                    return false;
                }
            }
            // Drawing order is the order the directories were found.
            auto at = std::find_if(open.begin(), open.end(),
                                   [i](const std::unique_ptr<Child>& c) { return c->index > i; });
            open.insert(at, std::move(child));
        }
    }
    return true;
}

namespace {

/// Sets the first width pixels of line to the 3-byte colour pixel, doubling the filled part at each copy
/// (a page may be tens of millions of pixels wide).
void fill_mrc_pixels(uint8_t* line, const uint8_t* pixel, size_t width) {
    if (width == 0)
        return;
    std::memcpy(line, pixel, 3);
    const size_t total = width * 3;
    for (size_t done = 3; done < total;) {
        const size_t n = std::min(done, total - done);
        std::memcpy(line + done, line, n);
        done += n;
    }
}

} // namespace

bool RstReadAndDecodeTIFFMRC::compose_row(Layer& layer, int32_t row, uint8_t* line) {
    // Each image is pasted opaquely over the whole width of its rows, so the last one covering the row
    // decides it; without one the row is the layer's default.
    Child* last = nullptr;
    for (auto& c : layer.open)
        if (row >= c->top && row < c->top + c->rows)
            last = c.get();
    const uint8_t fallback[3] = {static_cast<uint8_t>(layer.background ? 255 : 0), 128, 96};
    fill_mrc_pixels(line, last != nullptr ? last->base : fallback, m_width);
    if (last == nullptr || last->image == nullptr)
        return true;
    const int64_t imageRow = row - last->yOffset;
    if (imageRow < 0 || imageRow >= last->imageHeight)
        return true;
    if (imageRow < last->nextImageRow) {
        last->image->reset();
        last->nextImageRow = 0;
    }
    if (imageRow > last->nextImageRow) {
        const int want = static_cast<int>(imageRow - last->nextImageRow);
        if (last->image->skip(want) != want)
            return false;
        last->nextImageRow = static_cast<int32_t>(imageRow);
    }
    if (last->image->read(last->imageLine.data()) <= 0)
        return false;
    ++last->nextImageRow;
    const int64_t from = std::max<int64_t>(0, last->xOffset);
    const int64_t to = std::min<int64_t>(m_width, last->xOffset + last->imageWidth);
    if (from < to)
        std::memcpy(line + from * 3, last->imageLine.data() + (from - last->xOffset) * 3,
                    size_t(to - from) * 3);
    return true;
}

int RstReadAndDecodeTIFFMRC::read(uint8_t* line) {
    if (m_row >= static_cast<int32_t>(m_height))
        return 0;
    if (m_bandRect.empty || m_row > m_bandRect.bottom) {
        const uint32_t rows = m_band < m_bandRows.size() ? m_bandRows[m_band] : m_height - m_row;
        ++m_band;
        const int64_t bottom =
            std::min<int64_t>(int64_t(m_row) + std::max<uint32_t>(rows, 1) - 1, m_height - 1);
        if (!start_band(m_row, static_cast<int32_t>(bottom)))
            return 0;
    }
    if (m_mask->read(m_maskLine.data()) <= 0)
        return 0;
    if (!compose_row(*m_background, m_row, m_backLine.data()) ||
        !compose_row(*m_foreground, m_row, m_foreLine.data()))
        return 0;
    // Where the mask is set the foreground, elsewhere the background: one copy per run of the mask.
    const uint8_t* mask = m_maskLine.data();
    auto bit = [mask](size_t x) { return ((mask[x >> 3] >> (7 - (x & 7))) & 1) != 0; };
    for (size_t x = 0; x < m_width;) {
        const bool set = bit(x);
        const uint8_t whole = set ? 0xFF : 0x00;
        size_t end = x + 1;
        while (end < m_width) {
            if ((end & 7) == 0 && end + 8 <= m_width && mask[end >> 3] == whole) {
                end += 8;
            } else if (bit(end) == set) {
                ++end;
            } else {
                break;
            }
        }
        std::memcpy(line + x * 3, (set ? m_foreLine : m_backLine).data() + x * 3, (end - x) * 3);
        x = end;
    }
    ++m_row;
    return line_bytes();
}

void RstReadAndDecodeTIFFMRC::reset() {
    m_background->open.clear();
    m_foreground->open.clear();
    m_band = 0;
    m_bandRect = RstBandRect{};
    m_row = 0;
    m_mask->reset();
}
