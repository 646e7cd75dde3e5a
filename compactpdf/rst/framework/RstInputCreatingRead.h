#pragma once

#include "compactpdf/rst/framework/RstByteArraySource.h"
#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstInputOwningRead.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <memory>
#include <utility>

/// Makes the storage a reader needs from caller memory, then the owning read over it. The storage is
/// deleted whenever no owning read took it.
template <class Input, class Reader> class RstInputCreatingRead {
public:
    /// A storage that cannot be had reports -1 under "RstInputCreatingRead<Input,Reader>::create()".
    template <class... Args>
    static RstInputOwningRead<Reader>* create(const RstByteArraySource& source, Args&&... args) {
        std::unique_ptr<Input> storage = source.make_storage();
        if (!storage) {
            RstEnvironment::instance()->report(nullptr, NOT_ENOUGH_MEMORY,
                                               "RstInputCreatingRead<Input,Reader>::create()");
            return nullptr;
        }
        RstInputOwningRead<Reader>* read =
            RstInputOwningRead<Reader>::create(storage.get(), std::forward<Args>(args)...);
        if (read != nullptr) {
            storage.release(); // the owning read has it now
        }
        return read;
    }
};
