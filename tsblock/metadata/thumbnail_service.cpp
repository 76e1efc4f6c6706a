/*
 * Serves a thumbnail task by three routes tried in turn: rendering in process, a PNG already in
 * the cache, and a job for the engine. The first two call the task back before
 * createBlockThumbnail returns. The third lists a request in the registry and submits it, and
 * onOutputJsonReady answers the task later. A request leaves the registry in
 * abortBlockThumbnailCreation, not on delivery, so the task has to stay valid until then.
 */
#include "tsblock/metadata/thumbnail_service.h"

#include "host/db/database.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/jobs/metadata_work_item.h"
#include "tsblock/jobs/on_idle_polling.h"
#include "tsblock/jobs/temp_folder.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/preview_info.h"
#include "tsblock/metadata/preview_png.h"
#include "tsblock/module/json_utils.h"

#include <dlfcn.h>

#include <algorithm>

namespace {

constexpr int kThumbnailPriority = 2;
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

// A shared pointer the engine holds: the registry alone owns the request.
std::shared_ptr<TsKelWorkItem> engineHandle(TsBlockThumbnailRequest* request) {
    // The deleter does nothing, so the engine letting go of its handle destroys no request. In
    // turn the handle keeps nothing alive: the job has to be cancelled before the registry entry
    // goes.
    return std::shared_ptr<TsKelWorkItem>(request, [](TsKelWorkItem*) {});
}

int themeColour(bool light) { return light ? 255 : 0; }

// Leaves path untouched when nothing is found, so a caller can try a second name with the same
// output argument.
bool findExistingFile(const TsString& folder, const TsString& name, TsString& path) {
    TsString joined = tsPalJoin(folder, name);
    if (!pathExists(joined)) return false;
    path = joined;
    return true;
}

}  // namespace

std::vector<std::shared_ptr<TsBlockThumbnailRequest>>& thumbnailRequestRegistry() {
    static std::vector<std::shared_ptr<TsBlockThumbnailRequest>> registry;
    return registry;
}

bool isDrawingFileExtension(const TsString& name) {
    // Exactly four characters are enough: ".dwg" alone counts as a drawing name.
    if (name.length() < 4) return false;
    TsString tail = name.mid(name.length() - 4);
    return tail.equalsNoCase(u".dwg") || tail.equalsNoCase(u".dwt") || tail.equalsNoCase(u".dxf");
}

bool makePreviewCacheFileName(const TsString& drawingPath, const TsString& blockName, bool drawingPreview, int dpi,
                              int width, int height, int themeDigit, TsString& pngPath) {
    // The drawing's own folder is the library: no folder part, no client id.
    TsString parent = tsPalParentFolder(drawingPath);
    if (parent.isEmpty()) return false;
    TsString cacheFolder = tsPalJoin(parent, u".blocksMetadata");
    // For 144 dpi, 64 x 64 and dark this is ".144_64_64_0.png", the same order of values as in
    // TsBlockPreviewParameter::toTsString.
    TsString sized = TsString::format(u".%d_%d_%d_%d.png", dpi, width, height, themeDigit);
    if (!drawingPreview)
        return findExistingFile(cacheFolder, makeBlockPreviewFileName(parent, drawingPath, blockName, sized), pngPath);
    // The name with the size is tried first. The plain one says nothing about size or theme, so
    // the picture found that way may differ from what was asked for.
    return findExistingFile(cacheFolder, makeBlockPreviewFileName(parent, drawingPath, TsString(), sized), pngPath) ||
           findExistingFile(cacheFolder, makeBlockPreviewFileName(parent, drawingPath, TsString(), u".png"), pngPath);
}

TsString makeTransparentPng(const TsString& pngPath) {
    if (!pathExists(pngPath)) return pngPath;
    TsTempFolder temp(u"transparentPng.png");
    using MakeTransparent = bool (*)(const char16_t*, const char16_t*);
    void* module = getManagedModule();
    auto make = module ? reinterpret_cast<MakeTransparent>(dlsym(module, "tsmgdMakeTransparentImage")) : nullptr;
    if (make) make(pngPath.c_str(), temp.path.c_str());
    // The function's own result is not looked at: whether the file exists decides. This also
    // covers a missing module or function, where nothing was called.
    return tsPalIsFile(temp.path) ? temp.path : pngPath;
}

TsString buildBlocksArgumentJson(IBlockThumbnailCreationTask* task, const std::vector<TsString>& blockNames) {
    if (!task) return TsString();
    TsBlockPreviewInfo info;
    info.fileName = task->getThumbnailDrawingPath();
    info.width = task->getThumbnailWidth();
    info.height = task->getThumbnailHeight();
    bool light = task->isThumbnailLightTheme();
    info.bUseBlackForWhite = light;
    info.bForTooltip = false;
    // Equal channels give white or black. Neither 255 nor 0 equals the defaults 59, 68 and 83, so
    // the three colours are always written to the JSON.
    info.bkColorRed = info.bkColorGreen = info.bkColorBlue = themeColour(light);
    Json::Value array(Json::arrayValue);
    for (const TsString& name : blockNames) {
        // The name alone changes from pass to pass, so all blocks of one request share size, theme
        // and colours.
        info.blockName = name;
        array.append(blockPreviewParamsToJson(info));
    }
    return TsString(jsonToString(array));
}

TsString ensureBlockPreviewResultFolder() {
    TsString folder = tsPalMakeTempSubFolder({u".kel.local.jobsroot", u"BlockPreviews", u"1"});
    return folder.isEmpty() ? tsPalTempRoot() : folder;
}

// The task must not be null, since its drawing path is read at once for the id;
// createBlockThumbnail checks this before it makes a request.
TsBlockThumbnailRequest::TsBlockThumbnailRequest(IBlockThumbnailCreationTask* task,
                                                 const std::vector<TsString>& blockNames)
    : m_task(task), m_blockNames(blockNames) {
    TsString all;
    for (const TsString& name : m_blockNames) all += name;
    // The low 32 bits of the hash as a signed number, as the id has always been written.
    auto suffix = static_cast<std::int32_t>(static_cast<std::uint32_t>(fnv1aOfUtf16(all)));
    setWorkItemId(task->getThumbnailDrawingPath() + TsString::format(u"%d", suffix));
    setPriority(kThumbnailPriority);
}

TsBlockThumbnailRequest::~TsBlockThumbnailRequest() = default;

TsString TsBlockThumbnailRequest::workItemActivityId() const { return u"Tessaro.ExtractBlockPreview+prod"; }

std::vector<TsKelWorkItemArgument> TsBlockThumbnailRequest::workItemArguments() const {
    // After forgetTask there is no drawing or size to ask for. Otherwise the values are read from
    // the task at the time of this call, not when the request was made.
    if (!m_task) return {};
    return {
        {u"HostDwg", u"url", TsString(), m_task->getThumbnailDrawingPath()},
        {u"Blocks", u"value", u"read", buildBlocksArgumentJson(m_task, m_blockNames)},
        {u"Result", u"url", u"put", ensureBlockPreviewResultFolder()},
    };
}

void TsBlockThumbnailRequest::onOutputJsonReady(const TsString& envelope) {
    std::vector<TsBlockPreviewInfo> previews;
    TsLocalServer::parseJsonBlockPreviews(envelope, previews);
    // A task aborted from its callback destroys this request in the registry: it lives to the end
    // of the loop, which then calls the task no more.
    std::shared_ptr<TsBlockThumbnailRequest> keep = shared_from_this();
    for (const TsBlockPreviewInfo& preview : previews) {
        if (!m_task) return;
        TsString png = makeTransparentPng(preview.pngFilePath);
        // Checked again because the task may have been forgotten while the copy was being made.
        // Once it is null, the remaining previews are dropped.
        if (!m_task) return;
        m_task->onThumbnailCreated(preview.blockName, png);
    }
}

bool createBlockThumbnail(IBlockThumbnailCreationTask* task) {
    thumbnailRequestRegistry();
    if (!task) return false;
    // The name and the path are copied, so what is passed to the callback stays valid even if the
    // task changes or goes away inside it.
    const TsString blockName = task->getThumbnailBlockName();
    const int dpi = task->getThumbnailDpi();
    const int width = task->getThumbnailWidth();
    const int height = task->getThumbnailHeight();
    const bool light = task->isThumbnailLightTheme();
    const bool transparent = task->isThumbnailTransparent();
    const TsString drawingPath = task->getThumbnailDrawingPath();

    // A block of the current drawing is rendered here when no document is open, the drawing has no
    // name yet or the two times differ. A file time of 5'900'000'000 ns counts as 5 and so equals
    // a block time of 5 s. With equal times the file is up to date for this block, and the cache
    // and the job serve it like a block of any other drawing.
    if (TsContentUtils::isCurrentDrawing(drawingPath)) {
        // A block's time is in seconds, the file's in nanoseconds: compared in seconds, or every
        // block of a saved drawing would count as changed.
        bool inProcess = !TsContentUtils::getCurDoc() || !TsContentUtils::isCurDocNamed() ||
                         TsContentUtils::getBlockModifyTime(drawingPath, blockName) !=
                             TsFileModTime::getFileModifyTime(drawingPath) / kNanosPerSecond;
        if (inProcess) {
            TsTempFolder temp(u"preview.png");
            TsDbObjectId id = findBlockIdByName(blockName, TsContentUtils::getCurDb(), true);
            int c = themeColour(light);
            TsContentUtils::makeBlockPreviewByGLINT(drawingPath, id, temp.path, width, height, c, c, c);
            // The callback is never given a file that is not there.
            if (!tsPalIsFile(temp.path)) writeUnavailablePreviewPng(temp.path);
            task->onThumbnailCreated(blockName, transparent ? makeTransparentPng(temp.path) : temp.path);
            return true;
        }
    }

    // Decides which cache names are tried; a job submitted below still gets the block name as the
    // task gave it.
    bool drawingPreview = blockName.isEmpty() || isDrawingFileExtension(blockName);
    TsString cached;
    if (makePreviewCacheFileName(drawingPath, blockName, drawingPreview, dpi, width, height, light ? 1 : 0, cached)) {
        task->onThumbnailCreated(blockName, transparent ? makeTransparentPng(cached) : cached);
        return true;
    }

    // The owning pointer has to exist before engineHandle makes the second one. shared_from_this
    // then yields a real owner, not a handle whose deleter does nothing.
    auto request = std::make_shared<TsBlockThumbnailRequest>(task, std::vector<TsString>{blockName});
    // Listed before it is submitted, so that an abort during submission already finds the request.
    thumbnailRequestRegistry().push_back(request);
    kelNativeClientContext()->submitWorkItem(engineHandle(request.get()));
    // True means that the task was accepted here; the picture is still to come, and a job that
    // fails is not reported through this result.
    return true;
}

// Takes out the earliest request of the task and returns false when none is listed, as for a
// thumbnail that was delivered at once. A task with two requests needs two calls.
bool abortBlockThumbnailCreation(IBlockThumbnailCreationTask* task) {
    auto& registry = thumbnailRequestRegistry();
    if (!task || registry.empty()) return false;
    auto it = std::find_if(registry.begin(), registry.end(), [&](const auto& r) { return r->task() == task; });
    if (it == registry.end()) return false;
    // This copy keeps the request alive through the cancelling and the erasing, since the engine's
    // handle does not.
    std::shared_ptr<TsBlockThumbnailRequest> request = *it;
    // Forgotten before the job is cancelled, so that output arriving during the cancelling no
    // longer reaches the task.
    request->forgetTask();
    kelNativeClientContext()->cancelWorkItem(engineHandle(request.get()));
    // Uses the position found above, so cancelling must not add or remove registry entries.
    registry.erase(it);
    return true;
}
