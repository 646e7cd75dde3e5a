/*
 * Builds, checks and unpacks capability containers as raw bytes in global memory blocks. The list
 * builders share makeList, and the readers of one-values, enumerations and ranges pass through
 * CheckContainer before they touch an item. TwainItemSize sets the item stride for both sides, so
 * a type it does not know is refused on reading. Locks are held by GlobalPtrGuard, which also
 * releases them when a TwainFailure is thrown.
 */
#include "netsource/core/TwainContainers.h"

#include <algorithm>
#include <cstring>

namespace {

HGLOBAL allocOrThrow(size_t bytes) {
    // GHND zeroes the block, so whatever a builder leaves unwritten reads as 0: an enumeration's
    // two indexes, or items for which no source was given.
    HGLOBAL block = GlobalAlloc(GHND, bytes);
    if (block == nullptr)
        throw TwainFailure{TWCC_LOWMEMORY};
    return block;
}

constexpr size_t kEnumHeader = offsetof(TW_ENUMERATION, ItemList);
constexpr size_t kArrayHeader = offsetof(TW_ARRAY, ItemList);

HGLOBAL makeList(size_t header, TW_UINT16 itemType, TW_UINT32 count, const void* items, size_t extra) {
    size_t itemSize = TwainItemSize(itemType);
    // Dividing the limit instead of multiplying the count keeps the size sum below from
    // overflowing. The max avoids a division by zero for an unknown type, whose item size is 0.
    if (count > kGlobalMaxBytes / std::max<size_t>(itemSize, 1))
        throw TwainFailure{TWCC_LOWMEMORY};
    HGLOBAL block = allocOrThrow(header + itemSize * count + extra);
    GlobalPtrGuard lock(block);
    auto* bytes = lock.As<unsigned char>();
    // The type takes bytes 0 and 1 and the count follows at offset 2; CheckContainer reads them
    // back from the same places.
    std::memcpy(bytes, &itemType, sizeof itemType);
    std::memcpy(bytes + 2, &count, sizeof count);
    if (items != nullptr && count != 0)
        std::memcpy(bytes + header, items, itemSize * count);
    return block;
}

} // namespace

size_t TwainItemSize(TW_UINT16 itemType) {
    switch (itemType) {
    case TWTY_INT8:
    case TWTY_UINT8:
        return 1;
    case TWTY_INT16:
    case TWTY_UINT16:
    case TWTY_BOOL:
        return 2;
    case TWTY_INT32:
    case TWTY_UINT32:
    case TWTY_FIX32:
        return 4;
    case TWTY_FRAME:
        return 16;
    case TWTY_STR32:
        return 34;
    case TWTY_STR64:
        return 66;
    case TWTY_STR128:
        return 130;
    case TWTY_STR255:
        return 256;
    // Zero marks an unknown type; CheckContainer depends on it to refuse the container.
    default:
        return 0;
    }
}

HGLOBAL CreateOneValue(TW_UINT16 itemType, const void* item) {
    size_t itemSize = TwainItemSize(itemType);
    // Small items still get a full TW_ONEVALUE, while a longer one grows the block: a TWTY_STR32
    // needs 34 + 2 = 36 bytes.
    HGLOBAL block = allocOrThrow(std::max<size_t>(sizeof(TW_ONEVALUE), itemSize + 2));
    GlobalPtrGuard lock(block);
    auto* bytes = lock.As<unsigned char>();
    std::memcpy(bytes, &itemType, sizeof itemType);
    if (item != nullptr)
        std::memcpy(bytes + 2, item, itemSize);
    return block;
}

HGLOBAL CreateEnumeration(TW_UINT16 itemType, TW_UINT32 count, const void* items) {
    // The enumeration's own size rule keeps one spare byte beyond the list.
    return makeList(kEnumHeader, itemType, count, items, 1);
}

HGLOBAL CreateArray(TW_UINT16 itemType, TW_UINT32 count, const void* items) {
    return makeList(kArrayHeader, itemType, count, items, 1);
}

HGLOBAL CreateRange(TW_UINT16 itemType, TW_UINT32 minValue, TW_UINT32 maxValue, TW_UINT32 step,
                    TW_UINT32 defaultValue) {
    HGLOBAL block = allocOrThrow(sizeof(TW_RANGE));
    GlobalPtrGuard lock(block);
    TW_RANGE* range = lock.As<TW_RANGE>();
    range->ItemType = itemType;
    range->MinValue = minValue;
    range->MaxValue = maxValue;
    range->StepSize = step;
    range->DefaultValue = defaultValue;
    range->CurrentValue = defaultValue;
    return block;
}

HGLOBAL CopyContainer(HGLOBAL container) {
    // The whole allocation is copied, whatever the container's fields say, so the kind need not be
    // known.
    SIZE_T size = GlobalSize(container);
    HGLOBAL block = allocOrThrow(size);
    GlobalPtrGuard from(container), to(block);
    if (size != 0)
        std::memcpy(to.Get(), from.Get(), size);
    return block;
}

TW_UINT16 CheckContainer(HGLOBAL container, TW_UINT16 conType) {
    SIZE_T size = container ? GlobalSize(container) : 0;
    // The two bytes of the item type must exist before they are read.
    if (size < 2)
        throw TwainFailure{TWCC_BADVALUE};
    GlobalPtrGuard lock(container);
    const auto* bytes = lock.As<const unsigned char>();
    TW_UINT16 itemType;
    std::memcpy(&itemType, bytes, sizeof itemType);
    size_t itemSize = TwainItemSize(itemType);
    size_t need = 0;
    switch (conType) {
    case TWON_ONEVALUE:
        need = 2 + itemSize;
        break;
    case TWON_RANGE:
        need = sizeof(TW_RANGE);
        break;
    case TWON_ENUMERATION:
    case TWON_ARRAY: {
        size_t header = conType == TWON_ENUMERATION ? kEnumHeader : kArrayHeader;
        // The count and the current index lie in the header, so its presence is checked before
        // either is read.
        if (size < header)
            throw TwainFailure{TWCC_BADVALUE};
        TW_UINT32 count;
        std::memcpy(&count, bytes + 2, sizeof count);
        // The division guards the multiplication below against overflow. With 6 bytes behind the
        // header and two-byte items, a count of 3 passes and 4 is refused.
        if (itemSize != 0 && count > (size - header) / itemSize)
            throw TwainFailure{TWCC_BADVALUE};
        need = header + itemSize * count;
        if (conType == TWON_ENUMERATION) {
            TW_UINT32 current;
            std::memcpy(&current, bytes + offsetof(TW_ENUMERATION, CurrentIndex), sizeof current);
            // This also refuses an enumeration without items, since no index is below a count of
            // 0.
            if (current >= count)
                throw TwainFailure{TWCC_BADVALUE};
        }
        break;
    }
    default:
        throw TwainFailure{TWCC_BADVALUE};
    }
    // An unknown type is refused here for each kind, after the switch has skipped the division by
    // its size of 0.
    if (itemSize == 0 || size < need)
        throw TwainFailure{TWCC_BADVALUE};
    return itemType;
}

HGLOBAL OneValueOfEnumItem(HGLOBAL enumeration, TW_UINT32 index) {
    TW_UINT16 itemType = CheckContainer(enumeration, TWON_ENUMERATION);
    GlobalPtrGuard lock(enumeration);
    // The check above covers the stored current index, not the caller's, so `index` is tested
    // separately. The lock must outlast CreateOneValue, which copies straight out of the
    // enumeration.
    const auto* e = lock.As<const TW_ENUMERATION>();
    TW_UINT32 count = e->NumItems;
    if (index >= count)
        throw TwainFailure{TWCC_BADVALUE};
    return CreateOneValue(itemType,
                          lock.As<const unsigned char>() + kEnumHeader + index * TwainItemSize(itemType));
}

HGLOBAL OneValueOfRange(HGLOBAL range, bool defaultValue) {
    TW_UINT16 itemType = CheckContainer(range, TWON_RANGE);
    GlobalPtrGuard lock(range);
    const auto* r = lock.As<const TW_RANGE>();
    TW_UINT32 value = defaultValue ? r->DefaultValue : r->CurrentValue;
    return CreateOneValue(itemType, &value);
}

namespace {
// Callers ask only for types of two or four bytes, which fit the 32-bit result. It starts at 0 so
// that a two-byte item leaves no stray upper bytes.
TW_UINT32 readItem(HGLOBAL oneValue, TW_UINT16 wanted) {
    if (CheckContainer(oneValue, TWON_ONEVALUE) != wanted)
        throw TwainFailure{TWCC_BADVALUE};
    GlobalPtrGuard lock(oneValue);
    TW_UINT32 value = 0;
    std::memcpy(&value, lock.As<const unsigned char>() + 2, TwainItemSize(wanted));
    return value;
}
} // namespace

TW_UINT16 ReadUInt16(HGLOBAL oneValue) {
    return static_cast<TW_UINT16>(readItem(oneValue, TWTY_UINT16));
}

TW_UINT32 ReadFix32(HGLOBAL oneValue) {
    return readItem(oneValue, TWTY_FIX32);
}

TW_BOOL ReadBool(HGLOBAL oneValue) {
    return static_cast<TW_BOOL>(readItem(oneValue, TWTY_BOOL));
}

// For callers that kept only the locked pointer: GlobalHandle finds its block again, and nothing
// happens when there is none.
void GlobalPtrGuard::Unlock(void* locked) {
    HGLOBAL block = GlobalHandle(locked);
    if (block != nullptr)
        GlobalUnlock(block);
}
