/*
 * Reads a chain of storages as one by handing each call to the member at m_current. Reads and
 * moves step to the neighbouring member when the current one runs out. The constructor puts an
 * empty sentinel last, so an open chain has a current member even when the caller gave none.
 */
#include "compactpdf/rst/framework/ConsecutiveInputStorage.h"

#include <limits>

ConsecutiveInputStorage::ConsecutiveInputStorage(const std::vector<InputStorage*>& members) {
    for (InputStorage* member : members) {
        if (member != nullptr)
            m_members.push_back(member);
    }
    m_members.push_back(&m_sentinel);
}

bool ConsecutiveInputStorage::bad() const {
    return m_current >= m_members.size();
}

void ConsecutiveInputStorage::close() {
    m_current = m_members.size();
}

int ConsecutiveInputStorage::get() {
    if (bad())
        return -1;
    int c = m_members[m_current]->get();
    // Passes over empty members too, and ends at the sentinel, whose -1 becomes the answer.
    while (c == -1 && m_current + 1 < m_members.size()) {
        ++m_current;
        m_members[m_current]->rewind();
        c = m_members[m_current]->get();
    }
    return c;
}

int32_t ConsecutiveInputStorage::read(void* buf, int32_t n) {
    if (bad() || n <= 0)
        return 0;
    auto* out = static_cast<unsigned char*>(buf);
    int32_t done = 0;
    for (;;) {
        const int32_t r = m_members[m_current]->read(out + done, n - done);
        if (r > 0)
            done += r;
        // A short read counts as the end of the member: with 3 bytes left here and 5 in the next,
        // a read of 6 takes 3 and then 3.
        if (done == n || m_current + 1 >= m_members.size())
            return done;
        ++m_current;
        m_members[m_current]->rewind();
    }
}

int32_t ConsecutiveInputStorage::tell() {
    if (bad())
        return 0;
    int64_t pos = 0;
    // Members already passed count with their full size: position 5 in the second member, after a
    // first of 10 bytes, is 15.
    for (std::size_t i = 0; i < m_current; ++i)
        pos += m_members[i]->size();
    pos += m_members[m_current]->tell();
    return static_cast<int32_t>(std::min<int64_t>(pos, std::numeric_limits<int32_t>::max()));
}

int32_t ConsecutiveInputStorage::move(int32_t d) {
    if (bad())
        return 0;
    int32_t moved = 0;
    for (;;) {
        // The rest keeps the sign of d. At position 2 of the second member, move(-5) takes -2
        // here, then enters the first member at its end and takes -3.
        const int32_t r = m_members[m_current]->move(d - moved);
        moved += r;
        if (moved == d)
            return moved;
        if (d > 0 && m_current + 1 < m_members.size()) {
            ++m_current;
            m_members[m_current]->rewind();
        } else if (d < 0 && m_current > 0) {
            --m_current;
            m_members[m_current]->to_end();
        } else {
            return moved;
        }
    }
}

int32_t ConsecutiveInputStorage::size() {
    int64_t total = 0;
    for (InputStorage* member : m_members)
        total += member->size();
    return static_cast<int32_t>(std::min<int64_t>(total, std::numeric_limits<int32_t>::max()));
}

bool ConsecutiveInputStorage::rewind() {
    if (bad())
        return false;
    bool ok = true;
    // Later members are left alone, since they are rewound on entry. The call stands before ok, so
    // one failure doesn't keep the other members from being rewound.
    for (std::size_t i = m_current + 1; i-- > 0;)
        ok = m_members[i]->rewind() && ok;
    m_current = 0;
    return ok;
}

bool ConsecutiveInputStorage::to_end() {
    if (bad())
        return false;
    bool ok = true;
    for (std::size_t i = 0; i < m_members.size(); ++i)
        ok = m_members[i]->to_end() && ok;
    // The sentinel becomes current, so tell() adds up all the real members.
    m_current = m_members.size() - 1;
    return ok;
}
