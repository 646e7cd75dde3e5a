/*
 * Passes each band to the caller's function; a null function leaves it unchanged.
 */
#include "scandesk/imgproc/CFunctionFilter.h"

void CFunctionFilter::Apply(CImageData* block, int last) {
    if (m_function != nullptr)
        m_function(block, last, m_user);
}
