#pragma once

#include "compactpdf/rst/framework/RstNestedProcess.h"
#include "compactpdf/rst/framework/RstRead.h"
#include "compactpdf/rst/framework/RstWrite.h"
#include "compactpdf/rst/tiff/RstTileSpecArray.h"
#include "compactpdf/rst/tiff/RstWriteTIFFMultiPageManager.h"
#include "compactpdf/rst/tiff/RstWriteTIFFOption.h"

#include <cstdint>
#include <memory>

/// The TIFF writers: sink nodes that put one image into a TIFF file, the directory first and then the
/// strips, encoding on the way when the option asks for a compression the input does not have. Writers
/// share a file through a page manager; a writer given none makes its own single-image file.
///
/// initiate (run by the factory) writes the file header when due and the directory; each write() performs
/// one step of the current strip's writer and answers false when the image is complete. Strips are handed
/// out by a nested process over the input, one strip writer at a time; each strip's offset is recorded
/// before and its byte count after its bytes are written. Every write is checked: a strip, directory or
/// count that does not reach the storage whole reports -11 (IO_ERROR) and ends the image.
class RstWriteTIFF : public RstWrite {
public:
    /// The manager is the caller's and must outlive the writer; a single-image file is a manager with page
    /// limit 1 that the caller finishes after the writer is released.
    /// Chooses the writer for link's coding and the option: an MRC page option goes to the TIFF-FX MRC
    /// writer when there is one; raw input to RstWriteTIFFRaw (Compression 1 or no option) or
    /// RstEncodeAndWriteTIFF (another compression), a raw RstReadCode and any coded input to
    /// RstWriteTIFFCode, run-length input to RstEncodeAndWriteTIFF for Compression 2, 3 or 4. Null after -2
    /// (null link or manager, bad storage) or -3 (run-length input for another compression) under
    /// "RstWriteTIFF::create()", or after the chosen factory's report. option may be null.
    static RstWrite* create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                            const RstWriteTIFFOption* option);

    /// The option a writer of raw or run-length input writes: option (or the default) without byte counts
    /// of data written elsewhere, with the input's attributes, validated (a failed check is reported).
    static std::unique_ptr<RstWriteTIFFOption> option_for_raster(const RstWriteTIFFOption* option,
                                                                 const RstHeader& input);
    /// The option a writer of coded input writes: the compression follows the input's coding, except that
    /// Compression 2 for MH input and 6 for JPEG input are kept.
    static std::unique_ptr<RstWriteTIFFOption> option_for_code(const RstWriteTIFFOption* option,
                                                               const RstHeader& input);

    void header(RstHeader& out) override;
    bool initiate() override;
    bool write() override;
    void end(RstRoot* by) noexcept override;

    /// The directory model being written.
    const RstWriteTIFFOption& written_header() const { return *m_header; }

protected:
    enum class Input { Raw, Coded };

    RstWriteTIFF(RstNestedProcess* nested, RstWriteTIFFMultiPageManager* manager,
                 std::unique_ptr<RstWriteTIFFOption> header, Input input);
    ~RstWriteTIFF() override;

    /// The writer of one strip over source (the nested process) into storage; null when the compression
    /// cannot be written (after a report).
    virtual RstRoot* create_encoder(RstRead* source, OutputStorage* storage) = 0;
    /// Answers the header of what is written; RstWriteTIFFCode answers its input's.
    virtual bool answers_input_header() const { return false; }
    /// Called between strips: after the last strip's bytes and byte count (also before the first strip,
    /// and after the last one), and before the next strip's offset is taken. A writer that interleaves
    /// other images with its strips (the TIFF-FX MRC writer) writes them here; false ends the image.
    virtual bool end_stripe() { return true; }
    virtual bool start_stripe() { return true; }

    static bool valid_arguments(RstRead* link, RstWriteTIFFMultiPageManager* manager);

    RstWriteTIFFOption& written() { return *m_header; }
    /// The strip writer's bit order (FillOrder 2 reverses).
    bool bit_reverse() const { return m_header->fill_order == 2; }

private:
    uint32_t write_header();
    bool next_tile();
    void release_tile() noexcept;
    /// release_tile(), answering whether the strip's writer put all its bytes into the storage (its last
    /// bytes leave a buffer as it goes, where a failure is only recorded).
    bool close_tile() noexcept;

    RstNestedProcess* m_nested;
    RstWriteTIFFMultiPageManager* m_manager;
    OutputStorage* m_storage;
    std::unique_ptr<RstWriteTIFFOption> m_header;
    RstCountedHandle<RstTileSpecArray> m_specs;
    Input m_input;
    uint32_t m_tileIndex = 0;
    RstWrite* m_tileWriter = nullptr;
    bool m_firstStrip = true;
    bool m_pageStarted = false;
    bool m_done = false;
};

/// Uncompressed samples (Compression 1): each strip's lines are stored as they come.
class RstWriteTIFFRaw : public RstWriteTIFF {
public:
    /// Null after -2 (bad arguments, an option of another compression) or -3 (input not raw) under
    /// "RstWriteTIFFRaw::create()".
    static RstWrite* create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                            const RstWriteTIFFOption* option);

    /// A new node over nested (no checks); null when out of memory.
    static RstWriteTIFFRaw* construct(RstNestedProcess* nested, RstWriteTIFFMultiPageManager* manager,
                                      std::unique_ptr<RstWriteTIFFOption> header);

protected:
    using RstWriteTIFF::RstWriteTIFF;
    RstRoot* create_encoder(RstRead* source, OutputStorage* storage) override;
};

/// Raw or run-length input coded with the option's compression: CCITT MH, T.4, T.6, JPEG, JBIG T.85 and
/// T.43, PackBits. LZW is not written (-50 at the first strip).
class RstEncodeAndWriteTIFF : public RstWriteTIFF {
public:
    /// Null after -2 (bad arguments, no option or Compression 1) or -3 (input the compression cannot take)
    /// under "RstEncodeAndWriteTIFF::create()". Gray input is reversed for CCITT, reversed gray for JPEG and
    /// JBIG T.43, and gray becomes L* for JBIG T.43.
    static RstWrite* create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                            const RstWriteTIFFOption* option);

    /// A new node over nested (no checks); null when out of memory.
    static RstEncodeAndWriteTIFF* construct(RstNestedProcess* nested, RstWriteTIFFMultiPageManager* manager,
                                            std::unique_ptr<RstWriteTIFFOption> header);

protected:
    using RstWriteTIFF::RstWriteTIFF;
    RstRoot* create_encoder(RstRead* source, OutputStorage* storage) override;
};

/// Input that is already coded: its bytes are copied strip by strip.
class RstWriteTIFFCode : public RstWriteTIFF {
public:
    /// Null after -2 (bad arguments or no option) under "RstWriteTIFFCode::create()".
    static RstWrite* create(RstRead* link, RstWriteTIFFMultiPageManager* manager,
                            const RstWriteTIFFOption* option);

    /// A new node over nested (no checks); null when out of memory.
    static RstWriteTIFFCode* construct(RstNestedProcess* nested, RstWriteTIFFMultiPageManager* manager,
                                       std::unique_ptr<RstWriteTIFFOption> header);

protected:
    using RstWriteTIFF::RstWriteTIFF;
    RstRoot* create_encoder(RstRead* source, OutputStorage* storage) override;
    bool answers_input_header() const override { return true; }
};
