// TsBlock.pmx: the host's block dialogs (Block Definition, Write Block, Drawing Preview). It
// offers the service "TsroBlockDialogs" and the class "TsApHostBlockReplaceDialogParams". This
// host shows the dialogs on the command line: each field is asked in turn, an empty answer keeps
// the record's value, "^C" or the end of input cancels the dialog (return code 2). The console copy
// shows no dialogs. The dialogs read and fill the parameters through their inline accessors only.

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/symutil.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/selset.h"
#include "host/gs/gdiplus.h"
#include "host/gs/glint.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/appservices.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "tsblock/module/host_dialogs.h"

#include <memory>
#include <optional>

#include <png.h>

#include <unistd.h>

namespace {

// Asks the fields of the block dialogs on the command line and writes the answers straight into
// the caller's parameter record. The two question dialogs check the parameters with usable() and
// hand their questions to runDialog(), which sets the return code; an ask function that is
// cancelled throws Cancelled, which unwinds to runDialog() from any depth. The questions run in a
// fixed order, since later ones use the name, base point and objects given earlier. The preview
// dialog asks nothing and goes past runDialog() to makeThumbnail().
const TsString kServiceName(u"TsroBlockDialogs");
TsRxModuleService* gService = nullptr;
TsRxClass* gReplaceParamsClass = nullptr;

// A dialog answered "^C" or ran out of input.
struct Cancelled {};

TsString onOff(bool on) { return on ? TsString(u"Yes") : TsString(u"No"); }

// Blanks around the answer are trimmed, so an answer of blanks alone also keeps the current text.
// A text can therefore be replaced here but not cleared.
TsString askText(const TsString& label, const TsString& current, bool spaces = true) {
    TsString answer;
    if (tsedGetString(spaces ? 1 : 0, TsString::format(u"\n%s <%s>: ", label, current), answer) != TsRt::Normal)
        throw Cancelled{};
    answer = answer.trimmed();
    return answer.isEmpty() ? current : answer;
}

// Enter is not told apart here as it is in askChoice and askInteger: the default goes to getYesNo,
// and a result other than Normal cancels.
bool askYesNo(const TsString& question, bool current) {
    bool answer = current;
    if (TsApInput::getYesNo(TsString::format(u"\n%s [Yes/No] <%s>: ", question, onOff(current)), current, answer) !=
        TsRt::Normal)
        throw Cancelled{};
    return answer;
}

// One of the choices, as listed; Enter keeps the current one.
TsString askChoice(const TsString& label, const std::vector<TsString>& choices, const TsString& current) {
    TsString list;
    for (const TsString& c : choices) list += (list.isEmpty() ? TsString() : TsString(u"/")) + c;
    TsString answer;
    const int rc = TsApInput::getKeyword(TsString::format(u"\n%s [%s] <%s>: ", label, list, current), choices, answer);
    if (rc == TsRt::None) return current;
    if (rc != TsRt::Normal) throw Cancelled{};
    return answer;
}

// The range is tested on typed values only; Enter returns the current value as it is. With 0 to
// 24, an answer of 30 prints the range and asks again.
int askInteger(const TsString& label, int current, int low, int high) {
    for (;;) {
        int value = current;
        const int rc = TsApInput::getInteger(TsString::format(u"\n%s <%d>: ", label, current), value, true);
        if (rc == TsRt::None) return current;
        if (rc != TsRt::Normal) throw Cancelled{};
        if (value >= low && value <= high) return value;
        tsutPrintf(u"\nA value from %d to %d is required.", low, high);
    }
}

// The base point: typed in the current UCS, kept in its coordinates.
void askBasePoint(CBlockData& data) {
    TsGeMatrix3d ucs;
    tsdbUcsMatrix(ucs);
    TsGePoint3d inUcs(data.point[0], data.point[1], data.point[2]);
    // getPoint is given world coordinates, so the stored point is transformed before the call and
    // back after it. With the UCS origin moved to (10,0,0), a stored (2,3,0) is offered as
    // (12,3,0), and a picked (15,3,0) is stored as (5,3,0). The transform runs on a copy because
    // the prompt still shows inUcs.
    TsGePoint3d world = TsGePoint3d(inUcs).transformBy(ucs);
    const int rc = TsApInput::getPoint(
        TsString::format(u"\nSpecify base point <%g,%g,%g>: ", inUcs.x, inUcs.y, inUcs.z), world, nullptr, true);
    // Enter leaves the stored point untouched, which spares it the rounding of a trip through the
    // matrix and its inverse.
    if (rc == TsRt::None) return;
    if (rc != TsRt::Normal) throw Cancelled{};
    inUcs = world.transformBy(ucs.inverse());
    data.point[0] = inUcs.x;
    data.point[1] = inUcs.y;
    data.point[2] = inUcs.z;
}

// The objects as a selection set the caller frees; none selected gives no set.
void askObjects(TsApHostBlockDialogParams& params) {
    TsDbObjectIdArray ids;
    const int rc = TsApInput::selectObjects(u"\nSelect objects: ", ids);
    // Only a cancel ends the dialog. Other results go on to the empty test, so a dialog can
    // continue without objects.
    if (rc == TsRt::Cancel) throw Cancelled{};
    if (ids.empty()) return;
    TsDsName set;
    // Called without an entity or a set, this begins the set that the loop below adds to.
    if (tsedSSAdd(nullptr, nullptr, set) != TsRt::Normal) return;
    int count = 0;
    for (TsDbObjectId id : ids) {
        TsDsName entity;
        // Objects that get no entity name or cannot be added are passed over and not counted.
        if (tsdbGetTsDsName(entity, id) == Tsro::eOk && tsedSSAdd(&entity, &set, set) == TsRt::Normal) ++count;
    }
    // Name and length belong together: freeObjects and iconOfObjects take a length above 0 as the
    // sign that the name stands for a set.
    params.setSsName(set.v);
    params.setSsLength(count);
    tsutPrintf(u"\n%d found", count);
}

void freeObjects(TsApHostBlockDialogParams& params) {
    if (params.ssLength() <= 0) return;
    TsDsName set;
    set.v[0] = params.ssName()[0];
    set.v[1] = params.ssName()[1];
    tsedSSFree(set);
    // With length and name back at zero, a second call returns at the top and does not free the
    // set twice.
    params.setSsLength(0);
    const std::int64_t none[2] = {0, 0};
    params.setSsName(none);
}

// A current value other than convert or delete is shown as Retain, and Retain is stored as
// kBlockPostNone.
BLOCK_POSTPROCESS askObjectsAction(BLOCK_POSTPROCESS current) {
    auto nameOf = [](BLOCK_POSTPROCESS p) {
        return p == kBlockPostConvertToReference ? u"Convert" : p == kBlockPostDelete ? u"Delete" : u"Retain";
    };
    const TsString answer = askChoice(u"Objects", {u"Retain", u"Convert", u"Delete"}, nameOf(current));
    if (answer == u"Convert") return kBlockPostConvertToReference;
    if (answer == u"Delete") return kBlockPostDelete;
    return kBlockPostNone;
}

// The caller closes the table it gets. Null means there is no working database or its table could
// not be opened.
TsDbBlockTable* openBlockTable() {
    TsDbDatabase* db = tsdbWorkingDatabase();
    TsDbBlockTable* table = nullptr;
    if (!db || db->getBlockTable(table, TsDb::kForRead) != Tsro::eOk) return nullptr;
    return table;
}

bool blockExists(const TsString& name) {
    TsDbBlockTable* table = openBlockTable();
    if (!table) return false;
    const bool has = table->has(name);
    // Closed before the answer is returned, so the prompts that follow do not run with the table
    // open.
    table->close();
    return has;
}

// A valid block name; an existing one only when the user redefines it.
TsString askBlockName(const TsString& current) {
    for (;;) {
        // Each round offers the name the dialog began with, not the one just rejected.
        TsString name = askText(u"Block name", current);
        // This call may alter the name, so the empty test and the validation come after it.
        TsDbSymbolUtilities::preValidateSymbolName(name, true);
        if (name.isEmpty()) {
            tsutPrint(u"\nA block name is required.");
            continue;
        }
        // The naming rules depend on the working database: extended names are accepted unless it
        // is in compatibility mode.
        const bool extended = !TsDbSymbolUtilities::compatibilityMode(tsdbWorkingDatabase());
        if (TsDbSymbolUtilities::validateSymbolName(name, true, false, extended) != Tsro::eOk) {
            tsutPrintf(u"\n\"%s\" is no valid block name.", name);
            continue;
        }
        // The default is No, so Enter leads back to the name question; a cancel here leaves the
        // loop and the whole dialog.
        if (blockExists(name) &&
            !askYesNo(TsString::format(u"Block \"%s\" is already defined. Redefine it?", name), false))
            continue;
        return name;
    }
}

// The host's renderer draws a block record into a PNG file beside the host's other temporary
// files; the file's bytes, or empty when nothing could be drawn.
std::string pngOfBlock(TsDbObjectId block, int width, int height) {
    // The process id keeps hosts that share the temporary folder apart, and the serial keeps the
    // calls of one host apart.
    static int serial = 0;
    const TsString path =
        tsPalJoin(tsPalTempRoot(), TsString::format(u"tsblock-preview-%d-%d.png", static_cast<int>(getpid()), ++serial));
    std::string bytes;
    if (tsedMakeBlockPreview(block, path, width, height, 0.9) == Tsro::eOk) tsPalReadFile(path, bytes);
    // Removed whether or not the drawing succeeded, so a partly written picture does not stay
    // behind.
    tsPalRemoveFile(path);
    return bytes;
}

// The selected objects drawn as they would be in a block of their own.
std::string iconOfObjects(const TsApHostBlockDialogParams& params, const CBlockData& data) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db || params.ssLength() <= 0) return std::string();
    TsDsName set;
    set.v[0] = params.ssName()[0];
    set.v[1] = params.ssName()[1];
    TsDbObjectIdArray ids;
    int length = 0;
    tsedSSLength(set, length);
    for (int i = 0; i < length; ++i) {
        TsDsName entity;
        TsDbObjectId id;
        if (tsedSSName(set, i, entity) == TsRt::Normal && tsdbGetObjectId(id, entity) == Tsro::eOk) ids.push_back(id);
    }
    TsDbDatabase* out = nullptr;
    // The base point is passed along so that the copy is laid out around it as the block would be;
    // askBasePoint must have run before.
    if (db->wblock(out, ids, TsGePoint3d(data.point[0], data.point[1], data.point[2])) != Tsro::eOk) return std::string();
    // Owns the copy until the function returns. The model space id belongs to that database, so it
    // has to outlive the drawing.
    std::unique_ptr<TsDbDatabase> copy(out);
    return pngOfBlock(copy->modelSpaceId(), 32, 32);
}

// None gives no icon; Create draws the selected objects into it.
void askIcon(const TsApHostBlockDialogParams& params, CBlockData& data) {
    const TsString answer = askChoice(u"Block icon", {u"None", u"Create"}, data.iconKind == 0 ? u"None" : u"Create");
    data.iconKind = answer == u"None" ? 0 : 1;
    // Old bytes go first, so an icon of an earlier run cannot survive a change to None or a failed
    // drawing. iconKind 1 with no bytes means that nothing could be drawn, for instance because no
    // objects were selected.
    data.iconBytes.clear();
    if (data.iconKind == 0) return;
    const std::string png = iconOfObjects(params, data);
    data.iconBytes.assign(png.begin(), png.end());
}

// Starts the imaging library for one use and shuts it down again.
struct ImagingScope {
    // Zero stands for a library that did not start; the destructor then shuts nothing down.
    std::uintptr_t token = 0;
    ImagingScope() {
        GdiplusStartupInput input;
        if (GdiplusStartup(&token, &input, nullptr) != 0) token = 0;
    }
    ~ImagingScope() {
        if (token) GdiplusShutdown(token);
    }
    // A copy would shut the same token down a second time.
    ImagingScope(const ImagingScope&) = delete;
    ImagingScope& operator=(const ImagingScope&) = delete;
};

// The drawing's model space (or the external reference's block) as the picture drawings store.
bool makeThumbnail(TsDbDatabase* db, TsDbObjectId xrefBlock) {
    // A null id selects the model space.
    const TsDbObjectId block = xrefBlock.isNull() ? db->modelSpaceId() : xrefBlock;
    static int serial = 0;
    const TsString path =
        tsPalJoin(tsPalTempRoot(), TsString::format(u"tsblock-thumb-%d-%d.png", static_cast<int>(getpid()), ++serial));
    std::string png;
    if (tsedMakeBlockPreview(block, path, 256, 188, 0.9) == Tsro::eOk) tsPalReadFile(path, png);
    tsPalRemoveFile(path);
    // Drawings store their picture as a bitmap: the PNG's pixels go into one.
    png_image decoded{};
    // libpng refuses the structure unless its version is set before the first call.
    decoded.version = PNG_IMAGE_VERSION;
    if (png.empty() || !png_image_begin_read_from_memory(&decoded, png.data(), png.size())) return false;
    // The format is chosen after the header is read and before the buffer is sized, because
    // PNG_IMAGE_SIZE depends on both. A picture of 256 by 188 takes 4 bytes a pixel: 1024 a row
    // and 192512 in all.
    decoded.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(decoded));
    // A row stride of 0 means rows without gaps, which matches the stride given to the bitmap
    // below.
    if (!png_image_finish_read(&decoded, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&decoded);
        return false;
    }
    // Declared before the bitmap is made and destroyed at the return, so the library runs until
    // after the bitmap is disposed of.
    ImagingScope imaging;
    GpBitmap* bitmap = nullptr;
    bool made = false;
    if (imaging.token &&
        GdipCreateBitmapFromScan0(static_cast<int>(decoded.width), static_cast<int>(decoded.height),
                                  static_cast<int>(PNG_IMAGE_ROW_STRIDE(decoded)), Gdiplus::PixelFormat32bppARGB, pixels.data(),
                                  &bitmap) == Gdiplus::Ok &&
        bitmap) {
        const std::string bmp = tsGsEncodeBmp(*bitmap);
        GdipDisposeImage(bitmap);
        // The database is touched only once a complete bitmap exists; a failure at an earlier step
        // leaves its picture alone.
        if (!bmp.empty()) {
            db->setThumbnailBitmap(bmp);
            made = true;
        }
    }
    return made;
}

// A block being redefined shows its own properties; a new one is explodable unless told otherwise.
void startFromBlock(CBlockData& data) {
    TsDbBlockTable* table = openBlockTable();
    TsDbObjectId id;
    if (table) {
        table->getAt(data.name, id);
        table->close();
    }
    TsDbObjectPointer<TsDbBlockTableRecord> btr(id, TsDb::kForRead);
    if (!btr) {
        data.bExplodable = true;
        return;
    }
    data.units = btr->blockInsertUnits();
    data.description = btr->comments();
    data.bExplodable = btr->explodable();
    data.bUniformScale = btr->blockScaling() == TsDb::kUniform;
    data.bAnnotative = btr->isAnnotative();
    data.bMatchOrientation = btr->paperOrientation();
    // An existing icon makes Create the default in askIcon, which then draws a new one from the
    // selected objects.
    data.iconKind = btr->hasPreviewIcon() ? 1 : 0;
}

bool usable(TsApHostDialogParams* params, TsApHostBlockDialogParams*& block) {
    block = nullptr;
    if (!params) return false;
    // The class is looked up by name and tested before the static_cast, which checks nothing
    // itself. If the class is not registered, the parameters are refused.
    TsRxClass* cls = tsrxFindTsRxClass(u"TsApHostBlockDialogParams");
    if (!cls || !params->isKindOf(cls)) return false;
    block = static_cast<TsApHostBlockDialogParams*>(params);
    return true;
}

bool consoleCopy() { return TsHostApplicationServices::current()->role() == TsHostRole::Console; }

// Runs a dialog's questions; after a cancel (code 2) the caller reads nothing of them.
template <class Questions>
Tsro::ErrorStatus runDialog(TsApHostBlockDialogParams* params, Questions questions) {
    // The status is eOk here and after a cancel alike, so a caller has to read the return code to
    // learn whether there are answers.
    if (consoleCopy()) {
        params->setReturnCode(TsApHostDialogParams::kCancel);
        return Tsro::eOk;
    }
    // Answers are stored as they are given and a cancel does not take them back, so the record may
    // then hold a mix of old and new values.
    CBlockData& data = params->editBlockData();
    try {
        questions(data);
        params->setReturnCode(TsApHostDialogParams::kOk);
    } catch (const Cancelled&) {
        // After OK the selection set is the caller's to free; after a cancel nobody else will, so
        // it is freed here. Exceptions other than Cancelled pass through without this step.
        freeObjects(*params);
        params->setReturnCode(TsApHostDialogParams::kCancel);
        tsutPrint(u"\n*Cancel*");
    }
    return Tsro::eOk;
}

// A drawing open in the host cannot be written over.
bool isOpenDrawing(const TsString& path) {
    TsApDocumentManager* docs = tsDocManagerPtr();
    if (!docs) return false;
    // Both paths are made canonical, so different spellings of one file compare equal. Documents
    // without a file name are skipped.
    const TsString wanted = tsPalCanonicalPath(path);
    for (TsApDocument* doc : docs->documents()) {
        TsDbDatabase* db = doc->database();
        if (db && !db->fileName().isEmpty() && tsPalCanonicalPath(db->fileName()) == wanted) return true;
    }
    return false;
}

}  // namespace

extern "C" {

int tsrxEntryPoint(int message, void* packet) {
    if (message == kTsRxInitAppMsg) {
        tsrxDynamicLinker()->unlockModule(packet);
        if (!gService) gService = new TsRxModuleService(u"TsBlock.pmx");
        tsrxDynamicLinker()->registerService(kServiceName, gService);
        // A repeated load message reuses the class, while the hierarchy is rebuilt after it so
        // that the new class takes its place under its parent.
        if (!gReplaceParamsClass)
            gReplaceParamsClass = newTsRxClass(u"TsApHostBlockReplaceDialogParams", u"TsApHostDialogParams");
        tsrxBuildClassHierarchy();
    } else if (message == kTsRxUnloadAppMsg) {
        tsrxWithdrawService(kServiceName, gService);
        delete gService;
        gService = nullptr;
        if (gReplaceParamsClass) deleteTsRxClass(gReplaceParamsClass);
        gReplaceParamsClass = nullptr;
    }
    return 0;
}

Tsro::ErrorStatus TsBlockDefineDialog(TsApHostDialogParams* in) {
    TsApHostBlockDialogParams* params = nullptr;
    if (!usable(in, params)) return Tsro::eInvalidInput;
    return runDialog(params, [&](CBlockData& data) {
        data.name = askBlockName(data.name);
        // Needs the final name, and comes before the other questions so that a redefined block's
        // own properties become their defaults.
        startFromBlock(data);
        askBasePoint(data);
        askObjects(*params);
        data.postProcess = askObjectsAction(data.postProcess);
        // Comes after the base point and the objects because the icon is drawn from both.
        askIcon(*params, data);
        data.units = askInteger(u"Block unit", data.units, 0, 24);
        data.description = askText(u"Description", data.description);
        data.bAnnotative = askYesNo(u"Annotative?", data.bAnnotative);
        // Without annotative the question is skipped and the flag becomes false, whatever it was
        // before.
        data.bMatchOrientation = data.bAnnotative && askYesNo(u"Match orientation to layout?", data.bMatchOrientation);
        data.bUniformScale = askYesNo(u"Scale uniformly?", data.bUniformScale);
        data.bExplodable = askYesNo(u"Allow exploding?", data.bExplodable);
        // Asked only when the caller supplied a hyperlink dialog; an empty answer sets no link.
        if (params->getITsHlinkDialog()) {
            const TsString link = askText(u"Hyperlink", TsString());
            if (!link.isEmpty()) params->setCachedHlink(new _HLINK{link, TsString(), TsString()});
        }
        params->setOpenBEdit(askYesNo(u"Open in block editor?", params->openBEdit()));
    });
}

Tsro::ErrorStatus TsBlockWriteDialog(TsApHostDialogParams* in) {
    TsApHostBlockDialogParams* params = nullptr;
    if (!usable(in, params)) return Tsro::eInvalidInput;
    return runDialog(params, [&](CBlockData& data) {
        // If both flags are set, the entire drawing wins. The answer is written back as at most
        // one true flag, and both false means Block.
        const TsString current = data.bWriteEntireDrawing ? u"Entire" : data.bWriteObjects ? u"Objects" : u"Block";
        const TsString source = askChoice(u"Source", {u"Block", u"Entire", u"Objects"}, current);
        data.bWriteEntireDrawing = source == u"Entire";
        data.bWriteObjects = source == u"Objects";
        if (source == u"Block") {
            for (;;) {
                // The name is stored before it is tested, so a name that is not found becomes the
                // default of the next round.
                data.name = askText(u"Block name", data.name);
                if (blockExists(data.name)) break;
                tsutPrintf(u"\nBlock \"%s\" not found.", data.name);
            }
        } else if (source == u"Objects") {
            askBasePoint(data);
            askObjects(*params);
            data.postProcess = askObjectsAction(data.postProcess);
        }
        for (;;) {
            data.blockPath = askText(u"File name and path", data.blockPath);
            if (data.blockPath.isEmpty()) {
                tsutPrint(u"\nA file name is required.");
                continue;
            }
            // The path is tested as soon as it is typed, so the user can choose another here
            // before the caller writes anything.
            if (isOpenDrawing(data.blockPath)) {
                tsutPrintf(u"\n\"%s\" is open in the host and cannot be written.", data.blockPath);
                continue;
            }
            break;
        }
        data.units = askInteger(u"Insert units", data.units, 0, 24);
        data.saveFormat = askInteger(u"File format", data.saveFormat, 0, 64);
    });
}

// Draws the database, or its external reference's block, into its thumbnail; no prompt. A database
// that draws nothing keeps the picture it had and the dialog answers cancel.
Tsro::ErrorStatus TsDrawingPreviewDialog(TsApHostDialogParams* in) {
    TsApHostBlockDialogParams* params = nullptr;
    if (!usable(in, params) || !params->database()) return Tsro::eInvalidInput;
    // Does not depend on the host's role, so a preview is made in the console copy too. Here a
    // failure shows in the status as well as in the return code.
    const bool made = makeThumbnail(params->database(), params->xrefBtrId());
    params->setReturnCode(made ? TsApHostDialogParams::kOk : TsApHostDialogParams::kCancel);
    return made ? Tsro::eOk : Tsro::eNoPreview;
}

}  // extern "C"
