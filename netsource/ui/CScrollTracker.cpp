#include "netsource/ui/CScrollTracker.h"

#include <utility>

#include "netsource/ui/CPreview.h"

void CScrollTracker::AdjustRect(int hit, RECT* rect) {
    if (m_pPreview != nullptr)
        m_pPreview->AdjustFrame(hit, rect);
}

void CScrollTracker::Normalize() {
    if (m_rect.left > m_rect.right)
        std::swap(m_rect.left, m_rect.right);
    if (m_rect.top > m_rect.bottom)
        std::swap(m_rect.top, m_rect.bottom);
}
