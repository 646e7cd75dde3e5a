// The exported entry point of the data source manager module.

#include "platform/twain/DataSourceManager.h"
#include "platform/twain/twain.h"

extern "C" TW_UINT16 DSM_Entry(pTW_IDENTITY pOrigin, pTW_IDENTITY pDest, TW_UINT32 dg, TW_UINT16 dat,
                               TW_UINT16 msg, TW_MEMREF pData) {
    return sdtwain::DataSourceManager::instance().entry(pOrigin, pDest, dg, dat, msg, pData);
}
