#pragma once
// What a conversion sets up on its two images for its duration: a 0x4000-byte I/O buffer on each
// file that has none (one file shared by both is buffered once), and optionally the row caches.
// The destructor undoes both, also when the conversion fails.

#include <memory>

#include "scandesk/Common/StFileBuffering.h"
#include "scandesk/Image/CComImage.h"

namespace conv_internal {

class ConversionScope {
public:
    enum class RowCache { Off, On };

    ConversionScope(CComImage* source, CComImage* result, RowCache rowCache)
        : m_source(source), m_result(result), m_rowCache(rowCache == RowCache::On) {
        if (source->GetFile() != nullptr)
            m_sourceBuffer = std::make_unique<StFileBuffering>(source->GetFile(), 0x4000);
        if (result->GetFile() != nullptr && result->GetFile() != source->GetFile())
            m_resultBuffer = std::make_unique<StFileBuffering>(result->GetFile(), 0x4000);
        if (m_rowCache) {
            source->SetRowCache(1);
            result->SetRowCache(1);
        }
    }
    ~ConversionScope() {
        if (m_rowCache) {
            m_source->SetRowCache(0);
            m_result->SetRowCache(0);
        }
    }
    ConversionScope(const ConversionScope&) = delete;
    ConversionScope& operator=(const ConversionScope&) = delete;

private:
    CComImage* m_source;
    CComImage* m_result;
    bool m_rowCache;
    std::unique_ptr<StFileBuffering> m_sourceBuffer, m_resultBuffer;
};

} // namespace conv_internal
