/*
 * Turns a caller's search task into a work item and carries the engine's answer back to the task.
 * searchSimilarBlockInLibrary picks the request type, puts the request in the shared list and
 * submits it; the engine then asks for the arguments, which also writes the file list. Success and
 * failure both go through the virtual completeSearch to finish, which calls the task and then
 * copies the report. The list holds the owning pointer while the engine gets one that owns
 * nothing, so a request must be listed before it runs and cancelled before it is dropped.
 */
#include "tsblock/suggest/search_request.h"

#include "tsblock/jobs/on_idle_polling.h"
#include "tsblock/suggest/search_task.h"
#include "tsblock/suggest/suggest_utils.h"

namespace {

// The engine gets a pointer that owns nothing: the request list owns the request.
std::shared_ptr<TsKelWorkItem> unowned(TsKelWorkItem* item) {
    // The empty deleter keeps the engine from destroying the request when it lets go of its
    // pointer. It also means that the engine's pointer does not keep the request alive.
    return std::shared_ptr<TsKelWorkItem>(item, [](TsKelWorkItem*) {});
}

TsString forwardSlashes(TsString path) {
    path.replace(u'\\', u'/');
    return path;
}

TsKelWorkItemArgument argument(const char16_t* name, const char16_t* kind, const char16_t* verb, const TsString& value) {
    return TsKelWorkItemArgument{name, kind, verb, value};
}

}  // namespace

std::list<std::shared_ptr<TsBlockSearchRequest>>& blockSearchRequests() {
    static std::list<std::shared_ptr<TsBlockSearchRequest>> requests;
    return requests;
}

// ---- the plain request ----

TsBlockSearchRequest::TsBlockSearchRequest(IBlockSearchTask* task) : m_task(task) {
    // The block-info path serves as the work item's id; a request without a task gets none here.
    if (task) setWorkItemId(task->blockInfoJsonPath());
    setPriority(2);
}

TsBlockSearchRequest::~TsBlockSearchRequest() = default;

// completeSearch is virtual, so the local-cache request can rewrite the result before the task
// hears of it.
void TsBlockSearchRequest::onSuccess(const TsString& payload) { completeSearch(kSucceeded, payload); }
void TsBlockSearchRequest::onFailure(const TsString& payload) { completeSearch(kFailed, payload); }

TsString TsBlockSearchRequest::workItemActivityId() const { return u"Tessaro.BlockSuggestion+prod"; }

std::vector<TsKelWorkItemArgument> TsBlockSearchRequest::workItemArguments() const {
    // Asking for the arguments has a side effect: each call writes the file list anew through the
    // virtual prepareInputFiles. If that fails, the FileList argument is an empty text and the
    // other arguments are still built.
    TsString fileList = prepareInputFiles();
    TsString blockInfo = m_task ? m_task->blockInfoJsonPath() : TsString();
    TsString result = m_task ? m_task->resultJsonPath() : TsString();
    TsString encode = joinSearchPath({m_task ? m_task->workFolder() : TsString(), u"encode.json"});
    return {
        argument(u"BlockInfoJson", u"url", u"", forwardSlashes(blockInfo)),
        argument(u"FileList", u"url", u"", forwardSlashes(fileList)),
        argument(u"EncodeFile", u"url", u"", forwardSlashes(encode)),
        argument(u"Result", u"url", u"put", forwardSlashes(result)),
        argument(u"Version", u"value", u"read", TsBlockSuggestUtils::getBlockSuggestVersion()),
        argument(u"Threshold", u"value", u"read",
                 TsString::format(u"%f", TsBlockSuggestUtils::getBlockSuggestThreshold())),
        argument(u"TopK", u"value", u"read", TsString::format(u"%d", TsBlockSuggestUtils::getBlockSuggestResultsCount())),
        argument(u"Method", u"value", u"read", TsBlockSuggestUtils::getBlockSuggestMethod()),
    };
}

// Needs a task that is not null; both completeSearch versions check this before calling.
void TsBlockSearchRequest::finish(int status, const TsString& payload) {
    // Set before the callback, so an abort made from inside onCompleted already sees this request
    // as completed.
    m_completed = true;
    // The task may end its search, or itself, in its callback: its folder is read first, and the
    // request stays alive until this call returns even when an abort drops it from the list.
    std::shared_ptr<TsBlockSearchRequest> keep = weak_from_this().lock();
    TsString workFolder = m_task->workFolder();
    // Anything but kSucceeded is reported as failed: 7 gives false, 9 gives true.
    m_task->onCompleted(status != kSucceeded, payload);
    // Runs after the callback and for failed jobs too, so a task cannot count on finding the
    // report in its folder while onCompleted runs.
    copySearchReport(payload, workFolder);
}

void TsBlockSearchRequest::completeSearch(int status, const TsString& payload) {
    if (!m_task) return;
    finish(status, payload);
}

// Lists the drawings the host names at this moment. With version "2.2", "/lib/door.dwg" becomes an
// entry ending in "/2.2/door.dwg/encode.cbor" below the metadata folder in "/lib". Whether that
// file exists is not checked, and no drawings give an empty array.
TsString TsBlockSearchRequest::prepareInputFiles() const {
    if (!m_task) return TsString();
    TsString workFolder = m_task->workFolder();
    std::vector<TsString> drawings = currentBlockFileList();
    TsString version = TsBlockSuggestUtils::getBlockSuggestVersion();
    Json::Value files(Json::arrayValue);
    for (const TsString& drawing : drawings)
        files.append(joinSearchPath({drawingIndexFolder(drawing, version), kEncodeFileName}).toUtf8());
    return writeSearchFileList(files, workFolder);
}

void TsBlockSearchRequest::run() { kelNativeClientContext()->submitWorkItem(unowned(this)); }
// Wraps the same object in a new non-owning pointer; it compares equal to the submitted one, as
// shared pointers compare by address.
void TsBlockSearchRequest::cancel() { kelNativeClientContext()->cancelWorkItem(unowned(this)); }

// ---- the local-cache request ----

TsBlockSearchRequest2::TsBlockSearchRequest2(IBlockSearchTask* task, const TsString& cacheRoot)
    : TsBlockSearchRequest(task), m_cacheRoot(cacheRoot) {
    // The drawings of this moment: one added later is not part of this search.
    for (const TsString& drawing : currentBlockFileList())
        m_drawings.emplace(TsBlockSuggestUtils::getPathHash(drawing.str()), drawing);
}

TsBlockSearchRequest2::~TsBlockSearchRequest2() = default;

// Only a succeeded job has its result file rewritten; after a failure the file stays as it is and
// the task is still called.
void TsBlockSearchRequest2::completeSearch(int status, const TsString& payload) {
    if (!m_task) return;
    // The task reads a result whose drawings are named already.
    if (status == kSucceeded) rewriteSearchResult(m_task->resultJsonPath(), m_drawings);
    finish(status, payload);
}

// Works from the map filled in the constructor and not from a new host list, so the hashes sent to
// the job are the ones rewriteSearchResult can resolve later. Entries follow the order of the
// hashes, not the host's order.
TsString TsBlockSearchRequest2::prepareInputFiles() const {
    if (!m_task) return TsString();
    TsString workFolder = m_task->workFolder();
    TsString version = TsBlockSuggestUtils::getBlockSuggestVersion();
    Json::Value files(Json::arrayValue);
    for (const auto& [hash, drawing] : m_drawings)
        files.append(joinSearchPath({cachedIndexFolder(m_cacheRoot, version, hash), kEncodeFileName}).toUtf8());
    return writeSearchFileList(files, workFolder);
}

void TsBlockSearchRequest2::run() { TsBlockSearchRequest::run(); }
void TsBlockSearchRequest2::cancel() { TsBlockSearchRequest::cancel(); }

// ---- the exported functions ----

extern "C" bool searchSimilarBlockInLibrary(IBlockSearchTask* task) {
    if (!task) return false;
    std::shared_ptr<TsBlockSearchRequest> request;
    if (TsBlockSuggestUtils::useLocalBlockIndexCache())
        request = std::make_shared<TsBlockSearchRequest2>(task, TsBlockSuggestUtils::getBlockIndexCachePath());
    else
        request = std::make_shared<TsBlockSearchRequest>(task);
    // Listed before it runs: the engine's pointer owns nothing, so without this entry the request
    // would be destroyed when this function returns.
    blockSearchRequests().push_back(request);
    request->run();
    return true;
}

extern "C" bool abortSimilarBlockSearchInLibrary(IBlockSearchTask* task) {
    auto& requests = blockSearchRequests();
    if (!task || requests.empty()) return false;
    // A search still under way first: a completed one may belong to a task freed since, whose
    // address a new task now has.
    auto found = requests.end();
    // With a completed request and then a running one for the same task, found is first set to the
    // completed one, then replaced by the running one, which ends the loop. A completed request is
    // chosen only when none is running.
    for (auto it = requests.begin(); it != requests.end(); ++it) {
        if ((*it)->task() != task) continue;
        if (!(*it)->isCompleted()) {
            found = it;
            break;
        }
        if (found == requests.end()) found = it;
    }
    if (found == requests.end()) return false;
    // The local copy keeps the request alive past the erase. Cancelling comes first, while the
    // list still holds it.
    std::shared_ptr<TsBlockSearchRequest> request = *found;
    request->cancel();
    requests.erase(found);
    return true;
}

namespace {
std::shared_ptr<TsKelLocalWorkItem>& placeholder() {
    static std::shared_ptr<TsKelLocalWorkItem> item;
    return item;
}
}  // namespace

extern "C" void ensureLocalServerStarted(int) {
    std::shared_ptr<TsKelLocalWorkItem>& item = placeholder();
    // One item is created and reused, but every call submits it again. The engine gets a real
    // owning pointer here, unlike for search requests.
    if (!item) item = std::make_shared<TsKelLocalWorkItem>();
    item->setWorkItemId(u"dummyWorkItem");
    item->setPayload(u"{}");
    kelNativeClientContext()->submitWorkItem(item);
}

std::shared_ptr<TsKelLocalWorkItem> localServerPlaceholderItem() { return placeholder(); }
