/*
 * Moves a set of entities to one place in the draw order of the space that owns a given parent.
 * The parent is opened only to learn its owner; then the space and its order table are opened for
 * write and at most one move is made. A place next to the parent is worked out on a list of ids
 * that runs from bottom to top.
 */
#include "host/ed/draworder.h"

#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/dictionary.h"
#include "host/db/entity.h"

#include <algorithm>

int tsedDrawOrderInherit(TsDbObjectId parent, const TsDbObjectIdArray& children, int command) {
    if (command == TsEdDrawOrder::kNone || children.empty()) return TsRt::Normal;
    // An erased parent still has its place in the order.
    TsDbObjectId owner;
    {
        TsDbObjectPointer<TsDbEntity> entity(parent, TsDb::kForRead, true);
        if (!entity) return TsRt::Error;
        owner = entity->ownerId();
    }
    TsDbObjectPointer<TsDbBlockTableRecord> space(owner, TsDb::kForWrite);
    TsDbSortentsTable* table = nullptr;
    if (!space || space->getSortentsTable(table, TsDb::kForWrite, true) != Tsro::eOk) return TsRt::Error;
    Tsro::ErrorStatus es = Tsro::eOk;
    switch (command) {
        case TsEdDrawOrder::kTop: es = table->moveToTop(children); break;
        case TsEdDrawOrder::kBottom: es = table->moveToBottom(children); break;
        case TsEdDrawOrder::kAbove:
            if (!parent.isErased()) {
                es = table->moveAbove(children, parent);
                break;
            }
            {
                // Directly above an erased parent is directly above what is drawn just below it.
                TsDbObjectIdArray order;
                es = table->getFullDrawOrder(order);
                // The children leave the list because none of them may serve as the reference for
                // its own move. With A, C, P from bottom to top and C moving, the entry before P
                // is then A.
                std::erase_if(order, [&](TsDbObjectId id) { return std::find(children.begin(), children.end(), id) != children.end(); });
                order.push_back(parent);
                // Sorts the appended parent into its place: A, B, P becomes A, P, B when P lay
                // between them, and the children then go above A.
                if (es == Tsro::eOk) es = table->getRelativeDrawOrder(order, false);
                auto at = std::find(order.begin(), order.end(), parent);
                // Leaves only the switch, so the table is still closed below.
                if (es != Tsro::eOk || at == order.end()) break;
                es = at == order.begin() ? table->moveToBottom(children) : table->moveAbove(children, *(at - 1));
            }
            break;
        case TsEdDrawOrder::kBelow: {
            // Directly below the parent is directly above what is drawn just before it.
            TsDbObjectIdArray order;
            es = table->getFullDrawOrder(order);
            std::erase_if(order, [&](TsDbObjectId id) { return std::find(children.begin(), children.end(), id) != children.end(); });
            auto at = std::find(order.begin(), order.end(), parent);
            if (es != Tsro::eOk || at == order.end()) break;
            es = at == order.begin() ? table->moveToBottom(children) : table->moveAbove(children, *(at - 1));
            break;
        }
        default: es = Tsro::eInvalidInput;
    }
    table->close();
    return es == Tsro::eOk ? TsRt::Normal : TsRt::Error;
}
