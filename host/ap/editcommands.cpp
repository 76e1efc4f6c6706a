// The host's commands that change a drawing: -INSERT, ERASE, EXPLODE, CHPROP, -WBLOCK, U and
// UNDO.

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/ap/findfile.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/symutil.h"
#include "host/db/text.h"
#include "host/db/undo.h"
#include "host/db/units.h"
#include "host/ed/draginsert.h"
#include "host/ed/hostcommands.h"
#include "host/ed/editor.h"
#include "host/ed/envsettings.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "host/rx/sysvar.h"

#include <cmath>
#include <memory>

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

short shortVar(const TsString& name, short fallback) {
    TsVarValue v;
    return tsedGetVar(name, v) == TsRt::Normal && v.isInteger() ? static_cast<short>(v.integer) : fallback;
}

bool onLockedLayer(TsDbObjectId entity) {
    auto* e = TsDbEntity::cast(entity.object());
    auto* layer = e ? TsDbLayerTableRecord::cast(e->layerId().object()) : nullptr;
    return layer && layer->isLocked();
}

// The selected objects that may be changed; those on locked layers are reported and left out.
TsDbObjectIdArray selectChangeable(const TsString& prompt, bool& cancelled) {
    TsDbObjectIdArray ids, ok;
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
    for (;;) {
        if (TsApInput::getText(u"\nEnter block name or [?]: ", request, true) != TsRt::Normal) return;
        request = request.trimmed();
        if (request.isEmpty()) return;
        if (request != u"?") break;
        tsedListBlocks(db);
    }
    TsString name;
    bool explode = false, cancelled = false;
    TsDbObjectId blockId = tsedResolveInsertRequest(db, request, true, name, explode, cancelled);
    if (blockId.isNull()) return;
    auto ref = std::make_unique<TsDbBlockReference>(TsGePoint3d(), blockId);
    TsEdInsertJig jig(ref.get());
    jig.setDispPrompt(u"\nSpecify insertion point: ");
    if (jig.drag() != TsEdJig::kNormal) return;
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
    if (path.length() >= 2 && path.startsWith(u"\"") && path.endsWith(u"\"")) path = path.mid(1, path.length() - 2);
    if (path.isEmpty()) return;
    if (tsedFindFile(path, found) != TsRt::Normal) {
        tsutPrintf(u"\nFile \"%s\" not found.", path);
        return;
    }
    TsDbDatabase source(false, true);
    if (Tsro::ErrorStatus es = source.readDwgFile(found); es != Tsro::eOk) {
        tsutPrintf(u"\nCannot read \"%s\": %s.", found, TsApInput::statusText(es));
        return;
    }
    TsGePoint3d at;
    if (TsApInput::getPoint(u"\nSpecify insertion point: ", at) != TsRt::Normal) return;
    if (Tsro::ErrorStatus es = db->insert(TsGeMatrix3d::translation(at.asVector()), &source); es != Tsro::eOk)
        tsutPrintf(u"\nCannot drop \"%s\": %s.", found, TsApInput::statusText(es));
}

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
        if (!e) continue;
        Tsro::ErrorStatus es;
        if (auto* ref = TsDbBlockReference::cast(e.get())) {
            // An array of the block (rows and columns) stays whole.
            es = ref->isArray() ? Tsro::eNotApplicable : ref->explodeToOwnerSpace();
        } else {
            std::vector<TsDbEntity*> parts;
            es = e->explode(parts);
            TsDbObjectPointer<TsDbBlockTableRecord> owner;
            if (es == Tsro::eOk) es = owner.open(e->ownerId(), TsDb::kForWrite);
            for (TsDbEntity* p : parts) {
                if (es == Tsro::eOk && owner->appendTsDbEntity(p) == Tsro::eOk) p->close();
                else delete p;
            }
        }
        if (es == Tsro::eOk) e->erase();
        else ++failed;
    }
    if (failed) tsutPrintf(u"\n%d objects could not be exploded.", failed);
}

namespace {

// The lineweights a drawing may carry, in hundredths of a millimetre.
constexpr int kStandardLineWeights[] = {0, 5, 9, 13, 15, 18, 20, 25, 30, 35, 40, 50,
                                        53, 60, 70, 80, 90, 100, 106, 120, 140, 158, 200, 211};

// The standard lineweight nearest to a width in millimetres (the thinner of two as near).
int nearestLineWeight(double millimetres) {
    const double hundredths = millimetres * 100.0;
    int best = kStandardLineWeights[0];
    for (int w : kStandardLineWeights)
        if (std::fabs(w - hundredths) < std::fabs(best - hundredths)) best = w;
    return best;
}

// A keyword value may come in its global form ("_BYLAYER").
TsString withoutUnderscore(const TsString& text) {
    TsString t = text.trimmed();
    return !t.isEmpty() && t[0] == u'_' ? t.mid(1) : t;
}

// The colour prompt of CHPROP: an index, ByLayer, ByBlock, "r,g,b" or "book$colour", or the
// keywords Truecolor (then "r,g,b") and COlorbook (then the book's and the colour's names).
// TsRt::Normal with the colour, TsRt::Error for one it cannot read (asked again), TsRt::Cancel.
int askChpropColor(TsCmColor& color) {
    TsString value;
    if (TsApInput::getText(u"\nNew color [Truecolor/COlorbook] <BYLAYER>: ", value, true) != TsRt::Normal)
        return TsRt::Cancel;
    const TsString word = withoutUnderscore(value);
    if (word.isEmpty()) {
        color = TsCmColor::byLayer();
        return TsRt::Normal;
    }
    TsString why;
    if (word.equalsNoCase(u"TRUECOLOR") || word.equalsNoCase(u"T")) {
        if (TsApInput::getText(u"\nRed,Green,Blue: ", value, true) != TsRt::Normal) return TsRt::Cancel;
        TsString rgb = withoutUnderscore(value);
        if (rgb.startsWithNoCase(u"RGB:")) rgb = rgb.mid(4);
        if (rgb.find(u',') != TsString::npos && tsCmParseColor(rgb, false, color, &why) && color.isByColor())
            return TsRt::Normal;
        tsutPrint(u"\nA true colour is three numbers from 0 to 255.");
        return TsRt::Error;
    }
    if (word.equalsNoCase(u"COLORBOOK") || word.equalsNoCase(u"CO")) {
        TsString book, name;
        if (TsApInput::getText(u"\nEnter Color Book name: ", book, true) != TsRt::Normal) return TsRt::Cancel;
        if (TsApInput::getText(u"\nEnter color name: ", name, true) != TsRt::Normal) return TsRt::Cancel;
        if (tsCmFindBookColor(book, name, color)) return TsRt::Normal;
        tsutPrintf(u"\nColor \"%s\" not found in color book \"%s\".", name.trimmed(), book.trimmed());
        return TsRt::Error;
    }
    if (tsCmParseColor(value, true, color, &why)) return TsRt::Normal;
    tsutPrintf(u"\nNot a colour: %s.", why);
    return TsRt::Error;
}

}  // namespace

// Changes the properties of objects: colour (an index, ByLayer, ByBlock, a true colour or a
// colour book's), layer, linetype, linetype scale, lineweight (in millimetres, the nearest
// standard one taken).
TS_HOST_COMMAND(CHPROP) {
    bool cancelled = false;
    TsDbObjectIdArray ids = selectChangeable(u"\nSelect objects: ", cancelled);
    if (cancelled || ids.empty()) return;
    TsDbDatabase* db = tsdbWorkingDatabase();
    for (;;) {
        TsString prop;
        int rc = TsApInput::getKeyword(u"\nEnter property to change [Color/LAyer/LType/ltScale/LWeight]: ",
                                       {u"Color", u"LAyer", u"LType", u"ltScale", u"LWeight"}, prop);
        if (rc != TsRt::Normal) return;
        TsString value;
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
            TsCmColor color;
            rc = askChpropColor(color);
            if (rc == TsRt::Cancel) return;
            if (rc != TsRt::Normal) continue;
            apply([&](TsDbEntity* e) { return e->setColor(color); });
        } else if (prop == u"LAyer") {
            if (TsApInput::getText(u"\nEnter new layer name: ", value, true) != TsRt::Normal) return;
            TsDbObjectPointer<TsDbLayerTable> layers(db->layerTableId(), TsDb::kForRead);
            TsDbObjectId layer;
            if (!layers || layers->getAt(value.trimmed(), layer) != Tsro::eOk) {
                tsutPrintf(u"\nLayer \"%s\" not found.", value.trimmed());
                continue;
            }
            apply([&](TsDbEntity* e) { return e->setLayer(layer); });
        } else if (prop == u"LType") {
            if (TsApInput::getText(u"\nEnter new linetype name: ", value, true) != TsRt::Normal) return;
            TsDbObjectPointer<TsDbLinetypeTable> types(db->linetypeTableId(), TsDb::kForRead);
            TsDbObjectId lt;
            const TsString name = value.trimmed();
            // "_BYLAYER" is the global form of ByLayer; a name of the table is taken as it stands first.
            if (!types || (types->getAt(name, lt) != Tsro::eOk && types->getAt(withoutUnderscore(name), lt) != Tsro::eOk)) {
                tsutPrintf(u"\nLinetype \"%s\" not found.", name);
                continue;
            }
            apply([&](TsDbEntity* e) { return e->setLinetype(lt); });
        } else if (prop == u"ltScale") {
            double s = 1;
            if (TsApInput::getReal(u"\nSpecify new linetype scale: ", s, false) != TsRt::Normal) return;
            apply([&](TsDbEntity* e) { return e->setLinetypeScale(s); });
        } else {
            if (TsApInput::getText(u"\nEnter new lineweight [ByLayer/ByBlock/Default]: ", value) != TsRt::Normal) return;
            const TsString word = withoutUnderscore(value);
            int w = 0;
            double mm = 0;
            if (word.equalsNoCase(u"BYLAYER")) w = TsDbLineWeight::kByLayer;
            else if (word.equalsNoCase(u"BYBLOCK")) w = TsDbLineWeight::kByBlock;
            else if (word.equalsNoCase(u"DEFAULT")) w = TsDbLineWeight::kDefault;
            else if (word.toDouble(mm) && mm >= 0 && mm <= 10) w = nearestLineWeight(mm);
            else {
                tsutPrint(u"\nA lineweight in millimetres, ByLayer, ByBlock or Default is required.");
                continue;
            }
            apply([&](TsDbEntity* e) { return e->setLineWeight(w); });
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
    if (!tsedLooksLikeDrawingPath(path)) path += u".dwg";
    path = tsPalAbsolutePath(path);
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
    TsDbDatabase* out = nullptr;
    Tsro::ErrorStatus es;
    if (which == u"*") {
        es = db->wblock(out);
    } else if (!which.isEmpty()) {
        TsString name = which == u"=" ? TsDbSymbolUtilities::blockNameFromInsertPathName(path) : which;
        TsDbObjectId block = tsedBlockNamed(db, name);
        if (block.isNull()) {
            tsutPrintf(u"\nBlock \"%s\" not found.", name);
            return;
        }
        es = db->wblock(out, block);
    } else {
        TsGePoint3d base;
        if (TsApInput::getPoint(u"\nSpecify insertion base point: ", base) != TsRt::Normal) return;
        TsDbObjectIdArray ids;
        if (TsApInput::selectObjects(u"\nSelect objects: ", ids) != TsRt::Normal || ids.empty()) return;
        es = db->wblock(out, ids, base);
    }
    std::unique_ptr<TsDbDatabase> written(out);
    if (es == Tsro::eOk && !written->lastCopyMessage().isEmpty()) tsutPrintf(u"\n%s.", written->lastCopyMessage());
    // A module may ask for the file format of the next write through the environment setting.
    int version = 0;
    TsString format;
    long long code = -1;
    if (tsedGetEnv(u"SAVEHOOK_SAVEFORMAT_OVERRIDE", format) == TsRt::Normal && format.trimmed().toInt(code) && code >= 0)
        version = tsdbVersionOfSaveFormat(static_cast<int>(code), path.endsWithNoCase(u".dxf"));
    if (es == Tsro::eOk) es = written->saveAs(path, version);
    if (es != Tsro::eOk) {
        TsString why = written ? written->lastWriteMessage() : TsString();
        TsString text = TsString::format(u"Cannot write \"%s\": %s", path, TsApInput::statusText(es));
        if (!why.isEmpty()) text += TsString::format(u" (%s)", why);
        tsutPrintf(u"\n%s.", text);
        tsHostCommandFailed(text);
    } else {
        tsutPrintf(u"\nWritten to %s.", written->fileName());
    }
}

namespace {
void undoSteps(int count) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    TsDbUndoJournal* journal = db ? db->undoJournal() : nullptr;
    int done = journal ? journal->undoSteps(count) : 0;
    if (done == 0) tsutPrint(u"\nEverything has been undone.");
}
}  // namespace

// Undoes the last command.
TS_HOST_COMMAND(U) { undoSteps(1); }

TS_HOST_COMMAND(UNDO) {
    int count = 1;
    int rc = TsApInput::getInteger(u"\nEnter the number of operations to undo <1>: ", count);
    if (rc != TsRt::Normal && rc != TsRt::None) return;
    if (count < 1) return;
    undoSteps(count);
}
