/*
 * Prepares a temporary drawing that holds one block reference, for dragging a block or a whole
 * drawing into the current document, and tracks the definitions a drop creates. The definition is
 * copied into a scratch database, a reference to it is placed in model space with scale, units and
 * attributes applied, and the result is saved to a temporary file whose path is kept. Separately,
 * a tracker attaches a shared reactor to the working drawing for its lifetime; the reactor
 * collects the ids of appended block records whose name matches, in a store kept per database.
 */
#include "tsblock/insert/drag_drop.h"

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/annotative.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/objectcontext.h"
#include "host/db/protocolext.h"
#include "host/db/scalelist.h"
#include "host/db/units.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/insert/insert_core.h"
#include "tsblock/module/block_service.h"

#include <filesystem>

namespace {

// The code the template's block table gives for an id without a database.
constexpr Tsro::ErrorStatus kNoDatabaseForId = static_cast<Tsro::ErrorStatus>(124);
// The template's file format: the host's current drawing format.
constexpr int kTemplateFileFormat = 33;

std::unique_ptr<TsDbDatabaseData<TsDragDropBlockIds>> gDropIds;
// Objects of one source file are destroyed in reverse order, so at exit the reactor leaves its
// databases before the holder above, which it writes to, is gone.
TsDbDatabaseReactor_DragDrop gDragDropReactor;

// The host's working database for a call.
class WorkingDatabase {
public:
    // Remembers the previous database and puts it back on destruction, so an early return cannot
    // leave the host working in the template.
    explicit WorkingDatabase(TsDbDatabase* db) : m_before(tsdbWorkingDatabase()) { tsdbSetWorkingDatabase(db); }
    ~WorkingDatabase() { tsdbSetWorkingDatabase(m_before); }
    WorkingDatabase(const WorkingDatabase&) = delete;
    WorkingDatabase& operator=(const WorkingDatabase&) = delete;

private:
    TsDbDatabase* m_before;
};

// Zero stands for units not specified. The named system variable then decides, and if that gives
// nothing usable the answer stays 0, which makes the caller skip the conversion.
int unitsOr(int units, const char16_t* fallback) {
    if (units != 0) return units;
    TsVarValue v;
    if (tsedGetVar(fallback, v) == TsRt::Normal && v.isInteger()) return static_cast<int>(v.integer);
    return 0;
}

TsString fileStem(const TsString& path) {
    TsString normal = path;
    // Backslashes are turned first because std::filesystem does not treat them as separators on
    // every platform. C:\parts\bolt.v2.dwg gives bolt.v2, since only the last extension is
    // removed.
    normal.replace(u'\\', u'/');
    return TsString(std::filesystem::path(normal.toUtf8()).stem().string());
}

}  // namespace

// ---- the template drawing ----

TsBlockDragDropData::TsBlockDragDropData(const TsString& sourcePath, const TsString& blockName)
    : m_sourcePath(sourcePath), m_blockName(blockName), m_sourceDb(sourcePath) {
    // Must come first: the comparison and the default path below need the document found here.
    syncToCurrentDocPtrs();
    m_wholeFile = blockName.isEmpty();
    const TsString current = m_curDoc ? m_curDoc->fileName() : TsString();
    // Judged from the path as it was passed in, before an empty one is replaced by the current
    // drawing's file name. The comparison ignores case.
    m_isCurrentDrawing = sourcePath.isEmpty() || sourcePath.equalsNoCase(current);
    if (m_sourcePath.isEmpty()) m_sourcePath = current;
}

TsBlockDragDropData::~TsBlockDragDropData() = default;

void TsBlockDragDropData::syncToCurrentDocPtrs() {
    TsApDocumentManager* docs = tsDocManagerPtr();
    // The active document is made the current one before it is read, so that the document and the
    // database kept here belong to the drawing the user sees.
    if (docs->mdiActiveDocument()) docs->setCurDocument(docs->mdiActiveDocument());
    m_curDoc = docs->curDocument();
    m_curDb = m_curDoc ? m_curDoc->database() : nullptr;
}

bool TsBlockDragDropData::isSourceValid() {
    // Only a missing file is told to the user; any other failure just makes the answer false.
    if (m_sourceDb.errorStatus() == Tsro::eFileNotFound) DoTaskDialog(u"TsBlock.FileNotFound", nullptr, 0, nullptr);
    return m_sourceDb.errorStatus() == Tsro::eOk;
}

// Makes a fresh scratch database and strips its scale list. An error leaves the database behind
// half prepared; generateTemplateFile frees it.
Tsro::ErrorStatus TsBlockDragDropData::prepareDestinationDatabase() {
    m_templateDb = std::make_unique<TsDbDatabase>(true, true);
    TsDbObjectId listId;
    Tsro::ErrorStatus es = tsdbGetScaleListDictionaryId(m_templateDb.get(), listId);
    if (es != Tsro::eOk) return es;
    TsDbObjectPointer<TsDbDictionary> list(listId, TsDb::kForWrite);
    if (!list) return list.openStatus();
    // Only the unit scale stays: the dropped reference brings no scales the target lacks.
    for (auto& [key, id] : list->entries()) {
        TsDbObjectPointer<TsDbScale> scale(id, TsDb::kForRead);
        if (scale && scale->isUnitScale()) continue;
        // Closed before the same object is opened for write below, as an object still open for
        // read cannot be opened that way.
        scale.close();
        if ((es = list->remove(key)) != Tsro::eOk) return es;
        TsDbObjectPointer<TsDbObject> gone(id, TsDb::kForWrite);
        if (gone) gone->erase();
    }
    return Tsro::eOk;
}

// Leads from an empty database to a saved file: prepare, copy the definition and place its
// reference, then save. The path member is emptied at the start and set only after a successful
// save, so a non-empty path always names a complete file from the latest call.
Tsro::ErrorStatus TsBlockDragDropData::generateTemplateFile() {
    // The template database lives for this call alone, whichever way it ends.
    struct Free {
        std::unique_ptr<TsDbDatabase>& db;
        ~Free() { db.reset(); }
    } free{m_templateDb};
    m_templatePath.clear();
    Tsro::ErrorStatus es = prepareDestinationDatabase();
    if (es != Tsro::eOk) return es;
    // The choice was fixed at construction, so it still holds after copyExternalDrawingTo has
    // filled in a missing block name.
    es = m_wholeFile ? copyExternalDrawingTo(true) : copyRecordTo(true);
    if (es == Tsro::eFileNotFound) {
        DoTaskDialog(u"TsBlock.FileNotFound", nullptr, 0, nullptr);
        return es;
    }
    // Self-reference and the missing file above are explained to the user here; the remaining
    // errors are left to the caller.
    if (es == Tsro::eSelfReference) {
        tsutPrintf(u"\n" + loadBlockResourceString(55) + u"\n", m_blockName);
        return es;
    }
    if (es != Tsro::eOk) return es;
    // A file of this process's own, in the private temporary folder: no other user can read it or
    // put another in its place. It is saved over without a back-up: the empty file is ours.
    TsString path = tsPalCreateTempFile(u"blockdrag", u".dwg");
    if (path.isEmpty()) return Tsro::eFileAccessErr;
    es = m_templateDb->saveAs(path, kTemplateFileFormat, false);
    if (es != Tsro::eOk) {
        // The temporary file exists from the moment its name was made, so a failed save has to
        // remove it.
        tsPalRemoveFile(path);
        return es;
    }
    m_templatePath = path;
    return Tsro::eOk;
}

// Copies a single named definition into the template and then places its reference. The definition
// comes from a database opened by path for this call, while the units are read from the member
// database, where the block must be found as well.
Tsro::ErrorStatus TsBlockDragDropData::copyRecordTo(bool keepExisting) {
    TsDbReuseableDatabasePtr source(m_sourcePath);
    if (!source) return source.errorStatus();
    TsDbObjectId blockId = findBlockIdByName(m_blockName, source.get(), true);
    if (blockId.isNull()) return Tsro::eInvalidInput;
    if (source.get() != m_templateDb.get()) {
        Tsro::ErrorStatus es =
            TsContentUtils::copyBlockRecordToDb(source.get(), m_templateDb.get(), blockId, keepExisting, TsString());
        if (es != Tsro::eOk) return es;
    }
    if (!m_sourceDb) return m_sourceDb.errorStatus();
    TsDbObjectId own = findBlockIdByName(m_blockName, m_sourceDb.get(), true);
    TsDbObjectPointer<TsDbBlockTableRecord> block(own, TsDb::kForRead);
    if (!block) return own.isNull() ? Tsro::eInvalidInput : block.openStatus();
    int units = block->blockInsertUnits();
    // A block without units of its own takes those of its drawing. If these are 0 too,
    // insertBlockReferenceIntoTemplate falls back on a system variable.
    if (units == 0) units = m_sourceDb->insunits();
    block.close();
    return insertBlockReferenceIntoTemplate(m_blockName, m_templateDb.get(), units, m_curDb ? m_curDb->insunits() : 0,
                                            m_hasVariableAttributes, m_scale, m_rotation);
}

// Inserts the entire source drawing as one block definition and carries over its annotative
// setting, which the insertion is not relied on to do.
Tsro::ErrorStatus TsBlockDragDropData::insertDrawingIntoTemplate(const TsString& name) {
    if (!m_sourceDb) return m_sourceDb.errorStatus();
    TsDbObjectId blockId;
    Tsro::ErrorStatus es = m_templateDb->insert(blockId, name, m_sourceDb.get(), true);
    if (es != Tsro::eOk) return es;
    TsDbObjectPointer<TsDbBlockTableRecord> block(blockId, TsDb::kForWrite);
    if (!block) return block.openStatus();
    auto* pe = TsDbAnnotativeObjectPE::cast(tsdbQueryX(block.get(), TsDbAnnotativeObjectPE::desc()));
    // Without the extension the annotative setting cannot be changed; the inserted definition is
    // used as it is.
    if (!pe) return Tsro::eOk;
    const bool before = pe->annotative(block.get());
    pe->setAnnotative(block.get(), m_sourceDb->annotativeDwg());
    // The state is read back instead of assumed, and the scales of references are touched only if
    // it really changed. For example, false before and true after adds scales; true on both sides
    // does nothing.
    const bool after = pe->annotative(block.get());
    if (before && !after) {
        block.close();
        tsdbRemoveAnnoScalesFromBlkRefs(blockId);
    } else if (!before && after) {
        block->downgradeOpen();
        tsdbAddAnnoScalestoBlkRefs(blockId, true);
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus TsBlockDragDropData::copyExternalDrawingTo(bool) {
    // The name is stored in the member, so a later call reuses it; a snapshot has its own name by
    // then and does not take the file's.
    if (m_blockName.isEmpty()) m_blockName = fileStem(m_sourcePath);
    Tsro::ErrorStatus es = insertDrawingIntoTemplate(m_blockName);
    if (es != Tsro::eOk) return es;
    // Takes the answer about variable attributes and drops it, so for a whole drawing the member
    // keeps its value.
    bool scratch = false;
    return insertBlockReferenceIntoTemplate(m_blockName, m_templateDb.get(), m_sourceDb->insunits(),
                                            m_curDb ? m_curDb->insunits() : 0, scratch, m_scale, m_rotation);
}

TsBlockSnapshotDragDropData::TsBlockSnapshotDragDropData(const TsString& sourcePath, const TsString& blockName)
    : TsBlockDragDropData(sourcePath, TsString()) {
    setBlockName(blockName);
}

// Places a reference to an existing definition at the origin of the template's model space. The
// order matters: the reference is sized first, then joins the drawing, and only then receives
// annotation scales and attributes. The flag for variable attributes is reset at once, so it is
// false after any early failure.
Tsro::ErrorStatus insertBlockReferenceIntoTemplate(const TsString& blockName, TsDbDatabase* templateDb,
                                                   int sourceUnits, int targetUnits, bool& variableAttributes,
                                                   const double scale[3], double rotation) {
    variableAttributes = false;
    if (!templateDb) return Tsro::eNullDatabase;
    TsDbObjectId blockId;
    {
        TsDbObjectPointer<TsDbBlockTable> table(templateDb->blockTableId(), TsDb::kForRead);
        if (!table) return table.openStatus();
        if (Tsro::ErrorStatus es = table->getAt(blockName, blockId); es != Tsro::eOk) return es;
    }
    if (!blockId.database()) return kNoDatabaseForId;
    TsDbAnnotationScale unit;
    // The unit scale becomes the current one, so that it is the scale addCurrentAnnotationScale
    // finds for an annotative reference further down.
    if (tsdbGetUnitScaleContext(templateDb, unit) == Tsro::eOk)
        tsdbContextCollection(templateDb, kTsDbAnnotationScalesCollection)->setCurrentContext(unit);
    auto ref = std::make_unique<TsDbBlockReference>(TsGePoint3d(), blockId);
    TsDbObjectPointer<TsDbBlockTableRecord> block(blockId, TsDb::kForRead);
    if (!block) return block.openStatus();
    const bool annotative = block->isAnnotative();
    sourceUnits = unitsOr(sourceUnits, u"INSUNITSDEFSOURCE");
    targetUnits = unitsOr(targetUnits, u"INSUNITSDEFTARGET");
    double factor = 1;
    // The factor multiplies the requested scale on each axis: from inches to millimetres it is
    // 25.4, so a requested scale of 2 becomes 50.8. An annotative block is not converted.
    if (!annotative && sourceUnits != 0 && targetUnits != 0 &&
        tsedGetUnitsConversion(static_cast<TsDb::UnitsValue>(sourceUnits), static_cast<TsDb::UnitsValue>(targetUnits),
                               factor)) {
        ref->setScaleFactors(TsGeScale3d(scale[0] * factor, scale[1] * factor, scale[2] * factor));
        ref->setRotation(rotation);
    }
    TsDbObjectId refId;
    {
        TsDbObjectPointer<TsDbBlockTableRecord> modelSpace(templateDb->modelSpaceId(), TsDb::kForWrite);
        Tsro::ErrorStatus es = modelSpace ? modelSpace->appendTsDbEntity(refId, ref.get()) : modelSpace.openStatus();
        if (es != Tsro::eOk) return es;
    }
    // Once appended, the reference belongs to the database, so the smart pointer gives it up.
    // Before that, a failed append returns with the pointer still owning and deleting it.
    TsDbBlockReference* placed = ref.release();
    // The template is the working database from here to the end of the function, while scales and
    // attributes are added.
    WorkingDatabase working(templateDb);
    // The host gives annotation scales to references in a drawing: the reference joins first.
    if (annotative) {
        placed->close();
        addCurrentAnnotationScale(templateDb, refId);
        TsDbObject* reopened = nullptr;
        // Opens the reference for write again after the close above, so that attributes can be
        // added through placed and the final close has an open object to match.
        if (Tsro::ErrorStatus es = tsdbOpenObject(reopened, refId, TsDb::kForWrite); es != Tsro::eOk) return es;
    }
    Tsro::ErrorStatus es = Tsro::eOk;
    if (block->hasAttributeDefinitions()) es = appendBlockAttributes(placed, block.get(), variableAttributes);
    Tsro::ErrorStatus closed = placed->close();
    // The reference is closed even if adding attributes failed, and that earlier error takes
    // precedence over the result of closing.
    return es != Tsro::eOk ? es : closed;
}

// ---- tracking a drop ----

TsDbDatabaseReactor_DragDrop::~TsDbDatabaseReactor_DragDrop() { leaveAll(); }

// Collects ids during a drop. Other kinds of objects, records without an id and blocks of a
// different name are passed over; the name comparison ignores case.
void TsDbDatabaseReactor_DragDrop::objectAppended(const TsDbDatabase* db, const TsDbObject* obj) {
    auto* block = TsDbBlockTableRecord::cast(obj);
    if (!block || !db || block->objectId().isNull()) return;
    // The record is open for write while it is appended: its name is read from it.
    if (!block->getName().equalsNoCase(m_blockName)) return;
    dragDropBlockIdsData().getData(const_cast<TsDbDatabase*>(db)).insert(block->objectId());
}

void TsDbDatabaseReactor_DragDrop::goingAway(const TsDbDatabase* db) {
    // The entry is forgotten whatever its count, without removing the reactor, so that a later
    // leave finds nothing and does not touch the dead database.
    m_joined.erase(const_cast<TsDbDatabase*>(db));
}

void TsDbDatabaseReactor_DragDrop::join(TsDbDatabase* db) {
    if (!db) return;
    // Joins are counted, so nested drops in one drawing register the reactor once. Two joins need
    // two leaves: the first only lowers the count from 2 to 1, the second detaches.
    if (m_joined[db]++ == 0) db->addReactor(this);
}

void TsDbDatabaseReactor_DragDrop::leave(TsDbDatabase* db) {
    auto it = m_joined.find(db);
    if (it == m_joined.end()) return;
    if (--it->second > 0) return;
    // Erased before the reactor is removed; db is the caller's own pointer and stays usable after
    // the entry is gone.
    m_joined.erase(it);
    db->removeReactor(this);
}

void TsDbDatabaseReactor_DragDrop::leaveAll() {
    for (auto& [db, count] : m_joined) db->removeReactor(this);
    m_joined.clear();
}

TsDbDatabaseReactor_DragDrop& dragDropReactor() { return gDragDropReactor; }

TsDragDropBlockIdsTracker::TsDragDropBlockIdsTracker(const TsString& blockName) {
    // The drawing joined is the one left, whatever drawing is working when the drop ends; one that
    // went meanwhile took the reactor with it.
    TsDbDatabase* joined = tsdbWorkingDatabase();
    // The exit keeps a serial number rather than a pointer, because the drawing may be closed
    // during the drop. Zero stands for no working drawing, for which neither joining nor leaving
    // does anything.
    const std::uint32_t serial = joined ? joined->serial() : 0;
    m_enter = [joined] { dragDropReactor().join(joined); };
    m_exit = [serial] {
        if (TsDbDatabase* db = serial ? TsDbDatabase::fromSerial(serial) : nullptr) dragDropReactor().leave(db);
    };
    m_enter();
    dragDropReactor().setTrackedName(blockName);
}

TsDragDropBlockIdsTracker::~TsDragDropBlockIdsTracker() {
    // Only the tracking ends here. The collected ids stay readable until their database is
    // destroyed or the whole store is dropped.
    if (m_exit) m_exit();
}

// Makes the store on first use, also after it was destroyed, so an unload has to call
// dragDropBlockIdsDataExists if it merely wants to check.
TsDbDatabaseData<TsDragDropBlockIds>& dragDropBlockIdsData() { return tsDbDatabaseDataOf(gDropIds); }
bool dragDropBlockIdsDataExists() { return gDropIds != nullptr; }
void destroyDragDropBlockIdsData() { gDropIds.reset(); }
