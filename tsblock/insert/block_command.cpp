/*
 * Defines a block from picked objects, or redefines an existing one, and then deals with the
 * originals. runBlockCommand drives a CBlockCommand in a fixed order: runDialog fills its fields,
 * makeBlockTableRecord builds the record inside an undo group, and processSourceObjects keeps,
 * erases or replaces the sources. A step runs only if the one before it succeeded. The last step
 * relies on the blockId and idMapping left by the second. tsedMakeBlockTableRecord uses only the
 * middle step, without a dialog or source objects, to make an empty block by name.
 */
#include "tsblock/insert/block_command.h"

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/annotative.h"
#include "host/db/assoc.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dynblock.h"
#include "host/db/objectcontext.h"
#include "host/db/protocolext.h"
#include "host/db/symutil.h"
#include "host/db/undo.h"
#include "host/ed/draworder.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/rx/dynlinker.h"
#include "host/rx/resource.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "host/ui/taskdialog.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/insert/insert_core.h"
#include "tsblock/module/entry.h"
#include "tsblock/module/host_dialogs.h"
#include "tsblock/recent/recent_block_list.h"

namespace {

// Entities made into the block are no recent blocks.
class TsRecentBlockTrackingDisabler {
public:
    TsRecentBlockTrackingDisabler() { TsContentRecentBlockList::disableRecentBlockTracking(); }
    // Running in the destructor, this also turns tracking back on when the clone fails and
    // buildRecord returns early.
    virtual ~TsRecentBlockTrackingDisabler() { TsContentRecentBlockList::enableRecentBlockTracking(); }
    TsRecentBlockTrackingDisabler(const TsRecentBlockTrackingDisabler&) = delete;
    TsRecentBlockTrackingDisabler& operator=(const TsRecentBlockTrackingDisabler&) = delete;
};

// The block's work is one undo group of its database: a failure takes back the whole of it.
class UndoScope {
public:
    // A null database or journal turns the whole scope into a no-op. This matters because
    // makeBlockTableRecord creates it before buildRecord has tested the database.
    explicit UndoScope(TsDbDatabase* db) : m_journal(db ? db->undoJournal() : nullptr) {
        if (m_journal) m_journal->beginGroup();
    }
    ~UndoScope() {
        if (!m_journal) return;
        // The rollback acts on the open group, so it must come before endGroup. Without a call to
        // keep(), leaving the scope counts as failure.
        if (!m_kept) m_journal->rollbackOpenGroup();
        m_journal->endGroup();
    }
    UndoScope(const UndoScope&) = delete;
    UndoScope& operator=(const UndoScope&) = delete;
    void keep() { m_kept = true; }

private:
    TsDbUndoJournal* m_journal;
    bool m_kept = false;
};

// The ids are copied and the record is closed before the first entity is opened, so visit runs
// without the record held open. Entities that cannot be opened are passed over.
void forEachEntityForWrite(TsDbObjectId blockId, const std::function<void(TsDbEntity*)>& visit) {
    TsDbObjectIdArray ids;
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId, TsDb::kForRead);
        if (!btr) return;
        ids = btr->entityIds();
    }
    for (TsDbObjectId id : ids) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite, false, true);
        if (e) visit(e.get());
    }
}

}  // namespace

// A null database falls back to the working one. If that is null too, buildRecord fails.
CBlockCommand::CBlockCommand(TsDbDatabase* db) : database(db ? db : tsdbWorkingDatabase()) {}
CBlockCommand::~CBlockCommand() = default;

int CBlockCommand::objectsActionOf(int postProcess) {
    switch (postProcess) {
        case kBlockPostConvertToReference: return kConvert;
        case kBlockPostDelete: return kDelete;
        // An unknown value falls to the choice that leaves the drawing's objects alone.
        default: return kRetain;
    }
}

void CBlockCommand::takeSelection(const TsApHostBlockDialogParams& params) {
    if (params.ssLength() <= 0) return;
    TsDsName set;
    set.v[0] = params.ssName()[0];
    set.v[1] = params.ssName()[1];
    getObjectIdsFromSS(set, sourceIds);
    // The ids have been copied into sourceIds by now, so the selection set is no longer needed.
    tsedSSFree(set);
}

CBlockCommand::Status CBlockCommand::runDialog() {
    // Cleared first, so that a cancelled or failed dialog does not leave an earlier request
    // standing.
    openInBlockEditor = false;
    TsApHostBlockDialogParams params;
    if (hyperlinkDialog) params.setITsHlinkDialog(hyperlinkDialog);
    TsApHostDialogBlockDefine::instance()->showDialog(&params);
    const int code = params.returnCode();
    if (code == TsApHostDialogParams::kCancel) return kCancelled;
    if (code != TsApHostDialogParams::kOk) return kFailed;
    const CBlockData& data = params.blockData();
    name = data.name;
    // This point is in UCS coordinates; buildRecord converts it to world coordinates where it
    // needs them.
    basePoint = TsGePoint3d(data.point[0], data.point[1], data.point[2]);
    units = data.units;
    description = data.description;
    explodable = data.bExplodable;
    uniformScale = data.bUniformScale;
    annotative = data.bAnnotative;
    matchOrientation = data.bMatchOrientation;
    objectsAction = objectsActionOf(data.postProcess);
    // A kind outside 0 to 2 is ignored and the earlier value stays. The image bytes below are
    // taken only for a kind other than 0.
    if (data.iconKind >= 0 && data.iconKind <= 2) {
        iconKind = data.iconKind;
        if (iconKind == 2) iconText = data.iconText;
    }
    if (iconKind != 0 && !data.iconBytes.empty()) iconBytes.assign(data.iconBytes.begin(), data.iconBytes.end());
    takeSelection(params);
    if (params.cachedHlink()) hyperlink.reset(params.cachedHlink());
    openInBlockEditor = params.openBEdit();
    return kSuccess;
}

CBlockCommand::Status CBlockCommand::makeBlockTableRecord() {
    UndoScope undo(database);
    // buildRecord is a function of its own, so the table and record it opens are closed again
    // before the undo scope rolls back or ends.
    const Status status = buildRecord();
    // After a failure blockId may name a record that the rollback takes away, so it is cleared.
    if (status == kSuccess) undo.keep();
    else blockId = TsDbObjectId();
    return status;
}

CBlockCommand::Status CBlockCommand::buildRecord() {
    // A copy, because the list is sorted by draw order further down while sourceIds keeps its own
    // order for processSourceObjects.
    TsDbObjectIdArray ids = sourceIds;
    TsGeMatrix3d ucs;
    tsdbUcsMatrix(ucs, database);
    const TsGePoint3d worldBase = TsGePoint3d(basePoint).transformBy(ucs);
    if (!database || name.isEmpty()) return kFailed;
    // A reference of the block itself among the objects would make the block hold itself.
    if (!ids.empty() && isBlockReferencedByIds(name, ids)) return kFailed;

    bool redefined = false, regen = false, wasAnnotative = false;
    {
        TsDbBlockTable* table = nullptr;
        if (database->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return kFailed;
        struct CloseTable {
            TsDbBlockTable* t;
            ~CloseTable() { t->close(); }
        } closeTable{table};
        // Declared after closeTable, so on any return the record is closed before the table.
        TsDbObjectPointer<TsDbBlockTableRecord> btr;
        if (!table->has(name)) {
            auto record = std::make_unique<TsDbBlockTableRecord>();
            if (record->setName(name) != Tsro::eOk) return kFailed;
            if (table->upgradeOpen() != Tsro::eOk) return kFailed;
            TsDbObjectId id;
            if (table->add(id, record.get()) != Tsro::eOk) return kFailed;
            // Once add has succeeded the database owns the record, so the unique_ptr must let go
            // of it. On the failing returns above it still deletes the record.
            record.release()->close();
            table->downgradeOpen();
            blockId = id;
            if (btr.open(blockId, TsDb::kForWrite) != Tsro::eOk) return kFailed;
        } else {
            redefined = true;
            if (table->getAt(name, blockId) != Tsro::eOk) return kFailed;
            if (btr.open(blockId, TsDb::kForWrite) != Tsro::eOk) return kFailed;
            // Old contents are removed only when there are new objects to replace them. A
            // redefinition without objects keeps the entities and changes just the settings.
            if (!ids.empty()) {
                TsDbObjectId dict = btr->extensionDictionary();
                if (!dict.isNull()) {
                    TsDbObjectPointer<TsDbDictionary> d(dict, TsDb::kForWrite);
                    TsDbObjectId graph;
                    if (d && d->getAt(TsDbDynBlockReference::kGraphKey, graph) == Tsro::eOk) {
                        // The entry is taken out of the dictionary before the graph is erased, so
                        // the dictionary does not go on pointing at an erased object.
                        d->remove(TsDbDynBlockReference::kGraphKey);
                        TsDbObjectPointer<TsDbObject> g(graph, TsDb::kForWrite);
                        if (g) g->erase();
                    }
                }
                TsDbAssocNetwork::removeInstanceFromObject(blockId, true, TsString());
                // Loops over a copy of the id list, since the entities are erased on the way. They
                // are opened even on locked layers; otherwise old entities there would stay among
                // the new ones.
                for (TsDbObjectId id : TsDbObjectIdArray(btr->entityIds())) {
                    TsDbObject* e = nullptr;
                    if (tsdbForceOpenObjectOnLockedLayer(e, id) != Tsro::eOk) continue;
                    e->erase();
                    e->close();
                }
                regen = true;
            }
            // Choosing no icon drops the preview that the existing block still carries.
            if (iconKind == 0 && btr->hasPreviewIcon()) btr->clearPreviewIcon();
            if (!(worldBase - TsGePoint3d::kOrigin).isZeroLength() || !ucs.isEqualTo(TsGeMatrix3d::kIdentity))
                regen = true;
        }
        // An empty description leaves the existing comments as they are; in the same way, units of
        // 0 below leave the insert units alone.
        if (!description.isEmpty() && btr->setComments(description) != Tsro::eOk) return kFailed;
        // The origin can be zero because the contents are moved further down so that the base
        // point falls there.
        if (btr->setOrigin(TsGePoint3d::kOrigin) != Tsro::eOk) return kFailed;
        if (units != 0) btr->setBlockInsertUnits(static_cast<TsDb::UnitsValue>(units));
        if (iconKind != 0 && !iconBytes.empty() && btr->setPreviewIcon(iconBytes) != Tsro::eOk) return kFailed;
        if (btr->setExplodable(explodable) != Tsro::eOk) return kFailed;
        if (btr->setBlockScaling(uniformScale ? TsDb::kUniform : TsDb::kAny) != Tsro::eOk) return kFailed;
        if (auto* pe = TsDbAnnotativeObjectPE::cast(tsdbQueryX(btr.get(), TsDbAnnotativeObjectPE::desc()))) {
            // The former state is read before it is overwritten; the annotative steps near the end
            // depend on it.
            wasAnnotative = pe->annotative(btr.get());
            if (wasAnnotative != annotative) pe->setAnnotative(btr.get(), annotative);
        }
        if (auto* pe = TsDbPaperOrientationPE::cast(tsdbQueryX(btr.get(), TsDbPaperOrientationPE::desc())))
            if (pe->paperOrientation(btr.get()) != matchOrientation) pe->setPaperOrientation(btr.get(), matchOrientation);
        if (regen) queueBlkRefsForRegen(btr.get(), nullptr);
    }

    if (hyperlink && hyperlinkDialog) {
        TsDbObjectIdArray only{blockId};
        hyperlinkDialog->SetHlinkInObjects(hyperlink.get(), &only);
    }

    // A turned UCS calls for the transform even when the base point lies at the world origin,
    // hence the second test.
    const bool transformed =
        !(worldBase - TsGePoint3d::kOrigin).isZeroLength() || !ucs.isEqualTo(TsGeMatrix3d::kIdentity);
    // The inverse UCS acts first, then the shift by the base point, which is in UCS coordinates.
    // With the UCS moved by (100,0,0) and a base point of (10,5,0), the world point (110,5,0)
    // first becomes (10,5,0) and then the origin.
    TsGeMatrix3d xform = TsGeMatrix3d::translation(TsGePoint3d::kOrigin - basePoint) * ucs.inverse();
    sortIdsByDrawOrder(ids);
    if (!ids.empty()) {
        TsRecentBlockTrackingDisabler noTracking;
        TsDbAssocDeepCloneContextNotifier notifier(1, TsDbObjectId());
        if (transformed) notifier.setTransform(xform);
        // The clone also fills idMapping, which processSourceObjects consults later to find
        // constraints that were not copied.
        if (database->deepCloneObjects(ids, blockId, idMapping, false) != Tsro::eOk) return kFailed;
    }
    forEachEntityForWrite(blockId, [&](TsDbEntity* e) {
        // Without new objects the block still holds its old entities, which must not be shifted
        // again.
        if (transformed && !ids.empty()) e->transformBy(xform);
        cleanItOfAllGroups(e);
    });
    if (redefined)
        if (auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc())))
            reps->refreshAllRepresentations(blockId);
    if (annotative || redefined) {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId, TsDb::kForWrite);
        if (!btr) return kFailed;
        if (!annotative) {
            if (wasAnnotative) {
                if (btr->isAnnotative()) btr->setAnnotative(false);
                TsDbObjectIdArray refs;
                btr->getBlockReferenceIds(refs);
                // The reference ids have been read, so the record is closed before the references
                // themselves are opened for writing.
                btr.close();
                auto* contexts = TsDbObjectContextInterface::cast(
                    tsdbQueryX(TsDbBlockReference::desc(), TsDbObjectContextInterface::desc()));
                for (TsDbObjectId ref : refs) {
                    TsDbObjectPointer<TsDbObject> r(ref, TsDb::kForWrite, false, true);
                    if (r && contexts) contexts->removeAllContexts(r.get(), tsdbAnnotationScaleCollectionName);
                }
            }
        } else if (tsdbPostProcessAnnotativeBlock(btr.get(), false, !redefined) == Tsro::eOk && redefined &&
                   !wasAnnotative) {
            // Only a block that has just turned annotative gets here. Its existing references need
            // the current scale added; those of a new block do not exist yet.
            TsDbObjectIdArray refs;
            btr->getBlockReferenceIds(refs);
            btr.close();
            for (TsDbObjectId ref : refs) addCurrentAnnotationScale(database, ref);
        }
    }
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId, TsDb::kForWrite);
        if (btr) tsdbiCreateSmartBlockRoundTripData(btr.get());
    }
    return kSuccess;
}

CBlockCommand::Status CBlockCommand::processSourceObjects() {
    if (objectsAction != kRetain) {
        // Constraints that were not cloned have no copy in the block, so they leave the list and
        // escape the erase. Counting down keeps the indices still to be visited valid as elements
        // are removed.
        for (size_t i = sourceIds.size(); i-- > 0;)
            if (TsDbAssocDeepCloning::isNotClonedDimConstraint(sourceIds[i], idMapping))
                sourceIds.erase(sourceIds.begin() + static_cast<std::ptrdiff_t>(i));
        if (!sourceIds.empty()) eraseObjectIds(sourceIds);
    }
    if (objectsAction == kConvert && !blockId.isNull()) {
        TsDbObjectId refId;
        bool needInput = false;
        unsigned code = 0;
        // The new reference goes in at the base point with all three scales at 1, so it takes the
        // place of the objects just erased.
        insertBlock(&refId, database, name.c_str(), nullptr, basePoint.x, basePoint.y, basePoint.z, 1, 1, 1, 0, false,
                    needInput, code, false);
        // sourceIds still lists the erased objects, and the first of them supplies the place in
        // the draw order.
        if (!refId.isNull() && !sourceIds.empty())
            tsedDrawOrderInherit(sourceIds.front(), {refId}, TsEdDrawOrder::kAbove);
        if (!refId.isNull() && needInput) useAttributeEditDialogOnLastEntity(true);
    }
    return kSuccess;
}

void runBlockCommand() {
    CBlockCommand command;
    TsVarValue refEdit;
    // While REFEDITNAME holds a name, the command prints a message and ends before any dialog is
    // shown.
    if (tsedGetVar(u"REFEDITNAME", refEdit) == TsRt::Normal && refEdit.isString() && !refEdit.text.isEmpty()) {
        tsutPrint(blockResString(60));
        return;
    }
    if (!tsrxServiceIsRegistered(u"TsroBlockDialogs")) tsrxLoadModule(u"tsblock.pmx", false, false);
    auto* holder = new TsHostHlinkDialog(new TsHostHlinkDialogImp());
    // If creation fails, hyperlinkDialog stays null, and the hyperlink steps in runDialog and
    // buildRecord are skipped while the rest goes on.
    if (holder->CreateObject() >= 0) command.hyperlinkDialog = holder;
    CBlockCommand::Status status = command.runDialog();
    if (status == CBlockCommand::kSuccess) status = command.makeBlockTableRecord();
    if (status == CBlockCommand::kSuccess) status = command.processSourceObjects();
    // The holder has to live until here because buildRecord uses it to attach the hyperlink. The
    // command's pointer is cleared at once so that it does not dangle.
    delete holder;
    command.hyperlinkDialog = nullptr;
    if (status == CBlockCommand::kSuccess && command.openInBlockEditor) {
        // For a block named Door the text is "_-bedit Door" and a line break, which completes the
        // input. It is sent only after the block and its source objects are finished.
        const TsString text = TsString::format(u"%s %s\n", TsString(u"_-bedit"), command.name);
        TsApDocumentManager* docs = tsDocManagerPtr();
        if (docs && docs->curDocument()) docs->sendStringToExecute(docs->curDocument(), text, false, false, true);
    }
}

extern "C" void BLOCK() { runBlockCommand(); }

extern "C" bool tsedMakeBlockTableRecord(const char16_t* nameIn, TsDbDatabase* db, int showErrors) {
    if (!nameIn || !db) return false;
    TsString name(nameIn);
    {
        TsDbBlockTable* table = nullptr;
        if (db->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return false;
        const bool exists = table->has(name);
        // Closed before the command runs, because buildRecord opens the table itself and upgrades
        // it for writing.
        table->close();
        if (exists) return false;
    }
    const bool compatible = TsDbSymbolUtilities::compatibilityMode(db);
    preValidateSymbolNameCStr(name, true);
    if (TsDbSymbolUtilities::validateSymbolName(name, true, false, !compatible) == Tsro::eOk) {
        CBlockCommand command(db);
        command.name = name;
        // No dialog supplies the units here, so the database's own insertion units are used.
        // sourceIds stays empty, which makes buildRecord skip the cloning.
        command.units = db->insunits();
        return command.makeBlockTableRecord() == CBlockCommand::kSuccess;
    }
    // The message is for a name that fails validation; a name already in the table returns false
    // above without one.
    if (showErrors != 0) MvHostTaskDialog::ShowInvalidNameTooLongDialog(blockResString(17), blockResString(1540));
    return false;
}
