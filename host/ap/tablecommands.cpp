// The host's commands on named blocks: -RENAME and -PURGE.

#include "host/ap/cmdinput.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/symutil.h"
#include "host/ed/draginsert.h"
#include "host/ed/hostcommands.h"
#include "host/ed/print.h"

#include <algorithm>

namespace {

// A block the user may rename or purge: no layout, no anonymous block, no external reference and
// nothing that belongs to one.
bool isNamedUserBlock(const TsDbBlockTableRecord* btr) {
    return btr && !btr->isLayout() && !btr->isAnonymous() && !btr->isFromExternalReference() &&
           !btr->isFromOverlayReference() && !btr->isDependent() && !btr->hasReservedName();
}

}  // namespace

// Renames a block definition; a name that differs only in letter case is a rename too.
TS_HOST_COMMAND_NAMED(MinusRename, u"-RENAME") {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return;
    TsString kind;
    if (TsApInput::getKeyword(u"\nEnter object type to rename [Block]: ", {u"Block"}, kind, false) != TsRt::Normal)
        return;
    TsString oldName, newName;
    if (TsApInput::getText(u"\nEnter old block name: ", oldName, true) != TsRt::Normal) return;
    oldName = oldName.trimmed();
    TsDbObjectId id = tsedBlockNamed(db, oldName);
    auto* found = TsDbBlockTableRecord::cast(id.object());
    if (!found || found->isErased()) {
        tsutPrintf(u"\nBlock \"%s\" not found.", oldName);
        return;
    }
    if (!isNamedUserBlock(found)) {
        tsutPrintf(u"\nBlock \"%s\" cannot be renamed.", found->getName());
        return;
    }
    if (TsApInput::getText(u"\nEnter new block name: ", newName, true) != TsRt::Normal) return;
    newName = newName.trimmed();
    if (TsDbSymbolUtilities::validateSymbolName(newName, true, false, true) != Tsro::eOk) {
        tsutPrintf(u"\nInvalid block name \"%s\".", newName);
        return;
    }
    TsDbObjectPointer<TsDbBlockTableRecord> btr(id, TsDb::kForWrite);
    if (!btr) {
        tsutPrintf(u"\nBlock \"%s\" cannot be changed: %s.", oldName, TsApInput::statusText(btr.openStatus()));
        return;
    }
    const TsString was = btr->getName();
    Tsro::ErrorStatus es = btr->setName(newName);
    if (es == Tsro::eDuplicateRecordName) tsutPrintf(u"\nA block named \"%s\" exists already.", newName);
    else if (es != Tsro::eOk) tsutPrintf(u"\nBlock \"%s\" cannot be renamed: %s.", was, TsApInput::statusText(es));
    else tsutPrintf(u"\nBlock \"%s\" renamed to \"%s\".", was, newName);
}

// Erases the blocks that nothing refers to: one by name, or every one ("*"), together with the
// blocks that only they referred to.
TS_HOST_COMMAND_NAMED(MinusPurge, u"-PURGE") {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return;
    TsString kind;
    if (TsApInput::getKeyword(u"\nEnter type of unused objects to purge [Blocks]: ", {u"Blocks"}, kind, false) !=
        TsRt::Normal)
        return;
    TsString pattern;
    int rc = TsApInput::getText(u"\nEnter name(s) to purge <*>: ", pattern, true);
    if (rc != TsRt::Normal && rc != TsRt::None) return;
    pattern = pattern.trimmed();
    const bool all = pattern.isEmpty() || pattern == u"*";
    int purged = 0;
    // Purging a block can leave the blocks it referred to unused: look again until none is.
    for (bool more = true; more;) {
        more = false;
        TsDbObjectIdArray candidates;
        {
            TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
            if (!table) return;
            for (auto it = table->newIterator(); !it->done(); it->step()) {
                TsDbObjectId id;
                it->getRecordId(id);
                auto* btr = TsDbBlockTableRecord::cast(id.object());
                if (isNamedUserBlock(btr) && (all || btr->getName().equalsNoCase(pattern))) candidates.push_back(id);
            }
        }
        db->purge(candidates);
        for (TsDbObjectId id : candidates) {
            TsDbObjectPointer<TsDbBlockTableRecord> btr(id, TsDb::kForWrite);
            if (!btr) continue;
            const TsString name = btr->getName();
            if (btr->erase() != Tsro::eOk) continue;
            tsutPrintf(u"\nDeleting block \"%s\".", name);
            ++purged;
            more = all;
        }
    }
    if (purged == 0) tsutPrint(u"\nNo unreferenced blocks found.");
    else tsutPrintf(u"\n%d blocks deleted.", purged);
}
