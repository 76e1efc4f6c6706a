/*
 * Brings block definitions into a drawing, places references of them and gets the references
 * already there redrawn, along with the prompts, selection sets and dialogs this needs.
 * insertBlock works from given values: it loads the definition through LoadBlockDefFromFile when a
 * path is given, makes and posts the reference, then adds its attributes or explodes it.
 * DragInsertBlock presets the host's drag insertion and runs that instead. Replacing objects by a
 * written file builds on insertBlock and queueBlkRefsForRegen. Changed system variables and
 * unlocked layers are held by small scope objects, so the order in which locals are declared
 * decides the order in which they are undone.
 */
#include "tsblock/insert/insert_core.h"

#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/objectcontext.h"
#include "host/db/protocolext.h"
#include "host/db/symtab.h"
#include "host/db/text.h"
#include "host/ed/cmds.h"
#include "host/ed/draginsert.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/ed/waitcursor.h"
#include "host/ed/wcmatch.h"
#include "host/rx/sysvar.h"
#include "host/ui/filedialog.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/module/block_service.h"

#include <cstring>
#include <memory>
#include <optional>

namespace {

TsString textOf(const char16_t* text) { return text ? TsString(text) : TsString(); }

// The fallback serves twice: when there is no variables dictionary at all, and as the default
// handed to the lookup.
short shortVar(const char16_t* name, short fallback) {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    return dict ? dict->getInt16(name, fallback) : fallback;
}

// A system variable set for a while and given its value back on every way out.
class VarRestore {
public:
    explicit VarRestore(const char16_t* name) : m_name(name) { m_saved = tsedGetVar(m_name, m_value) == TsRt::Normal; }
    ~VarRestore() {
        if (m_saved && m_changed) tsedSetVar(m_name, m_value);
    }
    VarRestore(const VarRestore&) = delete;
    VarRestore& operator=(const VarRestore&) = delete;
    // Does nothing when the old value could not be read, so a variable that could not be given
    // back is not changed in the first place.
    void set(const TsVarValue& v) {
        if (m_saved && tsedSetVar(m_name, v) == TsRt::Normal) m_changed = true;
    }

private:
    TsString m_name;
    TsVarValue m_value;
    bool m_saved = false;
    bool m_changed = false;
};

// A layer unlocked for a while and locked again on every way out.
class LayerUnlock {
public:
    LayerUnlock() = default;
    ~LayerUnlock() { relock(); }
    LayerUnlock(const LayerUnlock&) = delete;
    LayerUnlock& operator=(const LayerUnlock&) = delete;
    // Remembers the layer only if this call really changed it; a layer that was already unlocked
    // is therefore not locked later. There is room for one layer, so call relock before unlocking
    // another with the same object.
    void unlock(TsDbObjectId layer) {
        bool changed = false;
        if (setLayerLocked(layer, false, changed) == Tsro::eOk && changed) m_layer = layer;
    }
    void relock() {
        bool changed = false;
        if (!m_layer.isNull()) setLayerLocked(m_layer, true, changed);
        // Clearing the id makes a second call harmless, which lets a caller relock early and leave
        // the destructor nothing to do.
        m_layer = TsDbObjectId();
    }

private:
    TsDbObjectId m_layer;
};

// A layer that cannot be opened counts as not locked.
bool layerLocked(TsDbObjectId layer) {
    TsDbObjectPointer<TsDbLayerTableRecord> l(layer, TsDb::kForRead);
    return l && l->isLocked();
}

// A null id covers a null database and a table that does not open as well as an unknown name, so
// callers need only test isNull.
TsDbObjectId blockIdIn(TsDbDatabase* db, const TsString& name) {
    TsDbObjectPointer<TsDbBlockTable> table(db ? db->blockTableId() : TsDbObjectId(), TsDb::kForRead);
    TsDbObjectId id;
    if (table) table->getAt(name, id);
    return id;
}

void addFileToRecentList(const TsString& path) {
    // The function in the seam is optional; while it is unset, nothing is recorded.
    const TsContentUtils::RecentListSeam& recent = TsContentUtils::recentListSeam();
    if (recent.addWblockFilePathToRecentList) recent.addWblockFilePathToRecentList(path, TsDbObjectId());
}

// The drawing's summary text, annotative flag and units onto the block read from it.
Tsro::ErrorStatus takeDrawingProperties(TsDbDatabase* source, TsDbDatabase* db, const TsString& blockName) {
    TsString comments;
    getDrawingSummaryText(source, comments);
    const int units = source->insunits();
    // With no summary text and units below 1 the block record is left as it is, and that counts as
    // success.
    if (comments.isEmpty() && units < 1) return Tsro::eOk;
    return setBlockRecordInsertProperties(db, blockName, units, comments, source->annotativeDwg());
}

}  // namespace

// The reference must already be in the drawing. insertBlock ignores the result, so a reference
// that cannot take the scale is still kept.
Tsro::ErrorStatus addCurrentAnnotationScale(TsDbDatabase* db, TsDbObjectId refId) {
    TsDbObjectContextCollection* scales = tsdbContextCollection(db, kTsDbAnnotationScalesCollection);
    TsDbObjectPointer<TsDbBlockReference> open(refId, TsDb::kForWrite, false, true);
    if (!open) return open.openStatus();
    auto* contexts = TsDbObjectContextInterface::cast(tsdbQueryX(open.get(), TsDbObjectContextInterface::desc()));
    if (!scales || !contexts) return Tsro::eNotApplicable;
    return contexts->addContext(open.get(), scales->currentContext(db));
}

// Walks the definitions of the block and gives the reference one attribute for each that is not
// constant. The flag is only ever raised here, so the caller must start it at false. With one
// constant, one preset and one ordinary definition, two attributes are appended and the ordinary
// one sets the flag.
Tsro::ErrorStatus appendBlockAttributes(TsDbBlockReference* ref, const TsDbBlockTableRecord* btr, bool& variable) {
    const TsGeMatrix3d xform = ref->blockTransform();
    int appended = 0;
    for (TsDbObjectId e : btr->entityIds()) {
        auto* def = TsDbAttributeDefinition::cast(e.object());
        if (!def || def->isErased()) continue;
        if (!variable && !def->isConstant() && !def->isPreset()) variable = true;
        if (def->isConstant()) continue;
        auto attribute = std::make_unique<TsDbAttribute>();
        attribute->setAttributeFromBlock(def, xform);
        TsDbObjectId attributeId;
        // Until the append succeeds the unique_ptr owns the attribute and frees it on the early
        // return; afterwards the reference owns it, hence the release and the close below.
        if (Tsro::ErrorStatus es = ref->appendAttribute(attributeId, attribute.get()); es != Tsro::eOk) return es;
        TsDbAttribute* added = attribute.release();
        TsDbTypedValues data = def->xData();
        if (!data.empty()) added->setXData(data);
        added->close();
        ++appended;
    }
    // The sequence end is opened only if something was appended; it then takes its properties from
    // the reference.
    if (appended > 0) {
        TsDbSequenceEnd* seqEnd = nullptr;
        if (ref->openSequenceEnd(seqEnd, TsDb::kForWrite) == Tsro::eOk) {
            seqEnd->setPropertiesFrom(ref);
            seqEnd->close();
        }
    }
    return Tsro::eOk;
}

// Reads the file into a side database, inserts that whole drawing into db as a block of the given
// name, then copies the drawing's properties onto the new record. Returns 0 on success, otherwise
// a code that insertBlock passes on. Both names are trimmed and neither may end up empty.
unsigned LoadBlockDefFromFile(TsDbDatabase* db, const char16_t* blockNameIn, const char16_t* filePathIn) {
    TsEdWaitCursor wait;
    TsString blockName, filePath;
    if (!TrimStr(blockNameIn ? blockNameIn : u"", blockName) || !TrimStr(filePathIn ? filePathIn : u"", filePath) || !db)
        return TsInsertCoreError::kNoNameOrLoadFailed;
    Tsro::ErrorStatus lock = tsDocManagerPtr()->lockDocument(nullptr, TsAp::kWrite);
    // eNotApplicable lets the work go on without a lock; the guard below then has nothing to
    // release.
    if (lock != Tsro::eOk && lock != Tsro::eNotApplicable) return TsInsertCoreError::kLockRefused;
    // The lock this call took ends on every way out, and so does the side database.
    struct Unlock {
        bool mine;
        ~Unlock() {
            if (mine) tsDocManagerPtr()->unlockDocument(nullptr);
        }
    } unlock{lock == Tsro::eOk};
    // Declared after the lock guard, so the side database is destroyed first, while the document
    // is still locked.
    auto side = std::make_unique<TsDbDatabase>(false, true);
    if (side->readDwgFile(filePath) != Tsro::eOk) return TsInsertCoreError::kUnreadable;
    // A file that was read but has no model space has nothing to insert and is turned down before
    // db is touched.
    if (blockIdIn(side.get(), TsDbBlockTableRecord::kModelSpace).isNull()) return TsInsertCoreError::kNoNameOrLoadFailed;
    TsDbObjectId blockId;
    if (db->insert(blockId, blockName, side.get(), false) != Tsro::eOk) return TsInsertCoreError::kNoNameOrLoadFailed;
    if (takeDrawingProperties(side.get(), db, blockName) != Tsro::eOk) return TsInsertCoreError::kNoNameOrLoadFailed;
    return 0;
}

// Runs in a fixed order: load the definition if a path is given, make the reference, post it, add
// the annotation scale, add attributes, then either finish or explode. Success is told by the id:
// each failure hands back a null one. The variable code holds what a failure at the current stage
// reports, so it is set before the steps it speaks for.
TsDbObjectId* insertBlock(TsDbObjectId* result, TsDbDatabase* db, const char16_t* blockNameIn,
                          const char16_t* filePathIn, double x, double y, double z, double scaleX, double scaleY,
                          double scaleZ, double rotation, bool explode, bool& attributesNeedInput, unsigned& errorCode,
                          bool worldCoordinates) {
    attributesNeedInput = false;
    errorCode = 0;
    TsDbObjectId made;
    // The single way out. It keeps the id and the error code in step and accepts a null result
    // pointer, which it then returns as it came.
    auto finish = [&](bool ok, unsigned code) {
        if (!ok) {
            made = TsDbObjectId();
            errorCode = code;
        }
        if (result) *result = made;
        return result;
    };
    // An exploded reference is never followed by attribute input, whatever ATTREQ says.
    const bool attreq = !explode && shortVar(u"ATTREQ", 1) != 0;
    TsString blockName, filePath;
    TrimStr(filePathIn ? filePathIn : u"", filePath);
    if (!TrimStr(blockNameIn ? blockNameIn : u"", blockName)) return finish(false, TsInsertCoreError::kNoNameOrLoadFailed);
    unsigned code = 0;
    if (!filePath.isEmpty()) {
        code = LoadBlockDefFromFile(db, blockName.c_str(), filePath.c_str());
        if (code != 0) return finish(false, code);
    }
    bool hasAttributeDefinitions = false, annotative = false;
    TsDbBlockReference* ref = nullptr;
    {
        TsEdWaitCursor wait;
        ref = MakeBlockRef(db, blockName, x, y, z, scaleX, scaleY, scaleZ, rotation, !worldCoordinates,
                           hasAttributeDefinitions, annotative);
    }
    if (!ref) return finish(false, code);
    if (postToCurrentDocument(db, ref, made) != Tsro::eOk) return finish(false, code);
    // The drawing's current annotation scale joins the reference, once it is in the drawing.
    if (annotative) addCurrentAnnotationScale(db, made);
    // Declared ahead of the object pointers opened below, so these are closed before the layer is
    // locked again.
    LayerUnlock layer;
    TsDbObjectId blockId;
    {
        TsDbObjectPointer<TsDbBlockReference> open(made, TsDb::kForRead);
        if (!open) return finish(false, code);
        blockId = open->blockTableRecord();
        // Writing attributes and exploding both change the reference again, which a locked layer
        // would refuse. The id is read in this inner scope so that the read open has ended before
        // the opens for write.
        if ((hasAttributeDefinitions || explode) && layerLocked(open->layerId())) layer.unlock(open->layerId());
    }
    bool needInput = false;
    if (hasAttributeDefinitions) {
        code = TsInsertCoreError::kAttributes;
        TsDbObjectPointer<TsDbBlockReference> open(made, TsDb::kForWrite);
        TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId, TsDb::kForRead);
        if (!open || !btr) return finish(false, code);
        if (appendBlockAttributes(open.get(), btr.get(), needInput) != Tsro::eOk) return finish(false, code);
    }
    if (!explode) {
        tsedSetVar(u"INSNAME", TsVarValue::ofString(blockName));
        // Input is asked for only if the block has attribute definitions, ATTREQ is on and at
        // least one definition is neither constant nor preset. A block with preset attributes
        // alone asks nothing.
        attributesNeedInput = hasAttributeDefinitions && attreq && needInput;
        return finish(true, 0);
    }
    code = TsInsertCoreError::kExplode;
    bool exploded = false;
    {
        TsDbObjectPointer<TsDbBlockReference> open(made, TsDb::kForWrite);
        // The reference is opened first; if that fails, an error status stands in for the lock
        // result, so both the explode and the unlock are skipped.
        Tsro::ErrorStatus lock = open ? tsDocManagerPtr()->lockDocument(nullptr, TsAp::kWrite) : Tsro::eInvalidInput;
        if (lock == Tsro::eOk || lock == Tsro::eNotApplicable) {
            exploded = open->explodeToOwnerSpace() == Tsro::eOk;
            if (lock == Tsro::eOk) tsDocManagerPtr()->unlockDocument(nullptr);
        }
        // The reference goes only once its parts are in the owner space; a failed explode leaves
        // it in place.
        if (exploded) exploded = open->erase() == Tsro::eOk;
    }
    if (exploded) {
        // The star marks an exploded insert: block DOOR gives *DOOR, and a load from door.dwg
        // gives *door.dwg. The value is read back, and if it was not stored whole the variable is
        // cleared rather than left with a different name.
        const TsString insname = u"*" + (filePath.isEmpty() ? blockName : filePath);
        TsVarValue back;
        if (tsedSetVar(u"INSNAME", TsVarValue::ofString(insname)) != TsRt::Normal ||
            tsedGetVar(u"INSNAME", back) != TsRt::Normal || back.text != insname)
            tsedSetVar(u"INSNAME", TsVarValue::ofString(TsString()));
        TsDbDatabase* working = tsdbWorkingDatabase();
        // Only a definition that came from a file is a candidate for removal; one that was already
        // in the drawing by name stays. It is erased only if its id is still in the array after
        // purge.
        TsDbObjectId definition = filePath.isEmpty() ? TsDbObjectId() : blockIdIn(working, blockName);
        if (!definition.isNull()) {
            TsDbObjectIdArray ids{definition};
            if (working->purge(ids) == Tsro::eOk && !ids.empty()) {
                TsDbObjectPointer<TsDbBlockTableRecord> btr(definition, TsDb::kForWrite);
                if (btr) btr->erase();
            }
        }
    }
    // Only exploded inserts get this far, and the path is listed even if the explode failed.
    if (!filePath.isEmpty()) addFileToRecentList(filePath);
    return finish(exploded, code);
}

// Builds the text the host's drag insertion expects, presets it together with the known values and
// runs it. The two outcomes are told differently: for an exploded or starred insert the function
// returns true and result is 1 or 0, otherwise the return value itself says whether the block was
// placed and result stays 0.
bool DragInsertBlock(const char16_t* blockNameIn, const char16_t* filePathIn, bool pointOnScreen, double x, double y,
                     double z, bool scaleOnScreen, double scaleX, double scaleY, double scaleZ, bool rotationOnScreen,
                     double rotation, bool wholeFileStar, bool repeat, bool explode, bool uniform,
                     bool commandLineInsert, bool autoPlacement, bool&, unsigned& result) {
    result = 0;
    tsutPrint(u"\n");
    VarRestore expert(u"EXPERT");
    expert.set(TsVarValue::ofShort(2));
    const TsString blockName = textOf(blockNameIn), filePath = textOf(filePathIn);
    // For block Door and file d.dwg this gives Door=d.dwg, or *d.dwg with the star; without a file
    // it gives Door or *Door.
    TsString spec = wholeFileStar ? u"*" : u"";
    if (filePath.isEmpty()) spec += blockName;
    else if (wholeFileStar) spec += filePath;
    else spec += blockName + u"=" + filePath;
    int flags = tsedDragInsertFlags(pointOnScreen, scaleOnScreen, rotationOnScreen, uniform, commandLineInsert, repeat,
                                    explode, autoPlacement);
    // The block editor flag is used only when no other flag is set.
    if (flags == 0 && shortVar(u"BLOCKEDITOR", 0) != 0) flags = TsEdDragFlag::BlockEditor;
    VarRestore lastPoint(u"LASTPOINT");
    // With the point picked on screen LASTPOINT is not touched, so there is nothing to give back.
    if (!pointOnScreen) lastPoint.set(TsVarValue::ofPoint(x, y, z));
    tsedDrgpreset(spec, 0, TsGePoint3d(x, y, z), scaleX, scaleY, scaleZ, rotation, flags);
    // The layer current now is the one unlocked, and the one locked again afterwards.
    LayerUnlock layer;
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (db && layerLocked(db->clayer())) layer.unlock(db->clayer());
    const bool placed = drginsrt() >= 0;
    // The host has made the definition, so the file is read once more just for its summary text,
    // units and annotative flag. A failure here does not undo the placement.
    if (placed && !filePath.isEmpty() && !explode && !wholeFileStar) {
        TsDbDatabase source(false, true);
        if (db && source.readDwgFile(filePath) == Tsro::eOk) takeDrawingProperties(&source, db, blockName);
    }
    if ((explode || wholeFileStar) && !filePath.isEmpty()) addFileToRecentList(filePath);
    layer.relock();
    if (explode || wholeFileStar) {
        result = placed ? 1 : 0;
        return true;
    }
    return placed;
}

TsString blockNameOfWrittenFile(const TsString& path) {
    // The last component ('/' or '\'), without its extension.
    size_t sep = path.findLastOf(u"/\\");
    TsString title = sep == TsString::npos ? path : path.mid(sep + 1);
    size_t dot = title.rfind(u'.');
    // A leading dot is not taken for an extension: .dwg stays .dwg, while plan.v2.dwg becomes
    // plan.v2.
    if (dot != TsString::npos && dot != 0) title = title.left(dot);
    return title;
}

// Inserts the written file at the point, at scale 1 and rotation 0, and can lift the new reference
// above a given object in draw order.
void replaceObjectsWithBlockReference(const char16_t* pathIn, double x, double y, double z, TsDbDatabase* db,
                                      const TsDbObjectId* drawOrderOf) {
    const TsString path = textOf(pathIn);
    const TsString name = blockNameOfWrittenFile(path);
    // Looked up before the insert, because loading the file may redefine this block. Its present
    // references are queued first and its representations refreshed at the end; a null id means
    // the name is new and both steps are skipped.
    TsDbObjectId existing = blockIdIn(tsdbWorkingDatabase(), name);
    if (!existing.isNull()) {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(existing, TsDb::kForRead);
        if (btr) queueBlkRefsForRegen(btr.get(), nullptr);
    }
    TsDbObjectId refId;
    bool needInput = false;
    unsigned code = 0;
    insertBlock(&refId, db, name.c_str(), path.c_str(), x, y, z, 1, 1, 1, 0, false, needInput, code, false);
    if (!refId.isNull() && drawOrderOf && !drawOrderOf->isNull()) {
        TsDbObjectPointer<TsDbEntity> ref(refId, TsDb::kForRead);
        TsDbObjectPointer<TsDbBlockTableRecord> owner(ref ? ref->ownerId() : TsDbObjectId(), TsDb::kForWrite);
        // The reference was opened only to find its owner and is closed before the draw order is
        // changed.
        ref.close();
        TsDbSortentsTable* table = nullptr;
        if (owner && owner->getSortentsTable(table, TsDb::kForWrite, true) == Tsro::eOk) {
            table->moveAbove({refId}, *drawOrderOf);
            table->close();
        }
    }
    if (!existing.isNull())
        if (auto* reps = TsDbBlockRepresentation::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbBlockRepresentation::desc())))
            reps->refreshAllRepresentations(existing);
    if (needInput) useAttributeEditDialogOnLastEntity(true);
}

// Opens each reference for write and closes it again, unlocking its layer for the moment if need
// be. The first reference that still cannot be opened ends the walk with its status, and those not
// yet reached are not queued.
Tsro::ErrorStatus queueBlkRefsForRegen(TsDbBlockTableRecord* block, TsDbObjectIdArray* tableIds) {
    if (!block) return Tsro::eInvalidInput;
    if (block->isLayout()) return Tsro::eNotApplicable;
    (void)tableIds;  // this host has no table entities to hand back
    TsDbObjectIdArray refs;
    Tsro::ErrorStatus es = block->getBlockReferenceIds(refs);
    if (es != Tsro::eOk) return es;
    bool announced = false;
    for (auto it = refs.rbegin(); it != refs.rend(); ++it) {
        // A layer unlocked for one reference is locked again whichever way the step ends.
        LayerUnlock layer;
        TsDbObjectPointer<TsDbEntity> ref(*it, TsDb::kForWrite);
        if (!ref && ref.openStatus() == Tsro::eOnLockedLayer) {
            TsDbObjectId layerId;
            {
                // The layer id has to come from an open for read, since the open for write was
                // refused; the inner scope ends that read before the second try.
                TsDbObjectPointer<TsDbEntity> read(*it, TsDb::kForRead);
                if (read) layerId = read->layerId();
            }
            layer.unlock(layerId);
            ref.open(*it, TsDb::kForWrite);
        }
        if (!ref) return ref.openStatus();
        // The message is printed once, and not at all when there is no reference to redraw.
        if (!announced) {
            tsutPrint(loadBlockResourceString(100));
            announced = true;
        }
        ref.close();  // closing it after an open for write is what marks its graphics for redrawing
    }
    return Tsro::eOk;
}

void regenAfterBlockInsert(const TsString& blockName) {
    TsString name;
    if (!TrimStr(blockName.c_str(), name)) return;
    TsDbObjectPointer<TsDbBlockTableRecord> btr(blockIdIn(tsdbWorkingDatabase(), name), TsDb::kForRead);
    if (btr) queueBlkRefsForRegen(btr.get(), nullptr);
}

// Erases through the ERASE command on a temporary selection set. An id that cannot be added stops
// the call before the command runs, so nothing is erased in part.
Tsro::ErrorStatus eraseObjectIds(const TsDbObjectIdArray& ids) {
    if (ids.empty()) return Tsro::eInvalidInput;
    TsDsName set;
    if (tsedSSAdd(nullptr, nullptr, set) != TsRt::Normal) return Tsro::eInvalidInput;
    struct FreeSet {
        TsDsName s;
        ~FreeSet() { tsedSSFree(s); }
    } freeSet{set};
    for (TsDbObjectId id : ids) {
        TsDsName entity;
        if (tsdbGetTsDsName(entity, id) != Tsro::eOk || tsedSSAdd(&entity, &set, set) != TsRt::Normal)
            return Tsro::eInvalidInput;
    }
    int length = 0;
    if (tsedSSLength(set, length) != TsRt::Normal || length == 0) return Tsro::eInvalidInput;
    // Declared after the set guard and before the chain: the chain is released first, then CMDECHO
    // is given back, and the set it was run on is freed last.
    VarRestore echo(u"CMDECHO");
    echo.set(TsVarValue::ofShort(0));
    std::unique_ptr<TsResbuf, int (*)(TsResbuf*)> chain(tsedNewCmdRb(TsRtType::Str), &tsutRelRb);
    chain->rstring = u"_.ERASE";
    chain->rbnext = tsedNewCmdRb(TsRtType::PickSet);
    chain->rbnext->rlname = set;
    chain->rbnext->rbnext = tsedNewCmdRb(TsRtType::Str);
    return tsedCmdS(chain.get()) == TsRt::Normal ? Tsro::eOk : Tsro::eInvalidInput;
}

// Answers with a typed name, or hands over to the listing for ? and to picking for =. The listing
// returns * as the name, so callers must be ready for that. The current selection is cleared only
// on success.
Tsro::ErrorStatus getBlockName(const TsString& prompt, TsString& name) {
    std::optional<TsDsName> implied;
    TsDsName picked;
    if (tsedSSGetFirst(picked) == TsRt::Normal) {
        int length = 0;
        tsedSSLength(picked, length);
        // Stops at the first block reference in the current selection. Its entity name is copied
        // out, as the set itself is freed before the prompt.
        for (int i = 0; i < length && !implied; ++i) {
            TsDsName entity;
            TsDbObjectId id;
            if (tsedSSName(picked, i, entity) == TsRt::Normal && tsdbGetObjectId(id, entity) == Tsro::eOk &&
                TsDbBlockReference::cast(id.object()))
                implied = entity;
        }
        tsedSSFree(picked);
    }
    TsString answer;
    int rc = tsedGetString(1, prompt, answer);
    if (rc == TsRt::Cancel) return Tsro::eUserCancelled;
    if (rc != TsRt::Normal) return Tsro::eInvalidInput;
    answer = answer.left(511).trimmed();
    // An answer of blanks alone is treated like a cancel.
    if (answer.isEmpty()) return Tsro::eUserCancelled;
    Tsro::ErrorStatus es = Tsro::eOk;
    if (answer == u"?" || answer == u"_?") {
        es = listBlockNames(name);
    } else if (answer == u"=" || answer == u"_=") {
        TsDsName set, entity = implied.value_or(TsDsName());
        es = selectBlockReferenceName(implied.has_value(), set, entity, name);
    } else {
        name = answer;
    }
    if (es != Tsro::eOk) return es;
    tsedSSSetFirst(nullptr);
    return Tsro::eOk;
}

// Prints the matching names of ordinary blocks; layouts, anonymous blocks and anything belonging
// to an external reference are passed over. An empty pattern matches all of these. Finding none is
// still a success, with a message in place of the list.
Tsro::ErrorStatus listBlockNames(TsString& name) {
    TsString pattern;
    if (tsedGetString(1, loadBlockResourceString(1562), pattern) != TsRt::Normal) return Tsro::eUserCancelled;
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return static_cast<Tsro::ErrorStatus>(124);
    pattern = pattern.trimmed();
    if (pattern.isEmpty()) pattern = u"*";
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    int listed = 0;
    if (table)
        for (auto it = table->newIterator(); !it->done(); it->step()) {
            TsDbObjectId id;
            it->getRecordId(id);
            auto* btr = TsDbBlockTableRecord::cast(id.object());
            if (!btr || btr->isLayout() || btr->isAnonymous() || btr->isFromExternalReference() ||
                btr->isFromOverlayReference() || btr->isDependent())
                continue;
            if (!tsutWcMatch(btr->getName(), pattern)) continue;
            tsutPrintf(u"\n%s", btr->getName());
            ++listed;
        }
    if (listed == 0) tsutPrint(loadBlockResourceString(1563));
    tsutPrint(u"\n");
    name = u"*";
    return Tsro::eOk;
}

// The test is whether an entity opens for write; one that does not is taken out. Of 5 objects with
// 2 refused, 3 stay and the dialog is given the number 2. The set may end up empty while the
// result is eOk, so callers must check its length.
Tsro::ErrorStatus filterLockedLayerObjects(TsDsName& selectionSet, bool showDialog) {
    int length = 0;
    if (tsedSSLength(selectionSet, length) != TsRt::Normal || length == 0) return Tsro::eInvalidInput;
    std::vector<TsDsName> locked;
    for (int i = 0; i < length; ++i) {
        TsDsName entity;
        TsDbObjectId id;
        if (tsedSSName(selectionSet, i, entity) != TsRt::Normal || tsdbGetObjectId(id, entity) != Tsro::eOk) continue;
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        if (!e) locked.push_back(entity);
    }
    // Removed after the loop, because deleting while walking by index would shift the entries
    // still to come.
    for (const TsDsName& entity : locked) tsedSSDel(entity, selectionSet);
    if (showDialog && !locked.empty()) {
        MvHostTaskDialogKeyValue pair(u"ObjectsOnLockedLayers", TsString::format(u"%d", static_cast<int>(locked.size())));
        DoTaskDialog(u"TsBlock.ObjectsOnLockedLayer", &pair, 1, nullptr);
    }
    return Tsro::eOk;
}

// False means only that the dialog succeeded without giving back a string. A cancel returns true,
// so a caller sees it by the path not having changed.
bool browseDrawingFile(const TsString& title, const TsString& types, TsString& path) {
    TsResbuf* result = nullptr;
    int rc = tsedGetFileNavDialog(title, TsString(), types, title, 2, &result);
    std::unique_ptr<TsResbuf, int (*)(TsResbuf*)> owned(result, &tsutRelRb);
    if (rc != TsRt::Normal) return true;  // cancelled: the path stays as it was
    if (!result || result->restype != TsRtType::Str) return false;
    if (!result->rstring.isEmpty()) path = result->rstring;
    return true;
}

int DoTaskDialog(const char16_t* id, const MvHostTaskDialogKeyValue* pairs, int count, void* owner) {
    MvHostTaskDialog dialog;
    std::vector<MvHostTaskDialogKeyValue> values;
    for (int i = 0; pairs && i < count; ++i) values.push_back(pairs[i]);
    // A dialog that cannot be loaded looks to the caller just like one the user cancelled.
    if (!dialog.load(kMvHostTaskDialogSource, textOf(id), values)) return MvHostTaskDialogButton::Cancel;
    return dialog.show(owner);
}

// Only these three codes have a dialog; any other passes without a message, so a new code needs
// its own branch.
void showInsertErrorMessage(unsigned code) {
    if (code == 101) {
        MvHostTaskDialogKeyValue pairs[2] = {{u"ObjectName", loadBlockResourceString(17)},
                                             {u"FieldName", loadBlockResourceString(1540)}};
        DoTaskDialog(u"Standard.InvalidName.EmptyName", pairs, 2, nullptr);
    } else if (code == 76) {
        DoTaskDialog(u"TsBlock.InvalidBlockName", nullptr, 0, nullptr);
    } else if (code == 97) {
        DoTaskDialog(u"TsBlock.FileNotFound", nullptr, 0, nullptr);
    }
}

bool isDxfPath(const char16_t* path) {
    if (!path) return false;
    TsString p(path);
    // The length test comes first, so that four characters can be taken: plan.dxf passes in either
    // case, while dxf alone is too short.
    return p.length() >= 4 && p.right(4).equalsNoCase(u".DXF");
}

// The caller owns the copy and frees it with delete[]. With a null record the output is still set
// to null, so it holds no stale pointer.
Tsro::ErrorStatus getSymbolRecordNameCopy(const TsDbSymbolTableRecord* record, char16_t** name) {
    if (!name) return Tsro::eInvalidInput;
    *name = nullptr;
    if (!record) return Tsro::eNullObjectId;
    const TsString& text = record->getName();
    *name = new char16_t[text.length() + 1];
    // The extra unit carries the terminator along: DOOR copies 5 units.
    std::memcpy(*name, text.c_str(), (text.length() + 1) * sizeof(char16_t));
    return Tsro::eOk;
}
