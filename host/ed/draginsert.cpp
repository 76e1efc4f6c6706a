/*
 * Inserts blocks into a drawing, from a name, a file or a prepared request. A request is first
 * resolved to a block definition, loading it from a file where needed; drginsrt then consumes the
 * stored preset, asks for what the flags leave open and places one or more references. Whoever
 * wants an insertion calls tsedDrgpreset before drginsrt, as tsedInsertPreparedBlock does. An undo
 * group surrounds the work, so that leaving early takes back both definitions and references.
 */
#include "host/ed/draginsert.h"

#include "host/ap/cmdinput.h"
#include "host/ap/findfile.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/idmapping.h"
#include "host/db/symutil.h"
#include "host/db/text.h"
#include "host/db/undo.h"
#include "host/db/units.h"
#include "host/ed/hostcommands.h"
#include "host/ed/paste.h"
#include "host/ed/print.h"
#include "host/rx/sysvar.h"

#include <memory>
#include <optional>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

std::optional<TsEdDragInsertPreset>& preset() {
    static auto* p = new std::optional<TsEdDragInsertPreset>();
    return *p;
}

// The fallback serves when the variable cannot be read or holds no integer.
short shortVar(const TsString& name, short fallback) {
    TsVarValue v;
    return tsedGetVar(name, v) == TsRt::Normal && v.isInteger() ? static_cast<short>(v.integer) : fallback;
}


// The insertion's input file while it is read and its drawing copied in.
class ReadingSource {
public:
    explicit ReadingSource(const TsString& path) : m_before(tsedGetInsertInputSourceFilePath()) {
        tsedSetInsertInputSourceFilePath(path);
    }
    // Puts back the path found at the start instead of clearing it, so one read inside another
    // leaves the outer path in place, and every early return restores it.
    ~ReadingSource() { tsedSetInsertInputSourceFilePath(m_before); }
    ReadingSource(const ReadingSource&) = delete;
    ReadingSource& operator=(const ReadingSource&) = delete;

private:
    TsString m_before;
};

// Makes the drawing in a file the definition of a block of this drawing.
TsDbObjectId loadBlockFromFile(TsDbDatabase* db, const TsString& name, const TsString& path) {
    ReadingSource reading(path);
    TsDbDatabase source(false, true);
    Tsro::ErrorStatus es = source.readDwgFile(path);
    if (es == Tsro::eOk) {
        TsDbObjectId id;
        es = db->insert(id, name, &source);
        // Read and insert share one status, so either failure falls through to the same message
        // below, which is both printed and reported as the command's failure.
        if (es == Tsro::eOk) {
            if (!db->lastCopyMessage().isEmpty()) tsutPrintf(u"\n%s.", db->lastCopyMessage());
            return id;
        }
    }
    TsString text = TsString::format(u"Cannot insert \"%s\": %s", path, TsApInput::statusText(es));
    if (!source.lastReadMessage().isEmpty()) text += TsString::format(u" (%s)", source.lastReadMessage());
    tsutPrintf(u"\n%s.", text);
    tsHostCommandFailed(text);
    return TsDbObjectId();
}

// A scale factor from the command line: TsRt::Normal with it, TsRt::None for the default.
int askScale(const TsString& prompt, double& value) { return TsApInput::getReal(prompt, value); }

// Takes back what a drag-insert did when it does not finish.
class DragUndo {
public:
    explicit DragUndo(TsDbDatabase* db) : m_journal(db ? db->undoJournal() : nullptr) {
        if (m_journal) m_journal->beginGroup();
    }
    // The rollback needs the group still open, so it comes before endGroup. Without keep, each
    // return from the owning function undoes its changes; without a journal the object does
    // nothing.
    ~DragUndo() {
        if (!m_journal) return;
        if (!m_kept) m_journal->rollbackOpenGroup();
        m_journal->endGroup();
    }
    DragUndo(const DragUndo&) = delete;
    DragUndo& operator=(const DragUndo&) = delete;
    void keep() { m_kept = true; }

private:
    TsDbUndoJournal* m_journal;
    bool m_kept = false;
};

// The prepared block's definition from its source drawing, replacing one of the name.
Tsro::ErrorStatus defineFromSource(TsDbDatabase* db, const TsEdInsertRequest& r, const TsString& name) {
    const TsString& path = r.blockPath.isEmpty() ? r.sourcePath : r.blockPath;
    TsString found;
    if (tsedFindFile(path, found) != TsRt::Normal) return Tsro::eFileNotFound;
    ReadingSource reading(found);
    TsDbDatabase source(false, true);
    if (Tsro::ErrorStatus es = source.readDwgFile(found); es != Tsro::eOk) return es;
    if (!r.blockPath.isEmpty()) {
        TsDbObjectId id;
        return db->insert(id, name, &source);
    }
    TsDbObjectId blockId = tsedBlockNamed(&source, r.blockName.trimmed());
    if (blockId.isNull()) return Tsro::eKeyNotFound;
    TsDbIdMapping mapping;
    // A block that is to get another name is cloned under that name; one that keeps its name,
    // ignoring case, goes through the plain clone.
    if (!name.equalsNoCase(r.blockName.trimmed()))
        return tsdbWblockCloneNamedObject(&source, blockId, db->blockTableId(), name, 0, mapping, TsDb::kDrcReplace);
    return source.wblockCloneObjects({blockId}, db->blockTableId(), mapping, TsDb::kDrcReplace);
}

}  // namespace

int tsedDragInsertFlags(bool pointOnScreen, bool scaleOnScreen, bool rotationOnScreen, bool uniform,
                        bool commandLine, bool repeat, bool explode, bool autoPlacement) {
    int flags = 0;
    if (pointOnScreen) flags |= TsEdDragFlag::PointOnScreen;
    if (scaleOnScreen) flags |= TsEdDragFlag::ScaleOnScreen;
    if (rotationOnScreen) flags |= TsEdDragFlag::RotationOnScreen;
    if (uniform) flags |= TsEdDragFlag::Uniform;
    if (commandLine) flags |= TsEdDragFlag::CommandLine;
    if (repeat) flags |= TsEdDragFlag::Repeat;
    if (explode) flags |= TsEdDragFlag::Explode;
    // A repeated insertion asks again only for what was asked on screen the first time: repeat
    // with rotationOnScreen sets RepeatRotation, while a scale given in advance is reused for each
    // copy.
    if (repeat && rotationOnScreen) flags |= TsEdDragFlag::RepeatRotation;
    if (autoPlacement) flags |= TsEdDragFlag::AutoPlacement;
    if (repeat && scaleOnScreen) flags |= TsEdDragFlag::RepeatScale;
    return flags;
}


int tsedInsertPreparedBlock(const TsEdInsertRequest& r) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return TsRt::Error;
    // The definition is stored under newName when one is given, else under blockName.
    const TsString name = r.newName.trimmed().isEmpty() ? r.blockName.trimmed() : r.newName.trimmed();
    if (TsDbSymbolUtilities::validateSymbolName(name, false, false, true) != Tsro::eOk) {
        tsutPrintf(u"\nInvalid block name \"%s\".", name);
        return TsRt::Error;
    }
    // drginsrt opens a group of its own inside this one; this outer one also takes back the new
    // definition when the placing fails or is cancelled.
    DragUndo undo(db);
    const bool existed = !tsedBlockNamed(db, name).isNull();
    bool define = !existed;
    if (existed) {
        // For a name already in the drawing, 1 and 3 redefine without asking, 0 asks, and any
        // other value keeps the present definition. A block not yet there is defined whatever the
        // option.
        if (r.redefineOption == 1 || r.redefineOption == 3) {
            define = true;
        } else if (r.redefineOption == 0) {
            TsString q = TsString::format(u"\nBlock \"%s\" already exists. Redefine it? [Yes/No] <No>: ", name);
            if (TsApInput::getYesNo(q, false, define) != TsRt::Normal) return TsRt::Cancel;
        }
    }
    // With no file given, an existing block is used as it stands, even when a redefinition was
    // chosen.
    if (define && (!r.sourcePath.isEmpty() || !r.blockPath.isEmpty())) {
        Tsro::ErrorStatus es = defineFromSource(db, r, name);
        if (es != Tsro::eOk) {
            tsutPrintf(u"\nCannot insert \"%s\": %s.", name, TsApInput::statusText(es));
            return TsRt::Error;
        }
        if (existed) tsutPrintf(u"\nBlock \"%s\" redefined.", name);
    } else if (!existed) {
        tsutPrintf(u"\nBlock \"%s\" not found.", name);
        return TsRt::Error;
    }
    // Option 3 stops at the definition: it is kept and no reference is placed.
    if (r.redefineOption == 3) {
        undo.keep();
        return TsRt::Normal;
    }
    tsedDrgpreset(name, 0, r.point, r.scale[0], r.scale[1], r.scale[2], r.rotation,
                  tsedDragInsertFlags(r.pointOnScreen, r.scaleOnScreen, r.rotationOnScreen, r.uniformScale, false,
                                      r.repeat, r.explode, r.autoPlacement));
    // Every failure of the placing, not just the user's cancel, is returned as Cancel.
    if (drginsrt() < 0) return TsRt::Cancel;
    undo.keep();
    return TsRt::Normal;
}

// Judges by spelling alone and does not touch the disk: "door" is a name, "door.dwg" and
// "parts/door" are paths.
bool tsedLooksLikeDrawingPath(const TsString& text) {
    return text.find(u'/') != TsString::npos || text.find(u'\\') != TsString::npos || text.endsWithNoCase(u".dwg") ||
           text.endsWithNoCase(u".dxf") || text.endsWithNoCase(u".dwt") || text.endsWithNoCase(u".dws");
}

// Gives a null id for a null database, an unreadable table or an unknown name, so callers need one
// test only.
TsDbObjectId tsedBlockNamed(TsDbDatabase* db, const TsString& name) {
    TsDbObjectPointer<TsDbBlockTable> table(db ? db->blockTableId() : TsDbObjectId(), TsDb::kForRead);
    TsDbObjectId id;
    if (table) table->getAt(name, id);
    return id;
}

int tsedListBlocks(TsDbDatabase* db) {
    TsDbObjectPointer<TsDbBlockTable> table(db ? db->blockTableId() : TsDbObjectId(), TsDb::kForRead);
    if (!table) return TsRt::Error;
    tsutPrint(u"\nDefined blocks.");
    for (auto it = table->newIterator(); !it->done(); it->step()) {
        TsDbObjectId id;
        it->getRecordId(id);
        auto* btr = TsDbBlockTableRecord::cast(id.object());
        if (btr && !btr->isErased() && !btr->isLayout() && !btr->isAnonymous()) tsutPrintf(u"\n  \"%s\"", btr->getName());
    }
    return TsRt::Normal;
}

// ---- the jig ----

TsEdJig::DragStatus TsEdInsertJig::sampler() { return acquirePoint(m_point); }

// Moves the reference to the point the sampler stored. The jig holds a plain pointer, so the
// caller keeps ownership and the reference must outlive the drag.
bool TsEdInsertJig::update() {
    m_ref->setPosition(m_point);
    return true;
}

TsDbEntity* TsEdInsertJig::entity() const { return m_ref; }

// ---- the insertion ----

TsDbObjectId tsedResolveInsertRequest(TsDbDatabase* db, TsString request, bool askRedefine, TsString& name,
                                      bool& explode, bool& cancelled) {
    cancelled = false;
    // "*DOOR" asks for the block DOOR exploded; the star is cut off before the name is checked.
    explode = !request.isEmpty() && request[0] == u'*';
    if (explode) request = request.mid(1).trimmed();
    name = request;
    TsString path;
    // The '=' is looked for before the path test, so "A=parts/b.dwg" defines A from that file.
    // "A=" has an empty right side and searches for a drawing named A, which forces a reload of an
    // existing block.
    size_t eq = request.find(u'=');
    if (eq != TsString::npos) {
        name = request.left(eq).trimmed();
        path = request.mid(eq + 1).trimmed();
        if (path.isEmpty()) path = name;
    } else if (tsedLooksLikeDrawingPath(request)) {
        path = request;
        name = TsDbSymbolUtilities::blockNameFromInsertPathName(request);
    }
    if (TsDbSymbolUtilities::validateSymbolName(name, false, false, true) != Tsro::eOk) {
        tsutPrintf(u"\nInvalid block name \"%s\".", name);
        return TsDbObjectId();
    }
    TsDbObjectId blockId = tsedBlockNamed(db, name);
    if (blockId.isNull() && path.isEmpty()) path = name;  // a drawing of that name on the search path
    // A plain name already defined ends here: no file is searched and no question is asked.
    if (path.isEmpty()) return blockId;
    TsString found;
    TsString search = tsedLooksLikeDrawingPath(path) ? path : TsDbSymbolUtilities::pathNameFromSymbolName(path, u"dwg;dxf");
    if (tsedFindFile(search, found) != TsRt::Normal) {
        // A file the user named is what is missing; a bare name was a block not found anywhere.
        const bool fileNamed = eq != TsString::npos || tsedLooksLikeDrawingPath(request);
        if (fileNamed || !blockId.isNull()) tsutPrintf(u"\nFile \"%s\" not found.", search);
        else tsutPrintf(u"\nBlock \"%s\" not found.", name);
        return TsDbObjectId();
    }
    // A new block or an explicit '=' loads without a question. A bare path whose block name exists
    // asks first, unless askRedefine is false, when it is redefined at once.
    bool redefine = blockId.isNull() || eq != TsString::npos || !askRedefine;
    if (!redefine) {
        TsString q = TsString::format(u"\nBlock \"%s\" already exists. Redefine it? [Yes/No] <No>: ", name);
        if (TsApInput::getYesNo(q, false, redefine) != TsRt::Normal) {
            cancelled = true;
            return TsDbObjectId();
        }
    }
    // Answering No still succeeds, with the definition already in the drawing.
    if (!redefine) return blockId;
    bool existed = !blockId.isNull();
    blockId = loadBlockFromFile(db, name, found);
    if (!blockId.isNull() && existed) tsutPrintf(u"\nBlock \"%s\" redefined.", name);
    return blockId;
}

bool tsedPlaceBlockReference(TsDbDatabase* db, TsDbBlockReference* refIn, double sx, double sy, double sz,
                             double rotation, bool explode, bool askValues, TsDbObjectId& placed) {
    // Ownership passes in at once, so the early returns below delete the reference; the caller
    // must not use it after a failure.
    std::unique_ptr<TsDbBlockReference> owned(refIn);
    placed = TsDbObjectId();
    if (sx == 0 || sy == 0 || sz == 0) {
        tsutPrint(u"\nA scale factor may not be 0.");
        return false;
    }
    TsDbObjectPointer<TsDbBlockTableRecord> btr(refIn->blockTableRecord(), TsDb::kForRead);
    if (!btr) return false;
    // A block of other units is scaled to the drawing's.
    double units = TsDbUnits::conversionFactor(btr->blockInsertUnits(), db->insunits());
    // Taken after the zero check and before the unit factor: scales 2, 3, 4 on a uniform block
    // become 2, 2, 2, and with a unit factor of 25.4 each ends as 50.8.
    if (btr->blockScaling() == TsDb::kUniform) sy = sz = sx;
    TsDbBlockReference* ref = owned.get();
    ref->setScaleFactors(TsGeScale3d(sx * units, sy * units, sz * units));
    ref->setRotation(rotation);
    placed = TsApInput::appendToCurrentSpace(owned.release(), false);
    if (placed.isNull()) return false;
    // Attribute values: asked for when wanted, else the defaults.
    const TsGeMatrix3d xform = ref->blockTransform();
    for (TsDbObjectId e : btr->entityIds()) {
        auto* def = TsDbAttributeDefinition::cast(e.object());
        // Constant definitions get no attribute of their own on the reference.
        if (!def || def->isErased() || def->isConstant()) continue;
        auto* attr = new TsDbAttribute();
        attr->setAttributeFromBlock(def, xform);
        // The attribute already holds the default, so a preset definition, an empty answer or a
        // cancelled prompt leaves that text.
        if (askValues && !def->isPreset()) {
            TsString value;
            TsString prompt = TsString::format(u"\n%s <%s>: ", def->prompt().isEmpty() ? def->tag() : def->prompt(),
                                               def->textString());
            if (TsApInput::getText(prompt, value, true) == TsRt::Normal && !value.isEmpty()) attr->setTextString(value);
        }
        TsDbObjectId attrId;
        // Once appended the attribute belongs to the reference and is only closed; one that was
        // refused is still ours to delete.
        if (ref->appendAttribute(attrId, attr) == Tsro::eOk) attr->close();
        else delete attr;
    }
    btr.close();
    bool ok = true;
    if (explode) {
        Tsro::ErrorStatus es = ref->explodeToOwnerSpace();
        // The reference is erased only after its parts exist. If exploding fails it stays in the
        // drawing and false is returned, on which drginsrt rolls its group back.
        if (es == Tsro::eOk) ref->erase();
        else {
            tsutPrintf(u"\nThe reference cannot be exploded: %s.", TsApInput::statusText(es));
            ok = false;
        }
    }
    ref->close();
    return ok;
}

// ---- the drag-insert ----

int tsedDrgpreset(const TsString& specification, int reserved, const TsGePoint3d& point, double scaleX, double scaleY,
                  double scaleZ, double rotation, int flags) {
    preset() = TsEdDragInsertPreset{specification, reserved, point, scaleX, scaleY, scaleZ, rotation, flags};
    return TsRt::Normal;
}

// The reference given is to the stored preset itself, which drginsrt discards, so it must not be
// held across that call. Without a preset an unchanging default one is returned.
const TsEdDragInsertPreset& tsedDragInsertPreset() {
    static const TsEdDragInsertPreset none;
    return preset() ? *preset() : none;
}

bool tsedHasDragInsertPreset() { return preset().has_value(); }

int drginsrt() {
    if (!preset()) return -1;
    // Copied and then discarded before anything can fail, so a preset serves one call only; a
    // second call without a new one returns -1.
    const TsEdDragInsertPreset p = *preset();
    preset().reset();
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return -1;
    DragUndo undo(db);
    TsString name;
    bool explode = false, cancelled = false;
    // The question about redefining is asked only while EXPERT is below 2.
    TsDbObjectId blockId = tsedResolveInsertRequest(db, p.specification.trimmed(), shortVar(u"EXPERT", 0) < 2, name,
                                                    explode, cancelled);
    if (blockId.isNull()) return -1;
    explode = explode || (p.flags & TsEdDragFlag::Explode);
    const bool uniform = (p.flags & TsEdDragFlag::Uniform) != 0;
    // An exploded insertion does not ask for attribute values, since its reference is erased
    // again.
    const bool askValues = shortVar(u"ATTREQ", 1) != 0 && !explode;
    double sx = p.scaleX, sy = p.scaleY, sz = p.scaleZ, rotation = p.rotation;
    int placed = 0;
    for (;;) {
        const bool first = placed == 0;
        auto ref = std::make_unique<TsDbBlockReference>(p.point, blockId);
        // Only the first copy may use the preset's point; later ones are always dragged, or all
        // would land on the same spot.
        if ((p.flags & TsEdDragFlag::PointOnScreen) || !first) {
            TsEdInsertJig jig(ref.get());
            jig.setDispPrompt(u"\nSpecify insertion point: ");
            jig.setAllowNone(!first);  // an empty answer ends the repeat
            TsEdJig::DragStatus status = jig.drag();
            // An empty answer ends the repeat and keeps the copies made. Any other abnormal end
            // returns -1 and takes back all of them.
            if (status == TsEdJig::kNull) break;
            if (status != TsEdJig::kNormal) return -1;
        }
        if (first ? (p.flags & TsEdDragFlag::ScaleOnScreen) : (p.flags & TsEdDragFlag::RepeatScale)) {
            sx = 1;
            int rc = askScale(u"\nEnter X scale factor <1>: ", sx);
            if (rc != TsRt::Normal && rc != TsRt::None) return -1;
            // Z follows X and is not asked for: X 2 and Y 3 give 2, 3, 2, while X 2 and an empty Y
            // give 2, 2, 2.
            sy = sz = sx;
            if (!uniform) {
                rc = askScale(u"\nEnter Y scale factor <use X scale factor>: ", sy);
                if (rc == TsRt::None) sy = sx;
                else if (rc != TsRt::Normal) return -1;
            }
        }
        if (first ? (p.flags & TsEdDragFlag::RotationOnScreen) : (p.flags & TsEdDragFlag::RepeatRotation)) {
            double degrees = 0;
            int rc = TsApInput::getReal(u"\nSpecify rotation angle <0>: ", degrees);
            if (rc != TsRt::Normal && rc != TsRt::None) return -1;
            // The prompt takes degrees and the reference radians, so 90 becomes about 1.5708. The
            // preset's rotation is passed on unconverted and so must be in radians.
            rotation = degrees * kDegToRad;
        }
        if (uniform) sy = sz = sx;
        // Saved before the reference is handed over, since placing it gives up ownership and may
        // close, erase or delete it.
        const TsGePoint3d at = ref->position();
        TsDbObjectId refId;
        if (!tsedPlaceBlockReference(db, ref.release(), sx, sy, sz, rotation, explode, askValues, refId)) return -1;
        ++placed;
        tsedSetVar(u"LASTPOINT", TsVarValue::ofPoint(at.x, at.y, at.z));
        if (!(p.flags & TsEdDragFlag::Repeat)) break;
    }
    if (placed == 0) return -1;
    // Set once after the last copy, and only when at least one was placed.
    tsedSetVar(u"INSNAME", TsVarValue::ofString(name));
    undo.keep();
    return placed;
}
