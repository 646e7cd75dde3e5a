#include "compactpdf/rst/framework/RstReadCallback.h"

#include "compactpdf/rst/framework/RstEnvironment.h"
#include "compactpdf/rst/framework/RstStatus.h"

int RstReadCallback::read(uint8_t* line) {
    // A handler without a function has nothing to say against going on.
    if (m_handler.callback != nullptr && m_handler.callback(m_handler.user_data) <= 0) {
        RstEnvironment::instance()->report(this, RST_CANCELED, "RstCallback::read()");
        return 0;
    }
    return source()->read(line);
}
