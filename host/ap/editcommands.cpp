// The host's commands that change a drawing: -INSERT, ERASE, EXPLODE, CHPROP, -WBLOCK, U and
// UNDO.

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/ap/findfile.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/symutil.h"
#include "host/db/text.h"
#include "host/db/undo.h"
#include "host/db/units.h"
#include "host/ed/draginsert.h"
#include "host/ed/hostcommands.h"
#include "host/ed/editor.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "host/rx/sysvar.h"

#include <cmath>
#include <memory>

namespace {

// For the rotation typed in -INSERT: 45 degrees is placed as about 0.785 radians.
constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

// The fallback answers both for a variable that cannot be read and for one that is not an integer.
short shortVar(const TsString& name, short fallback) {
    TsVarValue v;
    return tsedGetVar(name, v) == TsRt::Normal && v.isInteger() ? static_cast<short>(v.integer) : fallback;
}

// An id that gives no entity, or an entity whose layer cannot be resolved, counts as not locked;
// the callers then skip it if it will not open.
bool onLockedLayer(TsDbObjectId entity) {
    auto* e = TsDbEntity::cast(entity.object());
    auto* layer = e ? TsDbLayerTableRecord::cast(e->layerId().object()) : nullptr;
    return layer && layer->isLocked();
}

// The selected objects that may be changed; those on locked layers are reported and left out.
TsDbObjectIdArray selectChangeable(const TsString& prompt, bool& cancelled) {
    TsDbObjectIdArray ids, ok;
    // Any answer but Normal counts as cancelled. The returned list can also be empty without a
    // cancel, when everything selected is on locked layers.
    cancelled = TsApInput::selectObjects(prompt, ids) != TsRt::Normal;
    size_t locked = 0;
    for (TsDbObjectId id : ids) {
        if (onLockedLayer(id)) ++locked;
        else ok.push_back(id);
    }
    if (locked) tsutPrintf(u"\n%d objects are on a locked layer.", static_cast<int>(locked));
    return ok;
}

}  // namespace

// Inserts a block (or a drawing file as a block): name, name=file or a file path; a leading
// '*' explodes the reference once it is placed. The reference follows the insertion jig. At command
// version 3 it runs the insertion a module prepared instead.
TS_HOST_COMMAND_NAMED(MinusInsert, u"-INSERT") {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return;
    if (tsedGetCommandVersion() == 3) {
        // The lookup gives null when no loaded module exports the symbol; that is tested before
        // the call, and a function that answers false has no request to give.
        auto fetch = reinterpret_cast<TsEdInsertRequestFn>(
            tsrxDynamicLinker()->findSymbolInLoadedModules(kTsEdInsertRequestSymbol));
        TsEdInsertRequest request;
        if (!fetch || !fetch(&request)) {
            tsutPrint(u"\nNo prepared insertion is waiting.");
            return;
        }
        tsedInsertPreparedBlock(request);
        return;
    }
    TsString request;
    // A question mark lists the blocks and asks again; Enter on an empty line ends the command.
    for (;;) {
        if (TsApInput::getText(u"\nEnter block name or [?]: ", request, true) != TsRt::Normal) return;
        request = request.trimmed();
        if (request.isEmpty()) return;
        if (request != u"?") break;
        tsedListBlocks(db);
    }
    TsString name;
    bool explode = false, cancelled = false;
    // Also fills in the name to remember and whether a leading '*' asked for exploding. A null id
    // ends the command before any reference is made.
    TsDbObjectId blockId = tsedResolveInsertRequest(db, request, true, name, explode, cancelled);
    if (blockId.isNull()) return;
    // The reference is owned here through all the prompts, so a cancel at any of them frees it;
    // the jig only borrows it.
    auto ref = std::make_unique<TsDbBlockReference>(TsGePoint3d(), blockId);
    TsEdInsertJig jig(ref.get());
    jig.setDispPrompt(u"\nSpecify insertion point: ");
    if (jig.drag() != TsEdJig::kNormal) return;
    // The 0 for Y is never used as a default: Enter at the Y prompt copies X. Typing 2 and then
    // Enter gives 2 for X and Y, and Z takes the X factor too.
    double sx = 1, sy = 0, angle = 0;
    int rc = TsApInput::getReal(u"\nEnter X scale factor <1>: ", sx);
    if (rc != TsRt::Normal && rc != TsRt::None) return;
    rc = TsApInput::getReal(u"\nEnter Y scale factor <use X scale factor>: ", sy);
    if (rc == TsRt::None) sy = sx;
    else if (rc != TsRt::Normal) return;
    rc = TsApInput::getReal(u"\nSpecify rotation angle <0>: ", angle);
    if (rc != TsRt::Normal && rc != TsRt::None) return;
    // Attribute values: asked for when ATTREQ is on, else the defaults.
    bool ask = shortVar(u"ATTREQ", 1) != 0 && !explode;
    TsDbObjectId placed;
    // Ownership passes to the call whatever it answers. A false answer ends the command only if
    // nothing was placed; with a reference in the drawing the name is still remembered below.
    if (!tsedPlaceBlockReference(db, ref.release(), sx, sy, sx, angle * kDegToRad, explode, ask, placed) &&
        placed.isNull())
        return;
    tsedSetVar(u"INSNAME", TsVarValue::ofString(name));
}

// The host's side of a palette drop: a drawing file (the palette's template drawing) dropped at a
// point; its model space, and the blocks and records it uses, are copied into this model space.
// Blocks of names this drawing has keep their definitions here.
TS_HOST_COMMAND(DROPGEOM) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return;
    TsString path, found;
    if (TsApInput::getText(u"\nEnter drawing file to drop: ", path, true) != TsRt::Normal) return;
    path = path.trimmed();
    // Takes off one pair of enclosing quotes, as typed around a path with spaces. The length test
    // keeps a lone quote, which both starts and ends the text, from being cut to a negative
    // length.
    if (path.length() >= 2 && path.startsWith(u"\"") && path.endsWith(u"\"")) path = path.mid(1, path.length() - 2);
    if (path.isEmpty()) return;
    if (tsedFindFile(path, found) != TsRt::Normal) {
        tsutPrintf(u"\nFile \"%s\" not found.", path);
        return;
    }
    // A separate database that lives only for this command. It is read before the point is asked
    // for, so an unreadable file is reported without a needless prompt.
    TsDbDatabase source(false, true);
    if (Tsro::ErrorStatus es = source.readDwgFile(found); es != Tsro::eOk) {
        tsutPrintf(u"\nCannot read \"%s\": %s.", found, TsApInput::statusText(es));
        return;
    }
    TsGePoint3d at;
    if (TsApInput::getPoint(u"\nSpecify insertion point: ", at) != TsRt::Normal) return;
    // The translation carries the origin of the dropped drawing to the chosen point.
    if (Tsro::ErrorStatus es = db->insert(TsGeMatrix3d::translation(at.asVector()), &source); es != Tsro::eOk)
        tsutPrintf(u"\nCannot drop \"%s\": %s.", found, TsApInput::statusText(es));
}

// Each object is open only for its own turn of the loop, and one that cannot be opened for write
// is passed over without a message.
TS_HOST_COMMAND(ERASE) {
    bool cancelled = false;
    TsDbObjectIdArray ids = selectChangeable(u"\nSelect objects: ", cancelled);
    if (cancelled) return;
    for (TsDbObjectId id : ids) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        if (e) e->erase();
    }
}

// Explodes block references and polylines into their parts.
TS_HOST_COMMAND(EXPLODE) {
    bool cancelled = false;
    TsDbObjectIdArray ids = selectChangeable(u"\nSelect objects: ", cancelled);
    if (cancelled) return;
    int failed = 0;
    for (TsDbObjectId id : ids) {
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        // An object that cannot be opened is skipped and does not count among the failures
        // reported at the end.
        if (!e) continue;
        Tsro::ErrorStatus es;
        // A block reference puts its parts into the owning space itself. Other entities hand back
        // loose parts, which have to be appended here.
        if (auto* ref = TsDbBlockReference::cast(e.get())) {
            es = ref->explodeToOwnerSpace();
        } else {
            std::vector<TsDbEntity*> parts;
            es = e->explode(parts);
            TsDbObjectPointer<TsDbBlockTableRecord> owner;
            // The owner is opened only after a successful explode; a failure to open it is kept in
            // the same status, so the loop below then deletes the parts.
            if (es == Tsro::eOk) es = owner.open(e->ownerId(), TsDb::kForWrite);
            // Every part is dealt with once: an appended one belongs to the database and is
            // closed, and one that was not appended is still ours and is deleted.
            for (TsDbEntity* p : parts) {
                if (es == Tsro::eOk && owner->appendTsDbEntity(p) == Tsro::eOk) p->close();
                else delete p;
            }
        }
        // The original goes only on success; otherwise it stays in the drawing and is counted.
        if (es == Tsro::eOk) e->erase();
        else ++failed;
    }
    if (failed) tsutPrintf(u"\n%d objects could not be exploded.", failed);
}

// Changes the properties of objects: colour, layer, linetype, linetype scale, lineweight.
TS_HOST_COMMAND(CHPROP) {
    bool cancelled = false;
    TsDbObjectIdArray ids = selectChangeable(u"\nSelect objects: ", cancelled);
    if (cancelled || ids.empty()) return;
    TsDbDatabase* db = tsdbWorkingDatabase();
    // One selection serves several changes: after each property the prompt comes back, until Enter
    // or a cancel ends the command.
    for (;;) {
        TsString prop;
        int rc = TsApInput::getKeyword(u"\nEnter property to change [Color/LAyer/LType/ltScale/LWeight]: ",
                                       {u"Color", u"LAyer", u"LType", u"ltScale", u"LWeight"}, prop);
        if (rc != TsRt::Normal) return;
        TsString value;
        // Runs one setter over the selection and stops at the first refusal, so the message
        // appears once. Objects before it keep the new value: if the third of five refuses, two
        // are changed and the property prompt returns.
        auto apply = [&](auto setter) {
            for (TsDbObjectId id : ids) {
                TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
                if (!e) continue;
                Tsro::ErrorStatus es = setter(e.get());
                if (es != Tsro::eOk) {
                    tsutPrintf(u"\nThe value cannot be used: %s.", TsApInput::statusText(es));
                    return;
                }
            }
        };
        if (prop == u"Color") {
            if (TsApInput::getText(u"\nNew color [ByLayer/ByBlock]: ", value) != TsRt::Normal) return;
            // The number is read wide and checked before it is narrowed to a short; unchecked,
            // 70000 would turn into 4464. A wrong entry goes back to the property prompt and does
            // not end the command.
            long long aci = -1;
            if (value.equalsNoCase(u"BYLAYER")) aci = TsDbColor::kByLayer;
            else if (value.equalsNoCase(u"BYBLOCK")) aci = TsDbColor::kByBlock;
            else if (!value.toInt(aci) || aci < 0 || aci > 256) {
                tsutPrint(u"\nA color number from 0 to 256, ByLayer or ByBlock is required.");
                continue;
            }
            apply([&](TsDbEntity* e) { return e->setColorIndex(static_cast<short>(aci)); });
        } else if (prop == u"LAyer") {
            if (TsApInput::getText(u"\nEnter new layer name: ", value, true) != TsRt::Normal) return;
            TsDbObjectPointer<TsDbLayerTable> layers(db->layerTableId(), TsDb::kForRead);
            TsDbObjectId layer;
            // A table that cannot be opened gives the same answer as an unknown name. The name is
            // resolved once, before any object is touched, so a mistyped one changes nothing.
            if (!layers || layers->getAt(value.trimmed(), layer) != Tsro::eOk) {
                tsutPrintf(u"\nLayer \"%s\" not found.", value.trimmed());
                continue;
            }
            apply([&](TsDbEntity* e) { return e->setLayer(layer); });
        } else if (prop == u"LType") {
            if (TsApInput::getText(u"\nEnter new linetype name: ", value, true) != TsRt::Normal) return;
            TsDbObjectPointer<TsDbLinetypeTable> types(db->linetypeTableId(), TsDb::kForRead);
            TsDbObjectId lt;
            // Handled as for layers: an unknown linetype is reported and the property prompt
            // returns with the objects unchanged.
            if (!types || types->getAt(value.trimmed(), lt) != Tsro::eOk) {
                tsutPrintf(u"\nLinetype \"%s\" not found.", value.trimmed());
                continue;
            }
            apply([&](TsDbEntity* e) { return e->setLinetype(lt); });
        } else if (prop == u"ltScale") {
            double s = 1;
            if (TsApInput::getReal(u"\nSpecify new linetype scale: ", s, false) != TsRt::Normal) return;
            // The scale is not checked here; a value the entity refuses is reported through its
            // status.
            apply([&](TsDbEntity* e) { return e->setLinetypeScale(s); });
        } else {
            if (TsApInput::getText(u"\nEnter new lineweight [ByLayer/ByBlock/Default]: ", value) != TsRt::Normal) return;
            // Plain numbers are hundredths of a millimetre, so 25 is 0.25 mm. Only the form of the
            // number is checked here; whether it is an accepted weight is left to the setter,
            // whose refusal is printed.
            long long w = 0;
            if (value.equalsNoCase(u"BYLAYER")) w = TsDbLineWeight::kByLayer;
            else if (value.equalsNoCase(u"BYBLOCK")) w = TsDbLineWeight::kByBlock;
            else if (value.equalsNoCase(u"DEFAULT")) w = TsDbLineWeight::kDefault;
            else if (!value.toInt(w)) {
                tsutPrint(u"\nA lineweight in hundredths of a millimetre is required.");
                continue;
            }
            apply([&](TsDbEntity* e) { return e->setLineWeight(static_cast<int>(w)); });
        }
    }
}

// Writes a block, the whole drawing or selected objects to a drawing file.
TS_HOST_COMMAND_NAMED(MinusWblock, u"-WBLOCK") {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return;
    TsString path;
    if (TsApInput::getText(u"\nEnter name of output file: ", path, true) != TsRt::Normal) return;
    path = path.trimmed();
    if (path.isEmpty()) return;
    // A name not recognised as a drawing path gets the extension, so "part" becomes "part.dwg".
    if (!tsedLooksLikeDrawingPath(path)) path += u".dwg";
    // Made absolute before the existence test, so the question, the write and the messages all
    // concern the same file.
    path = tsPalAbsolutePath(path);
    // EXPERT at 2 or more replaces an existing file without asking. Otherwise Enter means No, and
    // anything but a clear Yes leaves the file alone.
    if (tsPalExists(path) && shortVar(u"EXPERT", 0) < 2) {
        bool replace = false;
        if (TsApInput::getYesNo(u"\nA drawing with this name already exists.\nDo you want to replace it? [Yes/No] <N>: ",
                                false, replace) != TsRt::Normal || !replace)
            return;
    }
    if (path.endsWithNoCase(u".dxf")) {
        int places = 16;
        int rc = TsApInput::getInteger(u"\nEnter decimal places of accuracy (0 to 16) <16>: ", places);
        if (rc != TsRt::Normal && rc != TsRt::None) return;
    }
    TsString which;
    if (TsApInput::getText(u"\nEnter name of existing block or\n[= (block=output file)/* (whole drawing)] <define new drawing>: ",
                           which, true) != TsRt::Normal)
        return;
    which = which.trimmed();
    // Stays null until one of the wblock calls below fills it, so the early returns in the
    // branches have nothing to free.
    TsDbDatabase* out = nullptr;
    Tsro::ErrorStatus es;
    if (which == u"*") {
        es = db->wblock(out);
    } else if (!which.isEmpty()) {
        // With "=" the block is looked up under the name taken from the output path; otherwise
        // under the name as typed.
        TsString name = which == u"=" ? TsDbSymbolUtilities::blockNameFromInsertPathName(path) : which;
        TsDbObjectId block = tsedBlockNamed(db, name);
        if (block.isNull()) {
            tsutPrintf(u"\nBlock \"%s\" not found.", name);
            return;
        }
        es = db->wblock(out, block);
    } else {
        TsGePoint3d base;
        // Enter at the block prompt leads here. The base point is asked for first, and an empty
        // selection ends the command with no file written.
        if (TsApInput::getPoint(u"\nSpecify insertion base point: ", base) != TsRt::Normal) return;
        TsDbObjectIdArray ids;
        if (TsApInput::selectObjects(u"\nSelect objects: ", ids) != TsRt::Normal || ids.empty()) return;
        es = db->wblock(out, ids, base);
    }
    // Takes over the new database from whichever branch made it, so it is freed on success and
    // failure alike.
    std::unique_ptr<TsDbDatabase> written(out);
    // What the copy had to say is printed before the save, so it is shown even if the write then
    // fails.
    if (es == Tsro::eOk && !written->lastCopyMessage().isEmpty()) tsutPrintf(u"\n%s.", written->lastCopyMessage());
    if (es == Tsro::eOk) es = written->saveAs(path);
    if (es != Tsro::eOk) {
        // There may be no database when wblock itself failed, so the pointer is tested before its
        // write message is read.
        TsString why = written ? written->lastWriteMessage() : TsString();
        TsString text = TsString::format(u"Cannot write \"%s\": %s", path, TsApInput::statusText(es));
        if (!why.isEmpty()) text += TsString::format(u" (%s)", why);
        tsutPrintf(u"\n%s.", text);
        // The failure is passed on with the same wording as on the command line, without the
        // leading line break and the full stop.
        tsHostCommandFailed(text);
    } else {
        tsutPrintf(u"\nWritten to %s.", written->fileName());
    }
}

namespace {
// Shared by U and UNDO. A missing database, a missing journal and a journal with nothing to take
// back all come to 0 and give the same message.
void undoSteps(int count) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    TsDbUndoJournal* journal = db ? db->undoJournal() : nullptr;
    int done = journal ? journal->undoSteps(count) : 0;
    if (done == 0) tsutPrint(u"\nEverything has been undone.");
}
}  // namespace

// Undoes the last command.
TS_HOST_COMMAND(U) { undoSteps(1); }

// Enter keeps the count at 1, which makes this the same as U. Zero or a negative count ends the
// command without a message and without touching the journal.
TS_HOST_COMMAND(UNDO) {
    int count = 1;
    int rc = TsApInput::getInteger(u"\nEnter the number of operations to undo <1>: ", count);
    if (rc != TsRt::Normal && rc != TsRt::None) return;
    if (count < 1) return;
    undoSteps(count);
}
