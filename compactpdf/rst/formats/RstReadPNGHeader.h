#pragma once

#include "compactpdf/rst/formats/PngSource_internal.h"
#include "compactpdf/rst/formats/RstPNGTypes.h"
#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstHeader.h"
#include "compactpdf/rst/framework/RstPrivateHeader.h"

#include <cstdint>
#include <memory>

class InputStorage;

/// The probe result of a PNG file: a shared handle to the libpng state that has read the header chunks
/// and fixed the transformations. The readers share the state, so it outlives the header.
class RstReadPNGHeader : public RstPNGTypes, public RstPrivateHeader {
public:
    /// libpng's read and info structures over a window of the storage, from its position at construction
    /// to its end.
    class RstReadPNGInfo {
    public:
        /// Opens the window and runs the set-up (see status()).
        explicit RstReadPNGInfo(InputStorage* storage);
        ~RstReadPNGInfo();
        RstReadPNGInfo(const RstReadPNGInfo&) = delete;
        RstReadPNGInfo& operator=(const RstReadPNGInfo&) = delete;

        /// 1 good; -1 libpng's structures not made; -11 a short read; -12 libpng failed on the header
        /// chunks (not PNG, or a cut or damaged header); -14 it failed in the set-up after them; -3 the
        /// declared size is more than the file's data can hold; -4 it failed on a row.
        int32_t status() const { return m_status; }
        void set_status(int32_t status) { m_status = status; }

        /// Destroys the libpng state, rewinds the window and runs the set-up again: reading restarts at
        /// the first row. Answers status() == 1.
        bool restart();

        /// The header of the transformed image (coding 13): 1- or 8-bit grey, or 8-bit RGB, with the
        /// palette as colour map (padded with black to every index the file's bit depth can hold).
        void rst_header(RstHeader& out) const;
        /// Pixels per inch from a pHYs chunk in pixels per metre, rounded half up; 0 and 0 otherwise.
        void resolution(int32_t& x, int32_t& y) const;
        bool interlaced() const;
        /// True when the rows are palette indices.
        bool palette() const;
        int32_t height() const;
        /// Bytes of one transformed row.
        int32_t row_bytes() const;

        PngStruct png() const { return m_png; }

    private:
        void set_up();
        void destroy_png();
        static int32_t read_data(void* self, unsigned char* out, int32_t n);

        PngStruct m_png = nullptr;
        PngInfo m_info = nullptr;
        int32_t m_status = 1;
        int m_storedDepth = 8;
        std::unique_ptr<NestedInputStorage> m_window;
        SdPngSource m_source{&RstReadPNGInfo::read_data, this};
    };

    /// Makes the libpng state (-1 "RstReadPNGHeader::RstReadPNGHeader()" when it cannot be allocated).
    explicit RstReadPNGHeader(InputStorage* storage);

    int32_t status() const { return m_info ? m_info->status() : NOT_MADE; }
    const RstCountedHandle<RstReadPNGInfo>& info() const { return m_info; }

private:
    static constexpr int32_t NOT_MADE = -1;
    RstCountedHandle<RstReadPNGInfo> m_info;
};
