#pragma once

#include "compactpdf/rst/formats/RstSunrasHeader.h"
#include "compactpdf/rst/framework/NestedInputStorage.h"
#include "compactpdf/rst/framework/RstColormap.h"
#include "compactpdf/rst/framework/RstCountedHandle.h"
#include "compactpdf/rst/framework/RstRead.h"

#include <cstdint>
#include <memory>

class InputStorage;

/// Reads a Sun raster file. Every reader of this folder is made in two steps: private_header parses the
/// file's own header (a new object owned by the caller, or null), create builds the chain of nodes that
/// delivers the lines from the storage position the probe left. The caller keeps the storage and deletes
/// the header after create; the nodes copy what they need.
///
/// This base is the first node of the chain: it reads the colour map (initiate) and confines reading to the
/// image data. Its subclasses deliver stored lines (types 0, 1, 3) or coded chunks (type 2).
class RstReadSunras : public RstRead {
public:
    /// Parses a Sun raster header at the storage's position. Null without a report when the file is not
    /// Sun raster; null after a report of the failing check's status when it is but a field is bad; -2 for
    /// a null or bad storage, -1 when the header cannot be allocated, all under
    /// "RstReadSunras::private_header()".
    static RstSunrasHeader* private_header(InputStorage* storage);

    /// The whole reader chain; with a null header the probe runs first (its failure: -12 under
    /// "RstReadSunras::create()"). Types 0 to 2 end in a channel reversal (stored blue-green-red becomes
    /// red-green-blue); type 3 is delivered in stored order.
    static RstRead* create(InputStorage* storage, const RstSunrasHeader* header);

    /// 1 bit: reversed grey; 8 bits with a map: RGB palette; 8 bits: grey; 24 and 32 bits: RGB.
    void header(RstHeader& out) override;
    /// Reads the colour map (8-bit images) or steps over it, then windows the image data. Reports -1 or
    /// -11 (a map that the file does not hold) under "RstReadSunras::initiate()".
    bool initiate() override;
    int skip(int n) override;
    void reset() override;

    /// The colour map (empty without one): map length / 3 entries read from the file, padded to 256 with
    /// black so that every 8-bit index has an entry.
    const RstCountedHandle<RstColormap>& colormap() const { return m_colormap; }

protected:
    /// The reader chain of an accepted header.
    static RstRead* chain(InputStorage* storage, const RstSunrasHeader* header);

    RstReadSunras(InputStorage* storage, const RstSunrasHeader& header) : m_storage(storage), m_sun(header) {}

    /// Bytes a skip steps over per line.
    virtual int32_t skip_step() = 0;
    /// True when the data window has been read to its declared length.
    bool at_data_end() { return m_window->tell() >= m_sun.data_length(); }

    InputStorage* m_storage;
    RstSunrasHeader m_sun;
    RstCountedHandle<RstColormap> m_colormap;
    std::unique_ptr<NestedInputStorage> m_window;
};
