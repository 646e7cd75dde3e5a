#pragma once

/// The services that lower folders take from the folders above them, handed down in one place: the Exif
/// probe to the JPEG probe (RstReadJPEG::set_exif_probe), the LZW strip reader to the TIFF strip reader
/// (RstReadAndDecodeCodeTiles::set_lzw_reader_factory), the colour types to the stage adapters
/// (RstHeaderVantle::set_color_types), the byte run-length and PackBits decoders to canvas composition
/// (RstComposeMRCCanvas::set_decoder), and the page reader's second pass to the linearised PDF writer
/// (RstWritePDFGetLinearInfoManager::set_page_rewriter), without which linearised documents of JPEG pages
/// are copied object by object instead of rewritten through the page reader, and the IMT readers to the PDF
/// page reader (RstReadPDFToMRCCanvasImpl::set_record_readers), without which no PDF page can be read.
///
/// This is the one place the services are handed down: none installs itself from a static initialiser (a
/// static library's object that nothing refers to is left out by the linker, and its service with it). A
/// program that reads files through these readers therefore calls install() once at start-up: it refers to
/// every provider, so none can be dropped. The shared library does so when it is loaded; the format probe
/// and the reader factory do so before they probe; test programs and fuzz targets before their first case.
/// Only the first call hands the services down (whichever thread makes it); later calls, from any thread,
/// change nothing.
class RstFormatServices {
public:
    static void install();
};
