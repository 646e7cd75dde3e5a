/*
 * Keeps a place in an array as a pair, the current position and the one a forward step goes to, so
 * that a cursor whose element was removed still knows where to resume. Construction links the
 * cursor into the array's list, and destruction unlinks it unless it was marked dead. The notices
 * adjust the pair after the array has changed and need its count to be already updated. Reads hand
 * the current position to the array, where 0 and the negative states are out of range.
 */
#include "scandesk/Common/LArrayCursor.h"

#include "scandesk/Common/LArray.h"

LArrayCursor::LArrayCursor(LArray* array, int32_t start)
    : m_next(array->m_cursors), m_array(array), m_current(0), m_following(kPastEnd) {
    array->m_cursors = this;
    MoveTo(start);
}

LArrayCursor::~LArrayCursor() {
    if (m_current == kDead)
        return;
    // Walking the links rather than the cursors lets the list head and a middle entry be unlinked
    // by the same assignment.
    for (LArrayCursor** link = &m_array->m_cursors; *link != nullptr; link = &(*link)->m_next) {
        if (*link == this) {
            *link = m_next;
            break;
        }
    }
}

void LArrayCursor::MarkDead() {
    m_current = kDead;
    m_following = kDead;
    m_next = nullptr;
}

// Must not run in the kBetween state: -4 + 1 passes the count test, and -3 would replace the
// remembered position.
void LArrayCursor::RecomputeFollowing() {
    if (m_current == kPastEnd) {
        m_following = kPastEnd;
    } else {
        m_following = m_current + 1 <= m_array->Count() ? m_current + 1 : kPastEnd;
    }
}

void LArrayCursor::MoveTo(int32_t pos) {
    if (m_current == kDead)
        return;
    if (pos == -1 || pos > m_array->Count()) {
        m_current = kPastEnd;
    } else if (pos <= 0) {
        m_current = 0;
    } else {
        m_current = pos;
    }
    RecomputeFollowing();
}

int LArrayCursor::Get(void* out) const {
    if (m_current == kDead)
        return 0;
    return m_array->GetAt(m_current, out);
}

int LArrayCursor::Get(void* out, uint32_t* length) const {
    if (m_current == kDead)
        return 0;
    return m_array->GetAt(m_current, out, length);
}

void* LArrayCursor::Pointer() const {
    uint32_t length;
    return Pointer(&length);
}

void* LArrayCursor::Pointer(uint32_t* length) const {
    int32_t pos = m_current;
    if (m_current == kDead || !m_array->IsValidPosition(&pos)) {
        *length = 0;
        return nullptr;
    }
    *length = m_array->ElementLength(pos);
    return m_array->ElementPtr(pos);
}

void LArrayCursor::StepForward() {
    if (m_current == kDead)
        return;
    m_current = m_following;
    RecomputeFollowing();
}

void LArrayCursor::StepBack() {
    if (m_current == kDead)
        return;
    if (m_current == kBetween) {
        // After element 3 of 5 is removed the following position is 3, so a step back lands on 2.
        m_current = m_following == kPastEnd ? m_array->Count() : m_following - 1;
    } else if (m_current == kPastEnd) {
        m_current = m_array->Count();
    } else if (m_current > 0) {
        m_current -= 1;
    }
    RecomputeFollowing();
}

int LArrayCursor::GetNext(void* out) {
    StepForward();
    return Get(out);
}

int LArrayCursor::GetNext(void* out, uint32_t* length) {
    StepForward();
    return Get(out, length);
}

void* LArrayCursor::NextPointer() {
    StepForward();
    return Pointer();
}

void* LArrayCursor::NextPointer(uint32_t* length) {
    StepForward();
    return Pointer(length);
}

int LArrayCursor::GetPrev(void* out) {
    StepBack();
    return Get(out);
}

int LArrayCursor::GetPrev(void* out, uint32_t* length) {
    StepBack();
    return Get(out, length);
}

void* LArrayCursor::PrevPointer() {
    StepBack();
    return Pointer();
}

void* LArrayCursor::PrevPointer(uint32_t* length) {
    StepBack();
    return Pointer(length);
}

void LArrayCursor::NoticeInsert(int32_t n, int32_t pos) {
    if (m_current == kDead)
        return;
    // Between elements only the following position counts; an insertion exactly there pushes it
    // on, so the new elements are skipped by a forward step.
    if (m_current == kBetween) {
        if (m_following >= pos)
            m_following += n;
        return;
    }
    if (m_current >= pos)
        m_current += n;
    RecomputeFollowing();
}

void LArrayCursor::NoticeRemove(int32_t n, int32_t pos) {
    if (m_current == kDead)
        return;
    const int32_t count = m_array->Count();
    if (m_current == kBetween) {
        // The next element to visit follows the removal like any element does.
        if (m_following >= pos + n) {
            // With 2 elements removed at 3, a following position of 7 becomes 5.
            m_following -= n;
        } else if (m_following >= pos) {
            m_following = pos <= count ? pos : kPastEnd;
        }
        return;
    }
    if (m_current < pos) {
        // Before the range: only a following position that no longer exists needs correcting.
        if (m_current >= 0)
            RecomputeFollowing();
        return;
    }
    if (m_current <= pos + n - 1) {
        m_current = kBetween;
        // The element after the range has moved down to pos; if the range reached the end, pos
        // exceeds the new count and nothing follows.
        m_following = pos <= count ? pos : kPastEnd;
        return;
    }
    m_current -= n;
    RecomputeFollowing();
}
