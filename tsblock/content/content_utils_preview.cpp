// Previews of blocks and drawings as bitmaps, the switches that choose how they are made, and the
// settings readers that go with them.

#include "tsblock/content/content_utils.h"

#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/light.h"
#include "host/ed/editor.h"
#include "host/ed/view.h"
#include "host/gs/glint.h"
#include "host/pal/env.h"
#include "host/pal/fs.h"
#include "host/pal/platform.h"
#include "host/pal/process.h"
#include "host/rx/sysvar.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/block_utils.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/insert/db_database_data.h"
#include "tsblock/insert/drag_drop.h"
#include "tsblock/insert/original_filepath.h"
#include "tsblock/metadata/gs_preview.h"
#include "tsblock/module/palisade_repository.h"

#include <dlfcn.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace PAL = Morvane::Tessaro::PAL;

namespace {

// Produces bitmaps of drawings and blocks and decides which drawing route a preview takes. A
// drawing's stored picture is tried before its model space is drawn, and a block is drawn through
// a BlockPreviewGsContext that is set up, filled, rendered, copied from and cleaned up in that
// order. A long block drawing can stop and resume through the caller's state object. The choice of
// route rests on a flag read once and on system variables cached by reactors, which are made on
// first use and must be dropped with removePreviewSettingReactors. The rest answers queries on
// system blocks, folders and settings.
const TsString kPreviewMethodVariable = u"*PALISADE_PREVIEWGENMETHOD";
const TsString kLocalServerVariable = u"*PALISADE_USELOCALSERVER";
const TsString kGlintBackgroundVariable = u"*GLINTPREVIEWBGCOLOR";

// A variable's value cached by its reactor: read when made, again on each change; a read that
// fails keeps the value before.
class TsRxCachedIntSysvarReactor : public TsRxVariableReactor {
public:
    TsRxCachedIntSysvarReactor(const TsString& variable, int initial) : m_variable(variable), m_value(initial) {
        // If the dictionary or the variable is not there yet, no reactor is registered and the
        // object keeps its initial value for its whole life.
        if (TsRxVariable* v = variable_()) {
            read(v);
            v->addReactor(this);
        }
    }
    ~TsRxCachedIntSysvarReactor() override {
        // Looks the variable up again by name instead of keeping a pointer, so a dictionary that
        // has gone by then is simply skipped.
        if (TsRxVariable* v = variable_()) v->removeReactor(this);
    }
    // The value passed in is ignored; the variable is read again, so the checks in read cover
    // changes as well as the first load.
    void changed(const TsRxVariable* variable, const TsVarValue&) override { read(variable); }
    int value() const { return m_value; }

private:
    TsRxVariable* variable_() const {
        TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
        return vars ? vars->getVariable(m_variable) : nullptr;
    }
    void read(const TsRxVariable* v) {
        TsVarValue value;
        // All three conditions must hold before m_value is touched, which is what keeps the
        // earlier value after a failed read or one of another type.
        if (v && v->getValue(value) == Tsro::eOk && value.isInteger()) m_value = static_cast<int>(value.integer);
    }
    TsString m_variable;
    int m_value;
};

class TsRxPreviewGenMethodSysvarReactor : public TsRxCachedIntSysvarReactor {
public:
    TsRxPreviewGenMethodSysvarReactor() : TsRxCachedIntSysvarReactor(kPreviewMethodVariable, 0) {}
};

class TsRxLocalServerUsageSysvarReactor : public TsRxCachedIntSysvarReactor {
public:
    TsRxLocalServerUsageSysvarReactor() : TsRxCachedIntSysvarReactor(kLocalServerVariable, 3) {}
};

TsRxPreviewGenMethodSysvarReactor*& previewMethodReactor() {
    // The pointer starts null and is returned by reference, so getPreviewGenerateMethod can fill
    // it and removePreviewSettingReactors can empty it.
    static TsRxPreviewGenMethodSysvarReactor* r = nullptr;
    return r;
}
TsRxLocalServerUsageSysvarReactor*& localServerReactor() {
    static TsRxLocalServerUsageSysvarReactor* r = nullptr;
    return r;
}

int targetOs() {
    // Asked once and kept, as the platform cannot change while the process runs.
    static const int id = PAL::Platform::getTargetOS();
    return id;
}


// The host's database library beside the host, freed when the process ends.
struct DatabaseLibrary {
    void* handle = nullptr;
    ~DatabaseLibrary() {
        if (handle) dlclose(handle);
    }
};
DatabaseLibrary& databaseLibrary() {
    static DatabaseLibrary library;
    return library;
}

void* databaseLibraryFunction(const char* name) {
    // A reference to the shared handle, so the load below is stored for later calls, and a handle
    // set beforehand through databaseLibraryHandle is used as it is. A failed load leaves it null,
    // and the next call tries again.
    void*& handle = databaseLibraryHandle();
    if (!handle) {
        TsString folder = tsPalParentFolder(tsPalExecutablePath());
        std::string path = folder.isEmpty() ? "tsdb25.dll" : tsPalNativePath(tsPalJoin(folder, u"tsdb25.dll"));
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // Null covers both a library that did not load and a name it does not export; callers must
    // test for it.
    return handle ? dlsym(handle, name) : nullptr;
}

// The bitmap of a context that drew a whole picture, unless the picture is blank.
HBITMAP finishedBitmap(BlockPreviewGsContext& c) {
    if (isPreviewBitmapBlank(c) || isPreviewUnfinished(c)) return nullptr;
    // The caller gets a copy because the context is cleaned up straight after this call.
    return copyBitmap(c.renderedBitmap);
}

// Restores a variable's value when it goes, however the scope ends.
class SavedVariable {
public:
    // Remembers whether the read succeeded: if it did not, the destructor writes nothing, since
    // m_value would not hold the variable's own value.
    explicit SavedVariable(const TsString& name) : m_name(name) { m_saved = tsedGetVar(name, m_value) == TsRt::Normal; }
    ~SavedVariable() {
        if (m_saved) tsedSetVar(m_name, m_value);
    }
    // A copy would restore the variable a second time, perhaps after someone else had changed it.
    SavedVariable(const SavedVariable&) = delete;
    SavedVariable& operator=(const SavedVariable&) = delete;

private:
    TsString m_name;
    TsVarValue m_value;
    bool m_saved = false;
};

TsString onBoardingFolder(const TsString& valueName) {
    TsString value;
    TsString root = PAL::Settings::Roots::productGlobalRootName();
    // The product's own root is asked first. The base keys are tried only when that gives nothing,
    // in their given order, and the first non-empty value wins.
    if (!root.isEmpty()) TsPalisadeRepository::instance_localMachine()->readString(root, valueName, value);
    if (value.isEmpty())
        for (const TsString& key : PAL::Settings::getHKLMBaseProductGlobalRootKeys()) {
            TsString found;
            if (PAL::Settings::readLocalMachineProductValue(key, valueName, found) && !found.isEmpty()) {
                value = found;
                break;
            }
        }
    return value;
}

}  // namespace

void*& databaseLibraryHandle() { return databaseLibrary().handle; }

// ---- bitmaps ----

HBITMAP TsContentUtils::getDwgCachedBitmap(const TsString& path, int, int, const TsGsColor*) {
    using Reader = HBITMAP (*)(const char16_t* path);
    // The cast must match the exported function's real signature, as a lookup by name checks no
    // types. Size and background are ignored: the stored picture comes back as it was saved.
    auto read = reinterpret_cast<Reader>(databaseLibraryFunction("tsdbGetPreviewBitmapFromDwg"));
    return read ? read(path.c_str()) : nullptr;
}

HBITMAP TsContentUtils::GenerateDwgBitmap(const TsString& path, int width, int height, const TsGsColor* background) {
    // The stored picture wins even if its size differs from the one asked for; call
    // GenerateRefinedDwgBitmap to have the drawing rendered at width by height.
    if (HBITMAP stored = getDwgCachedBitmap(path, width, height, background)) return stored;
    return GenerateRefinedDwgBitmap(path, width, height, background);
}

HBITMAP TsContentUtils::GenerateRefinedDwgBitmap(const TsString& path, int width, int height,
                                                 const TsGsColor* background) {
    // The database lives only for this call, so the bitmap has to be finished before the return.
    TsDbDatabase db(false, true);
    if (db.readDwgFile(path, 4) != Tsro::eOk) return nullptr;
    return generateModelSpaceBitmap(&db, width, height, background);
}

HBITMAP TsContentUtils::generateModelSpaceBitmap(TsDbDatabase* db, int width, int height, const TsGsColor* background) {
    if (!db) return nullptr;
    BlockPreviewGsContext c;
    c.width = width;
    c.height = height;
    setUpPreviewGsView(c, background);
    c.flip = true;
    HBITMAP result = nullptr;
    TsDbObjectPointer<TsDbBlockTableRecord> space(db->modelSpaceId(), TsDb::kForRead);
    if (space) {
        Tsro::ErrorStatus es = collectPreviewDrawables(c, db, space.get());
        // The record is needed only while the drawables are collected, and is closed before the
        // view is updated and rendered.
        space.close();
        if (es == Tsro::eOk) {
            c.view->update();
            if (renderPreviewBitmap(c) == Tsro::eOk) result = finishedBitmap(c);
        }
    }
    // Reached on each path after the context is set up, whether or not a picture was made. An
    // early return added above would skip it.
    cleanUpPreviewGsContext(c);
    return result;
}

HBITMAP TsContentUtils::getBlockBitmap(const TsString& path, const TsString& blockName, int width, int height,
                                       const TsGsColor& background, bool usePalette,
                                       TsBlockPreviewGenerationlState* state) {
    // No block name means the whole drawing. This route takes neither state nor usePalette, so it
    // is not split into passes.
    if (blockName.isEmpty()) return GenerateDwgBitmap(path, width, height, &background);
    TsDbReuseableDatabasePtr db(path);
    if (!db) return nullptr;
    // The id belongs to the database held by db, which must stay in scope until the bitmap is
    // made.
    TsDbObjectId id = findBlockIdByName(blockName, db.get(), true);
    if (!id.isValid()) return nullptr;
    return getBlockBitmap(id, width, height, &background, usePalette, state);
}

HBITMAP TsContentUtils::getBlockBitmap(TsDbObjectId blockId, int width, int height, const TsGsColor* background,
                                       bool usePalette, TsBlockPreviewGenerationlState* state) {
    TsDbDatabase* db = blockId.database();
    TsDbObjectPointer<TsDbBlockTableRecord> record;
    if (!db || record.open(blockId, TsDb::kForRead) != Tsro::eOk) {
        // The block or its drawing went between passes: the caller's passes end here.
        if (state && state->pending) state->clear();
        return nullptr;
    }
    BlockPreviewGsContext c;
    c.width = width;
    c.height = height;
    c.useBlackForWhite = usePalette;
    setUpPreviewGsView(c, background);
    // A pending state means an earlier pass ran out of time. Its window, size, colours, drawables
    // and elapsed time replace the values set above, so the new pass continues the same picture
    // even if the caller now passes other sizes.
    if (state && state->pending) {
        c.window = state->window;
        c.keepView = state->keepView;
        c.flip = state->flip;
        c.width = state->width;
        c.height = state->height;
        c.useBlackForWhite = state->useBlackForWhite;
        if (c.device) c.device->setBackgroundColor(state->background);
        // Copies of the bitmap and the drawable set go into the context, so cleaning up this pass
        // does not touch what the state still holds.
        c.earlierBitmap = copyBitmap(state->bitmapSoFar);
        c.resuming = true;
        if (state->drawableSet) c.drawableSet = new GsDrawableSet(*state->drawableSet);
        c.elapsed = state->elapsed;
    }
    // Only a caller with a state gets time limits, since only such a caller can come back for
    // another pass.
    c.timeSlice = state ? kPreviewTimeSliceMs : 0;
    c.timeCap = state ? kPreviewTimeCapMs : 0;
    c.textSwitch = true;
    c.flip = true;
    Tsro::ErrorStatus es = collectPreviewDrawables(c, db, record.get());
    // Cleared once the saved values have been taken over and before rendering, so a pass that
    // fails does not leave the caller resuming for ever.
    if (state) state->pending = false;
    HBITMAP result = nullptr;
    if (es == Tsro::eOk) {
        c.view->update();
        if (renderPreviewBitmap(c) == Tsro::eOk) {
            // With a state, an unfinished picture is saved and the result stays null, so null does
            // not by itself mean failure. Without a state, finishedBitmap turns an unfinished
            // picture into null.
            if (state && isPreviewUnfinished(c)) savePreviewGenerationState(c, state);
            else result = finishedBitmap(c);
        }
    }
    record.close();
    cleanUpPreviewGsContext(c);
    return result;
}

bool TsContentUtils::makeBlockPreviewByGLINT(const TsString&, TsDbObjectId blockId, const TsString& pngPath, int width,
                                             int height, int red, int green, int blue) {
    if (blockId.isNull() || blockId.isErased()) return false;
    // Declared outside the try block, so the background variable is put back after a success, a
    // failure and an exception alike.
    SavedVariable saved(kGlintBackgroundVariable);
    try {
        // For red 255, green 128 and blue 0 the variable becomes "RGB:255,128,0". It must be set
        // before the preview is made.
        tsedSetVar(kGlintBackgroundVariable, TsVarValue::ofString(TsString::format(u"RGB:%d,%d,%d", red, green, blue)));
        // Success needs both the host's status and a file at pngPath.
        return tsedMakeBlockPreview(blockId, pngPath, width, height, 0.85) == Tsro::eOk && tsPalIsFile(pngPath);
    } catch (...) {
        // Whatever the host's drawing threw, the palette gets no picture and keeps running.
        return false;
    }
}

// ---- how previews are made ----

int& TsContentUtils::useGlintPreviewFlag() {
    // The setting is read on the first call only. Later changes to the environment or the method
    // variable have no effect; setUseGlintToGeneratePrview changes the flag through the returned
    // reference.
    static int flag = readGlintPreviewSetting();
    return flag;
}

int TsContentUtils::readGlintPreviewSetting() {
    TsString setting = getEnvironmentVariableValue(u"Palisade_USEGLINTFORPREVIEW");
    // The environment setting takes precedence. Without it the method variable decides: 0 or 1
    // switches the flag on, 2 or more switches it off.
    if (setting.isEmpty()) return getPreviewGenerateMethod() < 2 ? 1 : 0;
    return tsContentSettingIsOne(setting) ? 1 : 0;
}

bool tsContentSettingIsOne(const TsString& text) {
    // A decimal number after any blanks, whatever follows it; no number, or one out of range, is off.
    std::string narrow = text.toUtf8();
    const char* p = narrow.c_str();
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    // strtoll sets errno only on failure, so an old ERANGE would otherwise be taken for this
    // call's. " 1x" counts as one, while "10" and "x1" do not.
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    return v == 1;
}

bool TsContentUtils::useGlintToGeneratePreview() { return useGlintPreviewFlag() == 1; }
void TsContentUtils::setUseGlintToGeneratePrview(bool on) { useGlintPreviewFlag() = on ? 1 : 0; }

int TsContentUtils::getPreviewGenerateMethod() {
    TsRxPreviewGenMethodSysvarReactor*& r = previewMethodReactor();
    // Made on first use, and made afresh if asked again after removePreviewSettingReactors. Later
    // calls return the cached value without a lookup.
    if (!r) r = new TsRxPreviewGenMethodSysvarReactor();
    return r->value();
}

void TsContentUtils::removePreviewSettingReactors() {
    // Deleting the object unregisters it from its variable. The pointer is then set to null so
    // that a later call does not use the deleted object.
    delete previewMethodReactor();
    previewMethodReactor() = nullptr;
    delete localServerReactor();
    localServerReactor() = nullptr;
}

bool TsContentUtils::isCurrentVisualStyle2DWireframe() { return TsVSUtil::isCvpVS2dType() == TsVSUtil::kIs2dType; }

bool TsContentUtils::drawingContainsLights(TsDbDatabase* db) {
    if (!db) return false;
    TsDbObjectIdArray lights;
    if (TsLightServiceManager::getLightIds(db, lights, false) != Tsro::eOk || lights.empty()) return false;
    for (TsDbObjectId id : lights) {
        TsDbObjectPointer<TsDbEntity> light(id, TsDb::kForRead);
        // A light that cannot be opened is passed over, so one bad entry does not hide the others.
        if (!light) continue;
        switch (light->drawableType()) {
        case TsGiDrawable::kDistantLight:
        case TsGiDrawable::kPointLight:
        case TsGiDrawable::kSpotLight:
        case TsGiDrawable::kWebLight: return true;
        default: break;
        }
    }
    return false;
}

bool TsContentUtils::isCurrentDrawing(const TsString& path) {
    // An empty path stands for the current drawing, and so does the name "Drawing1.dwg" whatever
    // the working database is called.
    if (path.isEmpty()) return true;
    TsDbDatabase* db = tsdbWorkingDatabase();
    TsString current = db ? getDatabaseFileName(db) : TsString();
    return path.equalsNoCase(current) || path.equalsNoCase(u"Drawing1.dwg");
}

bool TsContentUtils::isCurrentDwgValidFor2DGlintPreview() {
    if (targetOs() == 3) return false;
    if (!tsedIsPlanView()) return false;
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return false;
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    // Both conditions are needed to refuse. The defaults 1 and 2 mean that values the dictionary
    // cannot supply do not refuse the preview.
    if (vars && vars->getInt16(u"TILEMODE", 1) == 0 && vars->getInt16(u"CVPORT", 2) == 1) return false;
    if (!isCurrentVisualStyle2DWireframe()) return false;
    if (tsedIsActiveViewportLocked(false, 0)) return false;
    // Comes last, after the cheaper tests, because it may open each light in the drawing.
    return !drawingContainsLights(db);
}

bool TsContentUtils::use3DgsForBlockPreview(const TsString& path, const TsString& blockName) {
    // True is the answer unless everything favours the other route: flag on, a named block, no
    // command running and the current drawing. Only then are the view and lights examined.
    if (useGlintPreviewFlag() != 1 || blockName.isEmpty() || tsedCommandActive() || !isCurrentDrawing(path)) return true;
    return !isCurrentDwgValidFor2DGlintPreview();
}

// ---- settings and folders ----

TsString TsContentUtils::getEnvironmentVariableValue(const TsString& name) { return tsPalGetEnv(name); }

bool TsContentUtils::isSystemBlock(TsDbObjectId blockId) {
    TsDbDatabase* db = blockId.database();
    if (!db) return false;
    {
        // The inner scope closes the record before the block editor and reference editing are
        // queried. A record that cannot be opened goes on to those checks.
        TsDbObjectPointer<TsDbBlockTableRecord> btr(blockId, TsDb::kForRead);
        if (btr && (btr->hasReservedName() || btr->isDependent() || btr->isLayout() || btr->isAnonymous() ||
                    btr->isFromExternalReference() || btr->isFromOverlayReference()))
            return true;
    }
    TsDbObjectId edited;
    // A block open in the block editor counts as a system block for as long as it is edited, as do
    // those affected by reference editing below.
    if (BUgetBEditBTR(edited) && edited == blockId) return true;
    std::set<std::int64_t> impacted;
    getRefEditImpactedBlock(db, impacted);
    return impacted.count(blockId.asOldId()) != 0;
}

bool TsContentUtils::isSystemBlockInCurDb(const TsString& blockName) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return false;
    TsDbObjectId id = findBlockIdByName(blockName, db, true);
    // An unknown name gives false, so the answer does not tell a missing block from an ordinary
    // one.
    return id.isValid() && isSystemBlock(id);
}

TsString TsContentUtils::getBlockRecentOnBoardingFolder() { return onBoardingFolder(u"BlockRecentOnBoardingFolder"); }
TsString TsContentUtils::getBlockOnBoardingFolder() { return onBoardingFolder(u"BlockOnBoardingFolder"); }

int TsContentUtils::getLocalServerUage() {
    int os = targetOs();
    if (os == 1 || os == 2) {
        static int major = -1, minor = -1;
        // The static initialiser makes the version call run once. It fills major and minor, which
        // must therefore be declared before it.
        static const bool read = PAL::Platform::getOsVersion(major, minor);
        (void)read;
        if (major <= 6 && minor <= 1) return 0;
    }
    TsRxLocalServerUsageSysvarReactor*& r = localServerReactor();
    if (!r) r = new TsRxLocalServerUsageSysvarReactor();
    return r->value();
}

// Tests one bit of the value: the initial 3 gives true, 1 gives false.
bool TsContentUtils::useLocalServerForMetadata() { return (getLocalServerUage() & 2) != 0; }

bool TsContentUtils::isFolderPathExisted(const TsString& path) {
    TsString p = path.trimmed();
    while (!p.isEmpty() && p[0] == u'"') p = p.mid(1);
    while (!p.isEmpty() && p[p.length() - 1] == u'"') p = p.left(p.length() - 1);
    while (!p.isEmpty() && p[p.length() - 1] == u'/') p = p.left(p.length() - 1);
    // Exactly one slash ends the path after the trimming above: "/lib/blocks//" and "/lib/blocks"
    // are both looked up as "/lib/blocks/".
    p += u'/';
    return PAL::FileSystem::exists(p);
}

TsString TsContentUtils::getParentPath(const TsString& path) {
    static const char16_t separator = PAL::FileSystem::path_separator();
    TsString p = path;
    // Both kinds of separator become backslashes, so one search finds the last of them.
    p.replace(u'/', u'\\');
    while (!p.isEmpty() && p[p.length() - 1] == u'\\') p = p.left(p.length() - 1);
    size_t last = p.rfind(u'\\');
    if (last == TsString::npos) return TsString();
    // Each character is replaced by one character, so last stays valid. With '/' as separator,
    // "/lib/doors/" is cut to "\lib\doors", last is 4 and the result is "/lib"; a bare "doors" has
    // already returned empty.
    p.replace(u'\\', separator);
    return p.left(last);
}

bool TsContentUtils::isDragDropTempBlock(TsDbObjectId blockId) {
    TsDbDatabase* db = blockId.database();
    // The order counts: the shared data is touched only once it is known to exist, and getData is
    // called only for a database that has an entry.
    if (!db || !dragDropBlockIdsDataExists() || !dragDropBlockIdsData().hasData(db)) return false;
    return dragDropBlockIdsData().getData(db).count(blockId) != 0;
}

// C linkage leaves the parameter types out of the symbol, so the linker will not notice a changed
// signature; callers must be changed with it.
extern "C" void tsedResetBlockOriginalFilePath(TsDbObjectId blockId) {
    TsBlockOriginalFilepathDataManager::removeOriginalFileInfo(blockId);
}
