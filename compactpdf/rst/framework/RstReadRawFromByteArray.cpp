/*
 * Builds raw readers over pixels in memory. Each overload checks the memory against pitch x
 * height, wraps it as a byte array source, in place or copied, and passes that with the reader's
 * parameters to RstInputCreatingRead, which makes the storage and the reader together.
 */
#include "compactpdf/rst/framework/RstReadRawFromByteArray.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstInputCreatingRead.h"
#include "compactpdf/rst/framework/RstStatus.h"

namespace {

constexpr const char* kText = "RstReadRawFromByteArray::create()";

// A negative height counts as 0. The 64-bit product cannot overflow: pitch 100000 and height 30000
// give 3000000000, which a 32-bit int could not hold.
int64_t data_size(const RstHeader& header, uint32_t pitch) {
    return int64_t{pitch} * (header.height > 0 ? header.height : 0);
}

} // namespace

RstInputOwningRead<RstReadRaw>* RstReadRawFromByteArray::create(const void* data, const RstHeader& header,
                                                                uint32_t pitch, bool bottomUp,
                                                                bool bitReverse) {
    const int64_t size = data_size(header, pitch);
    // The upper limit keeps the cast to int32_t below exact.
    if (data == nullptr || size == 0 || size > INT32_MAX) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    return RstInputCreatingRead<ByteArrayInputStorage, RstReadRaw>::create(
        RstByteArraySource::in_place(data, static_cast<int32_t>(size)),
        RstReadRawParams{header, pitch, bottomUp, bitReverse});
}

RstInputOwningRead<RstReadRaw>* RstReadRawFromByteArray::create(const RstByteArray& array,
                                                                const RstHeader& header, uint32_t pitch,
                                                                bool bottomUp, bool bitReverse) {
    // Surplus bytes are accepted: 1000 bytes pass for pitch 100 and height 8, which need 800.
    if (array.data == nullptr || array.size < data_size(header, pitch)) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, kText);
        return nullptr;
    }
    return RstInputCreatingRead<ByteArrayInputStorage, RstReadRaw>::create(
        RstByteArraySource::copy_of(array), RstReadRawParams{header, pitch, bottomUp, bitReverse});
}
