#pragma once
// TWAIN 1.x capability containers in movable global memory (TWAIN 1.9, chapter 8: TW_ONEVALUE,
// TW_ENUMERATION, TW_RANGE, TW_ARRAY). Every Create… answers a new handle the caller owns; the
// readers check the block's size before they touch an item, since containers come from the
// application. Failures are thrown as a TwainFailure holding the condition code.

#include <cstddef>

#include "platform/windows.h"
#include "platform/twain/twain.h"

/// A TWAIN failure thrown through the source; the entry point answers TWRC_FAILURE with `code`.
struct TwainFailure {
    TW_UINT16 code;
};

/// Ends the current operation with the condition code `code`.
[[noreturn]] inline void ThrowTwainFailure(TW_UINT16 code) {
    throw TwainFailure{code};
}

/// Bytes of one item of a TWTY_ type; 0 for an unknown type.
size_t TwainItemSize(TW_UINT16 itemType);

/// A TW_ONEVALUE of `itemType` with `item` (item-size bytes, may be null) copied in; at least 6
/// bytes. Throws TWCC_LOWMEMORY when the memory cannot be had.
HGLOBAL CreateOneValue(TW_UINT16 itemType, const void* item);
/// A TW_ENUMERATION of `count` items (copied from `items` when given), both indexes 0.
HGLOBAL CreateEnumeration(TW_UINT16 itemType, TW_UINT32 count, const void* items);
/// A TW_ARRAY of `count` items (copied from `items` when given).
HGLOBAL CreateArray(TW_UINT16 itemType, TW_UINT32 count, const void* items);
/// A TW_RANGE with the raw 32-bit values; the current value starts at the default.
HGLOBAL CreateRange(TW_UINT16 itemType, TW_UINT32 minValue, TW_UINT32 maxValue, TW_UINT32 step,
                    TW_UINT32 defaultValue);
/// A new block with the same bytes as `container`.
HGLOBAL CopyContainer(HGLOBAL container);
/// A one-value of the enumeration's item at `index`; TWCC_BADVALUE when the index is outside it.
HGLOBAL OneValueOfEnumItem(HGLOBAL enumeration, TW_UINT32 index);
/// A one-value of the range's current (or default) value.
HGLOBAL OneValueOfRange(HGLOBAL range, bool defaultValue);

/// The item of a one-value of that type; another type or a short block throws TWCC_BADVALUE.
TW_UINT16 ReadUInt16(HGLOBAL oneValue);
TW_UINT32 ReadFix32(HGLOBAL oneValue);
TW_BOOL ReadBool(HGLOBAL oneValue);

/// Checks that `container` is a block of at least the bytes its kind and item count need and
/// answers its item type; throws TWCC_BADVALUE otherwise.
TW_UINT16 CheckContainer(HGLOBAL container, TW_UINT16 conType);

/// Locks a global block for the life of the object.
class GlobalPtrGuard {
public:
    explicit GlobalPtrGuard(HGLOBAL block) : m_block(block), m_ptr(block ? GlobalLock(block) : nullptr) {}
    ~GlobalPtrGuard() {
        if (m_ptr != nullptr)
            GlobalUnlock(m_block);
    }
    GlobalPtrGuard(const GlobalPtrGuard&) = delete;
    GlobalPtrGuard& operator=(const GlobalPtrGuard&) = delete;
    void* Get() const { return m_ptr; }
    template <typename T> T* As() const { return static_cast<T*>(m_ptr); }
    /// Unlocks the global block that holds `locked`.
    static void Unlock(void* locked);

private:
    HGLOBAL m_block;
    void* m_ptr;
};
