/*
 * Keeps fixed-size elements in one ComMem block, addressed by positions that start at 1.
 * Insertions and removals go through Resize, which keeps count, used bytes and capacity in step,
 * and then notify the linked cursors. Searches bisect or scan depending on m_sorted, which records
 * whether the elements are known to be in comparator order; m_keepSorted is the standing demand
 * that makes insertions find their own place and makes Swap and Move do nothing. Copying
 * duplicates the block and an owned comparator before adopting them, and Release leaves an empty
 * array that can be filled or released again.
 */
#include "scandesk/Common/LArray.h"

#include <cstring>

#include "scandesk/Common/ComErrors.h"
#include "scandesk/Common/ComMem.h"
#include "scandesk/Common/LArrayCursor.h"
#include "scandesk/Common/LComparator.h"
#include "scandesk/Common/LLongComparator.h"
#include "scandesk/Common/StComMemBlock.h"

namespace {

// These instances are shared between arrays, so an array using one must not be marked as its
// owner.
LComparator* SharedComparatorFor(uint32_t elementSize) {
    if (elementSize == 4)
        return LLongComparator::Shared();
    return LComparator::Shared();
}

// Byte counts are kept in 32 bits; a size that does not fit is refused as out of memory.
uint32_t CheckedBytes(int64_t elements, uint32_t elementSize) {
    // Multiplied in 64 bits: 0x40000000 elements of 4 bytes make 0x100000000, which is refused
    // here instead of wrapping to 0.
    const int64_t bytes = elements * static_cast<int64_t>(elementSize);
    if (elements < 0 || bytes > static_cast<int64_t>(UINT32_MAX))
        ComThrow(kComErrOutOfMemory);
    return static_cast<uint32_t>(bytes);
}

} // namespace

LArray::LArray() : LArray(4, nullptr, 1, 0) {}

LArray::LArray(uint32_t elementSize, LComparator* comparator, int keepSorted)
    : LArray(elementSize, comparator, 1, keepSorted) {}

// Passing a comparator hands it over: the array then deletes it in Release, so it must come from
// new. With null a shared one is borrowed. An empty array counts as sorted, hence the 1 most
// constructors pass.
LArray::LArray(uint32_t elementSize, LComparator* comparator, int sorted, int keepSorted)
    : m_elementSize(elementSize), m_count(0), m_usedBytes(0), m_capacity(0), m_data(nullptr),
      m_cursors(nullptr), m_comparator(comparator != nullptr ? comparator : SharedComparatorFor(elementSize)),
      m_ownsComparator(comparator != nullptr ? 1 : 0), m_sorted(sorted), m_keepSorted(keepSorted) {}

LArray::LArray(int32_t initialCapacity, uint32_t elementSize, LComparator* comparator, int keepSorted)
    : LArray(elementSize, comparator, 1, keepSorted) {
    try {
        SetCapacity(0, CheckedBytes(initialCapacity, elementSize));
    } catch (...) {
        // The delegated constructor has already finished, so the destructor runs as well when this
        // body throws. That second Release finds everything reset.
        Release();
        throw;
    }
}

// Takes over the ComMem block without copying it; Release frees it later. The element count comes
// from the block's header: 40 bytes of 4-byte elements make 10. The caller says through `sorted`
// whether they are in order.
LArray::LArray(uint32_t elementSize, void* block, LComparator* comparator, int sorted, int keepSorted)
    : LArray(elementSize, comparator, sorted, keepSorted) {
    m_data = block;
    m_capacity = ComMem_Size(block);
    m_count = elementSize == 0 ? 0 : static_cast<int32_t>(m_capacity / elementSize);
    m_usedBytes = m_capacity;
}

// Starts as a valid empty array, because CopyFrom does not free what it replaces. Cursors stay
// with the original.
LArray::LArray(const LArray& other)
    : m_elementSize(4), m_count(0), m_usedBytes(0), m_capacity(0), m_data(nullptr), m_cursors(nullptr),
      m_comparator(LLongComparator::Shared()), m_ownsComparator(0), m_sorted(1), m_keepSorted(0) {
    CopyFrom(other);
}

LArray& LArray::operator=(const LArray& other) {
    if (this == &other)
        return *this;
    // Copy first, so that a failure leaves this array as it was.
    void* data = nullptr;
    LComparator* comparator = nullptr;
    DuplicateParts(other, &data, &comparator);
    Release();
    AdoptParts(other, data, comparator);
    return *this;
}

void LArray::CopyFrom(const LArray& other) {
    void* data = nullptr;
    LComparator* comparator = nullptr;
    DuplicateParts(other, &data, &comparator);
    AdoptParts(other, data, comparator);
}

void LArray::DuplicateParts(const LArray& other, void** data, LComparator** comparator) {
    *data = ComMem_Duplicate(other.m_data);
    *comparator = other.m_comparator;
    // An owned comparator is cloned, since two owners would delete it twice; a borrowed one is
    // simply shared.
    if (other.m_ownsComparator) {
        *comparator = other.m_comparator->Clone();
        if (*comparator == nullptr) {
            *data = ComMem_Free(*data);
            ComThrow(kComErrOutOfMemory);
        }
    }
}

// Overwrites the members without freeing them, so the array must be fresh or released. Nothing
// here can fail, and m_cursors is left alone.
void LArray::AdoptParts(const LArray& other, void* data, LComparator* comparator) {
    m_elementSize = other.m_elementSize;
    m_count = other.m_count;
    m_usedBytes = other.m_usedBytes;
    m_capacity = other.m_capacity;
    m_data = data;
    m_comparator = comparator;
    m_ownsComparator = other.m_ownsComparator;
    m_sorted = other.m_sorted;
    m_keepSorted = other.m_keepSorted;
}

LArray::~LArray() {
    Release();
}

void LArray::Release() {
    if (m_ownsComparator)
        delete m_comparator;
    // The shared comparator replaces the deleted one, so the pointer stays usable and a second
    // Release deletes nothing.
    m_comparator = LLongComparator::Shared();
    m_ownsComparator = 0;
    m_data = ComMem_Free(m_data);
    m_count = 0;
    m_usedBytes = 0;
    m_capacity = 0;
    // Cursors are owned by their users: mark them dead and forget them.
    LArrayCursor* cursor = m_cursors;
    while (cursor != nullptr) {
        // Read before MarkDead, so that the walk does not depend on the state of a dead cursor.
        LArrayCursor* next = cursor->m_next;
        cursor->MarkDead();
        cursor = next;
    }
    m_cursors = nullptr;
}

uint32_t LArray::ElementSize(int32_t) const {
    return m_elementSize;
}

// On entry *length is the room at out, on return the bytes copied: room for 10 with 4-byte
// elements gives 4, and room for 2 gives the first 2 bytes. An invalid position answers 0 and
// changes neither.
int LArray::GetAt(int32_t pos, void* out, uint32_t* length) const {
    if (!IsValidPosition(&pos))
        return 0;
    if (*length == m_elementSize) {
        CopyOut(pos, out);
        return 1;
    }
    const uint32_t bytes = *length < m_elementSize ? *length : m_elementSize;
    std::memcpy(out, ElementPtr(pos), bytes);
    *length = bytes;
    return 1;
}

int LArray::GetAt(int32_t pos, void* out) const {
    if (!IsValidPosition(&pos))
        return 0;
    CopyOut(pos, out);
    return 1;
}

// Answers the last position examined and leaves the last comparison in *lastResult: 0 is a match,
// negative means the element sorts before the key, positive after it. In 10, 20, 30 the key 25
// ends at position 3 with a positive result, the key 35 at position 3 with a negative one. The
// elements must be in comparator order.
int32_t LArray::BinarySearch(const void* key, uint32_t keyLength, bool probe, int32_t* lastResult) const {
    int32_t low = 1;
    int32_t high = m_count;
    int32_t middle = 1;
    int32_t r = 1;
    while (low <= high) {
        middle = static_cast<int32_t>((static_cast<int64_t>(low) + high) / 2);
        const void* element = ElementPtr(middle);
        r = probe ? m_comparator->Probe(element, ElementLength(middle), key)
                  : m_comparator->Compare(element, key, ElementLength(middle), keyLength);
        if (r == 0)
            break;
        if (r > 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    *lastResult = r;
    return middle;
}

int32_t LArray::Find(const void* key, uint32_t keyLength) const {
    if (m_count == 0)
        return 0;
    if (keyLength == 0)
        keyLength = m_elementSize;
    // Among equal elements bisection may answer a later one, whereas the scan below answers the
    // first.
    if (m_sorted) {
        int32_t r;
        const int32_t middle = BinarySearch(key, keyLength, false, &r);
        return r == 0 ? middle : 0;
    }
    for (int32_t i = 1; i <= m_count; ++i) {
        if (m_comparator->Equal(key, ElementPtr(i), keyLength, ElementLength(i)))
            return i;
    }
    return 0;
}

int32_t LArray::Add(const void* data, uint32_t length) {
    // The position passed is ignored, because a keep-sorted Insert works out its own.
    if (m_keepSorted)
        return Insert(1, 0, data, length);
    m_sorted = 0;
    Resize(1, 0);
    CopyIn(m_count, data, length);
    NotifyInsert(1, m_count);
    return m_count;
}

// Places n copies of the same data side by side and answers the first position. Null data opens a
// gap whose contents the caller must fill, which a keep-sorted array refuses because it could not
// place unknown values.
int32_t LArray::Insert(int32_t n, int32_t pos, const void* data, uint32_t length) {
    if (n <= 0)
        return 0;
    if (m_keepSorted && data == nullptr)
        return 0;
    if (length == 0)
        length = m_elementSize;
    if (m_keepSorted) {
        // InsertionPoint bisects, so the order must hold before it is called.
        if (!m_sorted)
            Sort();
        pos = InsertionPoint(data, length);
    }
    const int32_t oldCount = m_count;
    if (pos < 1)
        pos = 1;
    if (pos > oldCount + 1)
        pos = oldCount + 1;
    // Grown first, so that the tail has room to move up. Inserting 2 at position 2 of 5 elements
    // moves positions 2 to 5 to 4 to 7.
    Resize(n, 0);
    if (oldCount >= pos && oldCount != 0)
        MoveBlock(pos, oldCount, n, 0);
    m_sorted = m_keepSorted;
    FillRange(n, pos, data, length);
    NotifyInsert(n, pos);
    return pos;
}

void LArray::Remove(int32_t n, int32_t pos) {
    if (n <= 0)
        return;
    if (!IsValidPosition(&pos))
        return;
    if (n > m_count - pos + 1)
        n = m_count - pos + 1;
    // The tail closes the gap before Resize cuts the end off. Removing 2 at position 2 of 5 moves
    // positions 4 and 5 to 2 and 3. Order is preserved, so m_sorted stays as it is.
    if (pos + n <= m_count)
        MoveBlock(pos + n, m_count, -n, 0);
    Resize(-n, 0);
    NotifyRemove(n, pos);
}

int32_t LArray::SetRange(int32_t n, int32_t pos, const void* data, uint32_t length) {
    if (n <= 0 || !IsValidPosition(&pos))
        return 0;
    // New values may belong elsewhere in the order, so the old ones are removed and the answered
    // position can differ from pos.
    if (m_keepSorted) {
        Remove(n, pos);
        return Insert(n, pos, data, length);
    }
    // Computed in 64 bits, since pos plus a large n could pass the 32-bit range; the range is then
    // cut at the last element.
    const int64_t end = static_cast<int64_t>(pos) + n - 1;
    const int32_t last = end < m_count ? static_cast<int32_t>(end) : m_count;
    if (data != nullptr) {
        for (int32_t i = pos; i <= last; ++i)
            CopyIn(i, data, length);
    }
    m_sorted = 0;
    return pos;
}

void LArray::Swap(int32_t first, int32_t second) {
    // Placing elements by hand would break the order this array has promised to keep.
    if (m_keepSorted)
        return;
    if (!IsValidPosition(&first) || !IsValidPosition(&second))
        return;
    StComMemBlock temporary(m_elementSize, 1);
    SwapWith(first, second, temporary.Get());
    m_sorted = 0;
}

void LArray::Move(int32_t from, int32_t to) {
    if (m_keepSorted)
        return;
    if (!IsValidPosition(&from) || !IsValidPosition(&to) || from == to)
        return;
    StComMemBlock temporary(m_elementSize, 1);
    MoveWith(from, to, temporary.Get());
    m_sorted = 0;
}

int32_t LArray::RemoveKey(const void* key, uint32_t keyLength) {
    const int32_t found = Find(key, keyLength);
    if (found == 0)
        return 0;
    Remove(1, found);
    return found;
}

void* LArray::ElementPtr(int32_t pos) const {
    // Good until the capacity changes, because SetCapacity then moves the elements to a new block.
    // Position 3 with 8-byte elements lies at offset 16.
    return static_cast<unsigned char*>(m_data) + static_cast<int64_t>(pos - 1) * m_elementSize;
}

// Sets the capacity to exactly count + n elements, so it gives back spare room beyond that as well
// as adding it.
void LArray::Reserve(uint32_t n) {
    SetCapacity(0, CheckedBytes(static_cast<int64_t>(m_count) + n, m_elementSize));
}

void LArray::Sort() {
    if (m_sorted || m_count < 2) {
        m_sorted = 1;
        return;
    }
    // Shell sort: for 100 elements the gap grows 1, 4, 13, and the passes use 13, 4 and 1. Equal
    // elements may change their relative order.
    int32_t gap = 1;
    while (gap < m_count / 9)
        gap = 3 * gap + 1;
    StComMemBlock temporary(m_elementSize, 1);
    void* temp = temporary.Get();
    for (; gap > 0; gap /= 3) {
        for (int32_t i = gap + 1; i <= m_count; ++i) {
            std::memcpy(temp, ElementPtr(i), m_elementSize);
            int32_t j = i - gap;
            while (j > 0 && m_comparator->Compare(temp, ElementPtr(j), m_elementSize, m_elementSize) < 0) {
                std::memcpy(ElementPtr(j + gap), ElementPtr(j), m_elementSize);
                j -= gap;
            }
            std::memcpy(ElementPtr(j + gap), temp, m_elementSize);
        }
    }
    m_sorted = 1;
}

// Searches by a caller-defined parameter instead of an element-like key; the comparator's Probe
// must agree with the order of the elements for the bisection to work.
int32_t LArray::FindByProbe(const void* parameter) const {
    if (m_count == 0)
        return 0;
    if (m_sorted) {
        int32_t r;
        const int32_t middle = BinarySearch(parameter, 0, true, &r);
        return r == 0 ? middle : 0;
    }
    for (int32_t i = 1; i <= m_count; ++i) {
        if (m_comparator->Matches(ElementPtr(i), ElementLength(i), parameter))
            return i;
    }
    return 0;
}

int32_t LArray::InsertionPoint(const void* key, uint32_t keyLength) const {
    if (!m_sorted || key == nullptr)
        return kLArrayLast;
    if (m_count == 0)
        return 1;
    if (keyLength == 0)
        keyLength = m_elementSize;
    int32_t r;
    const int32_t middle = BinarySearch(key, keyLength, false, &r);
    // A negative result means the examined element sorts before the key, so the place is one
    // further on. On a match the new element goes in front of the equal one found.
    return r < 0 ? middle + 1 : middle;
}

int32_t LArray::ProbePoint(const void* parameter) const {
    if (!m_sorted)
        return kLArrayLast;
    if (m_count == 0)
        return 1;
    int32_t r;
    const int32_t middle = BinarySearch(parameter, 0, true, &r);
    return r < 0 ? middle + 1 : middle;
}

void LArray::CopyOut(int32_t pos, void* out) const {
    std::memcpy(out, ElementPtr(pos), ElementLength(pos));
}

void LArray::CopyIn(int32_t pos, const void* data, uint32_t length) {
    // A caller's length never reaches past the element: longer data is cut to the element size.
    if (length == 0 || length > m_elementSize)
        length = m_elementSize;
    // Shorter data leaves the rest of the element's bytes as they were.
    std::memcpy(ElementPtr(pos), data, length);
}

void LArray::SetCapacity(int32_t, uint32_t bytes) {
    // An array that never held anything keeps its null block when asked for 0 bytes.
    if (bytes == m_capacity && (m_data != nullptr || bytes == 0))
        return;
    void* data = m_data == nullptr ? ComMem_Alloc(bytes, 0) : ComMem_Realloc(m_data, bytes);
    if (data == nullptr)
        ComThrow(kComErrOutOfMemory);
    // Assigned after success alone; until then the old block and capacity still hold.
    m_data = data;
    m_capacity = bytes;
}

void LArray::Resize(int32_t n, int32_t) {
    const uint32_t needed = CheckedBytes(static_cast<int64_t>(m_count) + n, m_elementSize);
    if (needed > m_capacity) {
        const uint32_t growth = CheckedBytes(n, m_elementSize);
        // Grows by the larger of the current capacity and the new elements. A full block of 40
        // bytes needing 4 more becomes 80; needing 80 more it becomes 120.
        const uint64_t doubled =
            static_cast<uint64_t>(m_capacity) + (growth > m_capacity ? growth : m_capacity);
        try {
            if (doubled > UINT32_MAX)
                ComThrow(kComErrOutOfMemory);
            SetCapacity(0, static_cast<uint32_t>(doubled));
        } catch (unsigned long) {
            // When the generous size cannot be had, the exact size is tried; if that throws too,
            // count and used bytes are still unchanged.
            SetCapacity(0, needed);
        }
    } else if (n < 0) {
        // Spare room is kept when shrinking: capacity 40 with 20 bytes used, less two 4-byte
        // elements, becomes 40 - 20 + 12 = 32.
        SetCapacity(0, m_capacity - m_usedBytes + needed);
    }
    m_count += n;
    m_usedBytes = needed;
}

void LArray::MoveBlock(int32_t first, int32_t last, int32_t shift, int32_t) {
    if (last < first)
        return;
    // Source and target usually overlap, so memmove is needed. The caller makes sure the shifted
    // range lies within the capacity.
    std::memmove(ElementPtr(first + shift), ElementPtr(first), RangeBytes(first, last));
}

void LArray::FillRange(int32_t n, int32_t pos, const void* data, uint32_t length) {
    if (data == nullptr)
        return;
    for (int32_t i = pos; i < pos + n; ++i)
        CopyIn(i, data, length);
}

void LArray::SwapWith(int32_t first, int32_t second, void* temporary) {
    CopyOut(first, temporary);
    CopyElement(second, first);
    CopyIn(second, temporary, ElementLength(second));
}

// In 10, 20, 30, 40 a move from 1 to 3 saves 10, shifts positions 2 and 3 down and writes 10 at 3,
// giving 20, 30, 10, 40.
void LArray::MoveWith(int32_t from, int32_t to, void* temporary) {
    CopyOut(from, temporary);
    if (from < to) {
        MoveBlock(from + 1, to, -1, 0);
    } else {
        MoveBlock(to, from - 1, 1, 0);
    }
    CopyIn(to, temporary, ElementLength(to));
}

void LArray::CopyElement(int32_t from, int32_t to) {
    CopyIn(to, ElementPtr(from), m_elementSize);
}

uint32_t LArray::ElementLength(int32_t) const {
    return m_elementSize;
}

uint32_t LArray::RangeBytes(int32_t first, int32_t last) const {
    return static_cast<uint32_t>(last - first + 1) * m_elementSize;
}

void LArray::SetComparator(LComparator* comparator, int owns) {
    if (comparator == nullptr)
        return;
    // Setting the current comparator again must not delete it, for instance when just the
    // ownership changes.
    if (m_ownsComparator && comparator != m_comparator)
        delete m_comparator;
    m_comparator = comparator;
    m_ownsComparator = owns;
    // The new comparator may order differently; up to one element is in order under any of them.
    if (m_count > 1)
        m_sorted = 0;
    if (m_keepSorted)
        Sort();
}

// Turning the demand off leaves the elements and m_sorted as they are, so searches can go on
// bisecting until a change clears the flag.
void LArray::SetKeepSorted(int keepSorted) {
    m_keepSorted = keepSorted;
    if (keepSorted)
        Sort();
}

void* LArray::Data() {
    // Trims spare capacity, so that ComMem_Size of the answered block matches the elements
    // exactly. Earlier element addresses may die here.
    Reserve(0);
    return m_data;
}

// Replaces kLArrayLast in the caller's variable by the real last position, so callers go on with
// the resolved number. In an empty array that is 0, which fails the test.
int LArray::IsValidPosition(int32_t* pos) const {
    if (*pos == kLArrayLast)
        *pos = m_count;
    return *pos >= 1 && *pos <= m_count ? 1 : 0;
}

// Called after the elements and the count have changed, so cursors see the array in its new state.
void LArray::NotifyInsert(int32_t n, int32_t pos) {
    for (LArrayCursor* c = m_cursors; c != nullptr; c = c->m_next)
        c->NoticeInsert(n, pos);
}

void LArray::NotifyRemove(int32_t n, int32_t pos) {
    for (LArrayCursor* c = m_cursors; c != nullptr; c = c->m_next)
        c->NoticeRemove(n, pos);
}
