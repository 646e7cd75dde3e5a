#pragma once

#include "compactpdf/rst/framework/MovableInputStreamBound.h"

/// The usual window on a storage: from the storage's position when it is made, for a given length or
/// to the storage's end. It moves the storage itself; deleting the window leaves the storage alone.
class NestedInputStorage : public MovableInputStreamBound<InputStorage, StreamDecorator<InputStorage>> {
public:
    /// A window of length bytes from the storage's position.
    NestedInputStorage(InputStorage* decorated, int32_t length)
        : MovableInputStreamBound<InputStorage, StreamDecorator<InputStorage>>(decorated, length) {}

    /// A window from the storage's position to its end.
    explicit NestedInputStorage(InputStorage* decorated)
        : MovableInputStreamBound<InputStorage, StreamDecorator<InputStorage>>(
              decorated, decorated ? decorated->size() - decorated->tell() : 0) {}
};
