/*
 * Builds and frees linked chains of group-coded values. When a chain is built, the group code
 * alone decides which field receives the value, whatever type the item was made from.
 */
#include "host/ed/resbuf.h"

#include "host/base/resultcodes.h"

TsRbKind::Kind tsutRbKindOfCode(int code) {
    if (code == -4 || (code >= 0 && code <= 9) || code == 100 || (code >= 300 && code <= 309) ||
        (code >= 410 && code <= 419) || code == 999 || (code >= 1000 && code <= 1009))
        return TsRbKind::Text;
    if ((code >= 10 && code <= 19) || (code >= 1010 && code <= 1019)) return TsRbKind::Point;
    if ((code >= 38 && code <= 59) || (code >= 140 && code <= 149) || (code >= 1040 && code <= 1042))
        return TsRbKind::Real;
    if (code == -1 || code == -2 || (code >= 330 && code <= 369)) return TsRbKind::Name;
    return TsRbKind::Integer;
}

TsResbuf* tsutNewRb(int code) {
    auto* rb = new TsResbuf();
    rb->restype = code;
    return rb;
}

TsResbuf* tsutBuildList(std::initializer_list<TsRbItem> items) {
    TsResbuf* head = nullptr;
    // Points at the link to fill next: head at first, then the newest buffer's rbnext. This keeps
    // the order and spares the first item a special case.
    TsResbuf** tail = &head;
    for (const TsRbItem& item : items) {
        TsResbuf* rb = tsutNewRb(item.m_code);
        switch (tsutRbKindOfCode(item.m_code)) {
            case TsRbKind::Text: rb->rstring = item.m_text; break;
            // An int item also carries its value as a real, so 2 under code 40 arrives as 2.0.
            case TsRbKind::Real: rb->rreal = item.m_real; break;
            case TsRbKind::Point: rb->rpoint = item.m_point; break;
            case TsRbKind::Name: rb->rlname = item.m_name; break;
            default: rb->rint = item.m_int; break;
        }
        *tail = rb;
        tail = &rb->rbnext;
    }
    return head;
}

int tsutRelRb(TsResbuf* chain) {
    while (chain) {
        // Read before the delete, since the link goes with the buffer.
        TsResbuf* next = chain->rbnext;
        delete chain;
        chain = next;
    }
    return TsRt::Normal;
}
