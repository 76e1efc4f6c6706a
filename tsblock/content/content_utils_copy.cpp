// Content utilities: block definitions copied between drawings, a drawing read as a whole-file
// block, and the geographic coordinate-system notice.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/blockrep.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/idmapping.h"
#include "host/db/protocolext.h"
#include "host/db/symutil.h"
#include "host/ui/help.h"
#include "host/ui/taskdialog.h"
#include "tsblock/content/block_insert_source.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/recent/recent_block_list.h"

namespace {

// A function-local static holds the one recorder shared by all copies. It is built on first use,
// so it doesn't depend on the initialization order of other files.
TsContentUtils::CopiedBlockRecorder& copiedBlockRecorder() {
    static TsContentUtils::CopiedBlockRecorder recorder;
    return recorder;
}

// Locks the destination's document for the copy; a drawing without a document needs no lock.
class DestinationLock {
public:
    // With a null database or one without a document, m_doc is null and m_status keeps its initial
    // eOk, so the copy goes ahead and the destructor has nothing to unlock.
    explicit DestinationLock(TsDbDatabase* db) : m_doc(db ? tsDocManagerPtr()->document(db) : nullptr) {
        if (m_doc) m_status = tsDocManagerPtr()->lockDocument(m_doc, TsAp::kWrite, nullptr, nullptr, true);
    }
    // Unlocks just what this object locked. With eNotApplicable the copy may proceed, but the lock
    // in effect belongs to someone else and must stay.
    ~DestinationLock() {
        if (m_doc && m_status == Tsro::eOk) tsDocManagerPtr()->unlockDocument(m_doc);
    }
    // A copied lock would unlock the same document twice.
    DestinationLock(const DestinationLock&) = delete;
    DestinationLock& operator=(const DestinationLock&) = delete;
    // eOk when the destination may be changed: locked here or by a lock in effect.
    Tsro::ErrorStatus status() const { return m_status == Tsro::eNotApplicable ? Tsro::eOk : m_status; }

private:
    TsApDocument* m_doc;
    Tsro::ErrorStatus m_status = Tsro::eOk;
};

// Gives the copied block the draw order its source has, through the copy's id mapping: each entity
// drawn by another's handle keeps that place; a key that did not come along gives way to the
// entity's own handle.
void bindSortEntsDict(TsDbBlockTableRecord* copy, TsDbObjectId sourceBlock, const TsDbIdMapping& mapping) {
    TsDbObjectPointer<TsDbBlockTableRecord> source(sourceBlock, TsDb::kForRead);
    TsDbSortentsTable* sourceTable = nullptr;
    if (!source || source->getSortentsTable(sourceTable, TsDb::kForRead, false) != Tsro::eOk) return;
    // The entries are taken out by value so the source table can be closed before the copy's table
    // is opened for write.
    std::vector<TsDbSortentsTable::Entry> entries = sourceTable->entries();
    sourceTable->close();
    if (entries.empty()) return;
    TsDbSortentsTable* table = nullptr;
    if (copy->getSortentsTable(table, TsDb::kForWrite, true) != Tsro::eOk) return;
    table->setBlockId(copy->objectId());
    for (const TsDbSortentsTable::Entry& e : entries) {
        TsDbIdPair entity(e.entity, TsDbObjectId(), false);
        // Entities that have no counterpart in the copy are skipped, as there is nothing to place
        // in the order.
        if (!mapping.compute(entity) || entity.value().isNull()) continue;
        TsDbIdPair key(e.key, TsDbObjectId(), false);
        // Say entity A is drawn by B's handle, and their copies have handles 51 and 52. The copy
        // of A is then sorted as 52. If B wasn't copied, it falls back to its own 51.
        TsDbHandle handle = entity.value().handle();
        if (!e.key.isNull() && mapping.compute(key) && !key.value().isNull()) handle = key.value().handle();
        table->setSortAs(entity.value(), handle);
    }
    table->close();
}

}  // namespace

// The recorder replaces the default recent-list service for later copies. Setting one that tests
// false brings the default back.
void TsContentUtils::setCopiedBlockRecorder(CopiedBlockRecorder recorder) { copiedBlockRecorder() = std::move(recorder); }

namespace {
TsContentUtils::RecentListSeam& recentSeam() {
    static TsContentUtils::RecentListSeam seam;
    return seam;
}
}  // namespace

void TsContentUtils::setRecentListSeam(RecentListSeam seam) { recentSeam() = std::move(seam); }
const TsContentUtils::RecentListSeam& TsContentUtils::recentListSeam() { return recentSeam(); }

Tsro::ErrorStatus TsContentUtils::copyBlockRecordToDb(TsDbDatabase* source, TsDbDatabase* destination,
                                                      TsDbObjectId& blockId, bool keepExisting, const TsString& newName) {
    if (!source || !destination) return Tsro::eInvalidInput;
    // A document someone else holds must not change under them: a refused lock ends the copy.
    DestinationLock lock(destination);
    if (lock.status() != Tsro::eOk) return lock.status();

    TsDbObjectId tableId;
    {
        TsDbBlockTable* table = nullptr;
        Tsro::ErrorStatus es = destination->getBlockTable(table, TsDb::kForRead);
        if (es != Tsro::eOk) return es;
        tableId = table->objectId();
        // Only the table's id is needed, and the table is closed before cloning because the clone
        // has to add records to it.
        table->close();
    }
    // Decides what happens on a name clash in the destination: ignore keeps the definition already
    // there, replace overwrites it.
    const TsDb::DuplicateRecordCloning drc = keepExisting ? TsDb::kDrcIgnore : TsDb::kDrcReplace;
    const TsString sourceName = getBlockName(blockId);
    TsDbIdMapping mapping;
    Tsro::ErrorStatus es;
    // Names are compared without case, so asking for "DOOR" when the source is "Door" takes the
    // plain clone and not the renaming one.
    if (!newName.isEmpty() && !newName.equalsNoCase(sourceName))
        es = tsdbWblockCloneNamedObject(source, blockId, tableId, newName, 0, mapping, drc, false);
    else
        es = source->wblockCloneObjects(TsDbObjectIdArray{blockId}, tableId, mapping, drc, false);
    // A copy within one drawing stops here, without draw order transfer or an entry in the recent
    // list.
    if (es != Tsro::eOk || source == destination) return es;

    TsDbIdPair pair(blockId, TsDbObjectId(), false);
    TsDbObjectId newId;
    // newId stays null when the mapping has no pair for the block, and the steps below have to
    // allow for that.
    if (mapping.compute(pair)) newId = pair.value();
    // A definition the destination kept is not its own copy: its draw order stays.
    if (!newId.isNull() && !(keepExisting && !pair.isCloned())) {
        TsDbObjectPointer<TsDbBlockTableRecord> copy(newId, TsDb::kForWrite, true);
        if (copy) bindSortEntsDict(copy.get(), blockId, mapping);
        // Closed before isDynamicBlock and the refresh, which need to get at the same record while
        // it isn't held open for write.
        copy.close();
        if (!keepExisting && isDynamicBlock(newId)) {
            auto* representations =
                TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc()));
            if (representations) representations->refreshAllRepresentations(newId);
        }
    }
    // This also runs when the destination kept its own definition. The name passed on is the
    // source's, even if the block was copied under a new one.
    if (const CopiedBlockRecorder& record = copiedBlockRecorder())
        record(destination, newId, source->fileName(), sourceName, false);
    else
        addBlockToRecentListWithService(destination, newId, source->fileName(), sourceName, false);
    return es;
}

Tsro::ErrorStatus TsContentUtils::copyBlockRecordTo(const TsString& sourcePath, const TsString& blockName,
                                                    TsDbDatabase* destination, bool keepExisting,
                                                    const TsString& newName) {
    TsDbReuseableDatabasePtr source(sourcePath);
    if (!source) return source.errorStatus();
    // The name is checked before the same-database test, so an unknown block gives eInvalidInput
    // even when source and destination are one drawing.
    TsDbObjectId id = findBlockIdByName(blockName, source.get(), true);
    if (!id.isValid()) return Tsro::eInvalidInput;
    if (source.get() == destination) return Tsro::eOk;
    return copyBlockRecordToDb(source.get(), destination, id, keepExisting, newName);
}

// Reads a drawing into a temporary database and reports its model space as bits in flags. A
// drawing that isn't explodable, scales uniformly and is dynamic gives 2 + 8 + 16 = 26.
bool TsContentUtils::BlockPropertiesFromBlockPath(TsBlockInsertSourceData& data, const char16_t* path,
                                                  unsigned long& flags) {
    const TsString file(path);
    TsDbDatabase db(false, true);
    // Drawings of every name are DXF text here; the DXF reader is the second try all the same.
    if (db.readDwgFile(file, 4) != Tsro::eOk && db.dxfIn(file) != Tsro::eOk) return false;
    // Reset only after a successful read, so an unreadable file leaves the caller's flags as they
    // were.
    flags = 0;
    TsDbObjectPointer<TsDbBlockTableRecord> modelSpace(TsDbSymbolUtilities::blockModelSpaceId(&db), TsDb::kForRead);
    if (!modelSpace) return false;
    if (!modelSpace->explodable()) flags |= 2;
    if (modelSpace->blockScaling() == TsDb::kUniform) flags |= 8;
    modelSpace.close();
    if (isDynamicBlock(TsDbSymbolUtilities::blockModelSpaceId(&db))) flags |= 16;
    data.setSourceInsUnits(db.insunits());
    data.setSourceAnnotative(db.annotativeDwg());
    // Must come before the two tests below, which read the geographic state back from data. Its
    // result becomes the return value, so flags can be filled in even when false is returned.
    bool result = data.setGeoData(&db);
    if (data.sourceHasGeoData()) flags |= 32;
    if (data.isGeoCoordinateSystemMismatch()) flags |= 64;
    return result;
}

void TsContentUtils::ShowMismatchGeoCSTaskDialog() {
    MvHostTaskDialog dialog;
    // If the dialog resource can't be loaded, nothing is shown and the caller isn't told.
    if (!dialog.load(kMvHostTaskDialogSource, u"TsBlock.MismatchGeoCS")) return;
    // The callback acts on a hyperlink click alone, opening the help topic, and returns false for
    // all notifications.
    dialog.setCallback([](MvHostTaskDialog&, unsigned notification, std::uintptr_t, std::intptr_t) {
        if (notification == MvHostTaskDialog::kHyperlinkClicked) tsedHelp(TsString(), u"XATTACH_INSERT_GEODATA_ISSUE");
        return false;
    });
    dialog.show(nullptr);
}
