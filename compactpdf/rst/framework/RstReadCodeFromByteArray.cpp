/*
 * Turns a byte array into a coded reader by copying the bytes and passing the copy to the generic
 * input-creating factory.
 */
#include "compactpdf/rst/framework/RstReadCodeFromByteArray.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstInputCreatingRead.h"
#include "compactpdf/rst/framework/RstStatus.h"

RstInputOwningRead<RstReadCode>* RstReadCodeFromByteArray::create(const RstByteArray& array,
                                                                  const RstHeader& header, bool bitReverse) {
    if (array.data == nullptr || array.size < 0) {
        RstEnvironment::instance()->report(nullptr, INVALID_PARAM, "RstReadCodeFromByteArray::create()");
        return nullptr;
    }
    // With windowed set to true, array.size is the window length, not the chunk size.
    return RstInputCreatingRead<ByteArrayInputStorage, RstReadCode>::create(
        RstByteArraySource::copy_of(array), RstReadCodeParams{header, array.size, true, bitReverse});
}
