#include "compactpdf/rst/bilevel/JBIGContext.h"
#include "compactpdf/rst/bilevel/JBIGCore_internal.h"
#include "compactpdf/rst/framework/RstStatus.h"

#include <cstring>

int32_t rstJBIGTranslateStatus(int coreStatus) {
    switch (coreStatus) {
    case 1:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
        return INVALID_DATA;
    case 4:
    case 5:
        return IO_ERROR;
    default:
        break;
    }
    if (coreStatus >= 10 && coreStatus <= 19) {
        return INVALID_PARAM;
    }
    return 0;
}

int rstJBIGPlanesInterleaved(uint8_t order) {
    switch (order & (JBIG_SEQ | JBIG_ILEAVE | JBIG_SMID)) {
    case JBIG_ILEAVE | JBIG_SMID:
    case JBIG_SEQ:
    case JBIG_SEQ | JBIG_ILEAVE:
        return 1;
    case 0:
    case JBIG_ILEAVE:
    case JBIG_SEQ | JBIG_SMID:
        return 0;
    default:
        return -1;
    }
}

uint32_t rstJBIGWidth(const JBIGContext* c) {
    return c->status != 0 ? 0 : c->xd;
}
uint32_t rstJBIGHeight(const JBIGContext* c) {
    return c->status != 0 ? 0 : c->yd;
}
uint32_t rstJBIGStripeLines(const JBIGContext* c) {
    return c->status != 0 ? 0 : c->l0;
}
int rstJBIGPlanes(const JBIGContext* c) {
    return c->status != 0 ? 0 : c->p;
}
int rstJBIGOrder(const JBIGContext* c) {
    return c->status != 0 ? 0 : c->order;
}
int rstJBIGCurrentPlane(const JBIGContext* c) {
    return c->status != 0 ? 0 : c->plane;
}

uint32_t rstJBIGCurrentLine(const JBIGContext* c) {
    if (c->status != 0) {
        return 0;
    }
    return (c->line < c->yd && c->plane < c->p) ? c->line : c->yd;
}

uint32_t rstJBIGLineInStripe(const JBIGContext* c) {
    if (c->status != 0) {
        return 0;
    }
    return c->line < c->yd ? c->line % c->l0 : c->l0;
}

int rstJBIGSetStatus(JBIGContext* c, int status) {
    if (c->status == 0) {
        c->status = status;
    }
    return c->status;
}

namespace jbig_core {

void init_record(JBIGContext* c, int profile) {
    c->status = 0;
    c->profile = profile;
    c->variant = 0;
    c->pending_count = 0;
    c->dl = 0;
    c->d = 0;
    c->p = 1;
    c->fill = 0;
    c->xd = 1;
    c->yd = 1;
    c->l0 = 128;
    c->mx = 0;
    c->my = 0;
    c->order = profile == 3 ? 0x02 : 0;
    c->options = 0;
    std::memset(c->buffers, 0, sizeof c->buffers);
    c->current_buffer = c->buffers[0] + JBIGContext::kMargin;
    c->plane = 0;
    c->stripe = 0;
    c->line = 0;
    for (int i = 0; i < JBIGContext::kMaxPlanes; ++i) {
        JBIGPlaneState& s = c->planes[i];
        std::memset(&s, 0, sizeof s);
        s.reset = 1;
        s.ltp_prev = 0x80;
        s.above1 = c->buffers[1 + 2 * i] + JBIGContext::kMargin;
        s.above2 = c->buffers[2 + 2 * i] + JBIGContext::kMargin;
        s.buffer = 256;
    }
    c->pushback_count = 0;
}

int check_header(JBIGContext* c) {
    int failure = 0;
    if (c->dl != 0) {
        failure = JBIG_BAD_DL;
    } else if (c->d != 0) {
        failure = JBIG_BAD_D;
    } else if (c->profile == 3 ? (c->p == 0 || c->p > JBIGContext::kMaxCodedPlanes) : c->p != 1) {
        failure = JBIG_BAD_P;
    } else if (c->xd == 0 || c->xd > 32768) {
        failure = JBIG_BAD_XD;
    } else if (c->yd == 0) {
        failure = JBIG_BAD_YD;
    } else if (c->l0 == 0) {
        failure = JBIG_BAD_L0;
    } else if (c->mx >= 128) {
        failure = JBIG_BAD_MX;
    } else if (c->my != 0) {
        failure = JBIG_BAD_MY;
    }
    if (failure != 0) {
        rstJBIGSetStatus(c, failure);
    }
    return c->status;
}

void advance(JBIGContext* c) {
    JBIGPlaneState& s = c->planes[c->plane];
    uint8_t* oldAbove2 = s.above2;
    s.above2 = s.above1;
    s.above1 = c->current_buffer;
    c->current_buffer = oldAbove2;
    ++c->line;
    if (c->line % c->l0 != 0 && c->line < c->yd) {
        return;
    }
    // A stripe closed by SDRST starts its plane's next stripe afresh.
    s.reset = (c->state == kEncImage || c->state == kDecImage) ? 1 : 0;
    if (c->order & JBIG_SMID) {
        ++c->plane;
        if (c->plane >= c->p) {
            c->plane = 0;
            ++c->stripe;
        }
    } else {
        ++c->stripe;
        if (c->line >= c->yd) {
            c->stripe = 0;
            ++c->plane;
        }
    }
    const uint64_t next = static_cast<uint64_t>(c->l0) * static_cast<uint64_t>(c->stripe);
    if (next >= c->yd || c->plane >= c->p) {
        c->line = c->yd;
        c->stripe = static_cast<int>((c->yd - 1) / c->l0 + 1);
        c->plane = c->p;
    } else {
        c->line = static_cast<uint32_t>(next);
    }
}

} // namespace jbig_core
