#pragma once

#include "compactpdf/rst/mrc/RstObjectMaker.h"

#include <cstdint>
#include <memory>
#include <vector>

class ByteArrayInputStorage;
class InputStorage;
class RstMRCCanvas;

/// Turns page n of a PDF file into an MRC canvas. The PDF parser lists the images the page paints; their
/// records are rescaled to the pixels of the page's images and kept in memory (the IMT records), and the
/// canvas is built from them by the IMT reader, whose objects read the coded image data straight from the
/// PDF file. Nothing of the image data is copied or decoded here.
///
/// The storage is the caller's, must outlive the maker and every canvas it made, and must carry the name
/// of its file (the parser opens the file again by that name).
class RstReadPDFToMRCCanvasImpl : public RstObjectMaker<RstMRCCanvas*> {
public:
    /// The initiated maker of page n, or null (-2 "RstReadPDFToMRCCanvasImpl::create()" for a null storage
    /// or n = 0; initiation failures report under "RstReadPDFToMRCCanvasImpl::initiate()" and
    /// "RstReadPDFToMRCCanvasImpl::mod_imt()"). Released through release().
    static RstReadPDFToMRCCanvasImpl* create(InputStorage* storage, uint32_t n);

    /// Reads the page's records under the parser lock: false for a storage without a name; reports the
    /// parser's failure as its status, -206 for a page number above the page count, -1 for memory.
    bool initiate() override;
    /// The canvas (owned by the caller) the first time; 0 "RstReadPDFToMRCCanvasImpl::make()" after that.
    RstMRCCanvas* make() override;

    /// The page's IMT records; null before a successful initiation.
    InputStorage* imt_storage() const;
    /// The page's /Rotate, 0 when it has none.
    int32_t rotation() const { return m_rotation; }
    /// Closes the parser under its lock when an initiation was cut short.
    ~RstReadPDFToMRCCanvasImpl() override;

private:
    RstReadPDFToMRCCanvasImpl(InputStorage* storage, uint32_t n);

    uint32_t m_page;
    int32_t m_rotation = 0;
    uint32_t m_made = 0;
    std::vector<uint8_t> m_imt;
    bool m_parserOpen = false;
    int32_t m_originX = 0;
    int32_t m_originY = 0;
    InputStorage* m_storage;
    std::unique_ptr<ByteArrayInputStorage> m_imtStorage;
};
