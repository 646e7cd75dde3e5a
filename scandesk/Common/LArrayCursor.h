#pragma once
// Cursor over an LArray that stays meaningful while the array changes: insertions move it
// with its element, removal of its element leaves it between elements, and destruction of
// the array leaves it dead (every operation then does nothing and answers 0 or null).

#include <cstdint>

class LArray;

class LArrayCursor {
public:
    static constexpr int32_t kPastEnd = -2;
    static constexpr int32_t kBetween = -4; // the current element was removed
    static constexpr int32_t kDead = -6;    // the array was destroyed

    /// Registers on the array and moves to `start`.
    LArrayCursor(LArray* array, int32_t start);
    /// Unregisters unless dead.
    ~LArrayCursor();
    LArrayCursor(const LArrayCursor&) = delete;
    LArrayCursor& operator=(const LArrayCursor&) = delete;

    /// -1 or beyond count: past the end; 0 or below: before the first element.
    void MoveTo(int32_t pos);
    int Get(void* out) const;
    int Get(void* out, uint32_t* length) const;
    void* Pointer() const;
    /// The element address, with *length its length (0 when there is no element).
    void* Pointer(uint32_t* length) const;
    int GetNext(void* out);
    int GetNext(void* out, uint32_t* length);
    void* NextPointer();
    void* NextPointer(uint32_t* length);
    int GetPrev(void* out);
    int GetPrev(void* out, uint32_t* length);
    void* PrevPointer();
    void* PrevPointer(uint32_t* length);

    int32_t Current() const { return m_current; }
    int32_t Following() const { return m_following; }

private:
    friend class LArray;
    void RecomputeFollowing();
    void StepForward();
    void StepBack();
    void NoticeInsert(int32_t n, int32_t pos);
    void NoticeRemove(int32_t n, int32_t pos);
    void MarkDead();

    LArrayCursor* m_next;
    LArray* m_array;
    int32_t m_current;
    int32_t m_following;
};
