#pragma once
// Growable array of fixed-size elements addressed from 1, with a comparator, an optional
// sorted state, an optional keep-sorted mode, binary and linear search, and cursors
// (LArrayCursor) that follow insertions and removals. Position kLArrayLast stands for the last
// element where an operation says so. Out-of-range positions are not errors: reading
// operations answer 0 and modifying ones do nothing. Allocation failures throw 8.
// Not thread-safe.

#include <cstdint>

class LArrayCursor;
class LComparator;

constexpr int32_t kLArrayLast = 0x7FFFFFFF;

class LArray {
public:
    /// Element size 4, empty, sorted, shared 32-bit comparator.
    LArray();
    /// Empty and sorted. A given comparator is owned; null takes the shared comparator of the
    /// element size (32-bit values for size 4, bytewise otherwise).
    LArray(uint32_t elementSize, LComparator* comparator, int keepSorted);
    LArray(uint32_t elementSize, LComparator* comparator, int sorted, int keepSorted);
    /// As above, then a capacity of initialCapacity elements.
    LArray(int32_t initialCapacity, uint32_t elementSize, LComparator* comparator, int keepSorted);
    /// Adopts a ComMem block as data: count = block length / element size.
    LArray(uint32_t elementSize, void* block, LComparator* comparator, int sorted, int keepSorted);
    /// Duplicates data and flags; an owned comparator is cloned. No cursors. Throws 8.
    LArray(const LArray& other);
    LArray& operator=(const LArray& other);
    /// Frees data and an owned comparator; registered cursors turn dead.
    virtual ~LArray();

    virtual uint32_t ElementSize(int32_t pos) const;
    /// Copies element pos into out: the whole element when *length is the element size, else
    /// min(element size, *length) bytes with *length set to that. 0 when out of range.
    virtual int GetAt(int32_t pos, void* out, uint32_t* length) const;
    virtual int GetAt(int32_t pos, void* out) const;
    /// Position of an element equal to the key (binary search when sorted, else the first
    /// linear match), or 0.
    virtual int32_t Find(const void* key, uint32_t keyLength) const;
    /// Appends (or inserts in order when keep-sorted); answers the position.
    virtual int32_t Add(const void* data, uint32_t length);
    /// Inserts n copies of one element at pos (clamped to 1..count + 1); answers the position,
    /// or 0 when n is 0 or a keep-sorted array gets no data.
    virtual int32_t Insert(int32_t n, int32_t pos, const void* data, uint32_t length);
    /// Removes up to n elements from pos.
    virtual void Remove(int32_t n, int32_t pos);
    /// Writes the same element into positions pos..pos + n - 1 (within count); answers pos or 0.
    virtual int32_t SetRange(int32_t n, int32_t pos, const void* data, uint32_t length);
    virtual void Swap(int32_t first, int32_t second);
    virtual void Move(int32_t from, int32_t to);
    /// Removes the element equal to the key; answers its former position, or 0 when none matched.
    virtual int32_t RemoveKey(const void* key, uint32_t keyLength);
    /// Address of element pos; no range check.
    virtual void* ElementPtr(int32_t pos) const;
    /// Capacity := (count + n) elements.
    virtual void Reserve(uint32_t n);
    /// Shell sort by the comparator; sets the sorted flag. Throws 8.
    virtual void Sort();
    virtual int32_t FindByProbe(const void* parameter) const;
    /// Where the key would be inserted to keep the order; kLArrayLast when unsorted or key null.
    virtual int32_t InsertionPoint(const void* key, uint32_t keyLength) const;
    virtual int32_t ProbePoint(const void* parameter) const;
    virtual void CopyOut(int32_t pos, void* out) const;
    /// Copies min(length, element size) bytes into element pos (length 0: the element size).
    virtual void CopyIn(int32_t pos, const void* data, uint32_t length);
    /// Reallocates the data to exactly `bytes`; throws 8 and changes nothing when out of memory.
    virtual void SetCapacity(int32_t ignored, uint32_t bytes);
    virtual void Resize(int32_t n, int32_t ignored);
    virtual void MoveBlock(int32_t first, int32_t last, int32_t shift, int32_t ignored);
    virtual void FillRange(int32_t n, int32_t pos, const void* data, uint32_t length);
    virtual void SwapWith(int32_t first, int32_t second, void* temporary);
    virtual void MoveWith(int32_t from, int32_t to, void* temporary);
    virtual void CopyElement(int32_t from, int32_t to);
    virtual uint32_t ElementLength(int32_t pos) const;
    virtual uint32_t RangeBytes(int32_t first, int32_t last) const;

    /// Replaces the comparator (null: nothing); unsorts when count > 1, sorts when keep-sorted.
    void SetComparator(LComparator* comparator, int owns);
    void SetKeepSorted(int keepSorted);
    /// Trims the capacity to the used bytes and answers the data block.
    void* Data();
    /// Maps kLArrayLast to count; 1 when 1 <= *pos <= count.
    int IsValidPosition(int32_t* pos) const;

    int32_t Count() const { return m_count; }
    uint32_t Capacity() const { return m_capacity; }
    uint32_t UsedBytes() const { return m_usedBytes; }
    int IsSorted() const { return m_sorted; }
    int IsKeepSorted() const { return m_keepSorted; }
    LComparator* Comparator() const { return m_comparator; }

private:
    friend class LArrayCursor;
    void Release();
    void CopyFrom(const LArray& other);
    /// The data block and comparator a copy of `other` needs; throws 8 with nothing allocated.
    static void DuplicateParts(const LArray& other, void** data, LComparator** comparator);
    void AdoptParts(const LArray& other, void* data, LComparator* comparator);
    void NotifyInsert(int32_t n, int32_t pos);
    void NotifyRemove(int32_t n, int32_t pos);
    int32_t BinarySearch(const void* key, uint32_t keyLength, bool probe, int32_t* lastResult) const;

    uint32_t m_elementSize;
    int32_t m_count;
    uint32_t m_usedBytes;
    uint32_t m_capacity;
    void* m_data;
    LArrayCursor* m_cursors;
    LComparator* m_comparator;
    int m_ownsComparator;
    int m_sorted;
    int m_keepSorted;
};
