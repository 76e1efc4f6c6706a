/*
 * Owns the open documents and decides which one is current. Opening, creating and closing go
 * through the manager, which keeps the working database and the Lisp namespace in step with the
 * current document and tells its reactors of the stages. Editor hooks give the outermost command a
 * write lock on the current document and one undo group, both ended with the command. Other locks
 * are stacked on the document itself, and TsAxDocLock holds one for a scope.
 */
#include "host/ap/docman.h"

#include "host/db/database.h"
#include "host/db/undo.h"
#include "host/ed/cmdqueue.h"
#include "host/ed/editor.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "host/rx/event.h"
#include "host/rx/lisp.h"

#include <algorithm>
#include <filesystem>

namespace {

// Every outermost command locks the current document and makes one undo step of its changes.
class CommandHooks : public TsEditorReactor {
public:
    // Depth 0 at the start and again at the end marks the outermost command; nested ones see a
    // higher depth and neither lock nor group anew.
    void commandWillStart(const TsString&) override {
        if (tsedEditor() && tsedEditor()->commandDepth() == 0) tsDocManagerPtr()->beginCommand();
    }
    void commandEnded(const TsString&) override { end(); }
    void commandCancelled(const TsString&) override { end(); }
    void commandFailed(const TsString&) override { end(); }

private:
    void end() {
        if (tsedEditor() && tsedEditor()->commandDepth() == 0) tsDocManagerPtr()->endCommand();
    }
};

// Orders lock modes by strength; modes of equal rank can stand in for one another. Modes not
// listed rank 0, which lockDocument refuses.
int rank(TsAp::DocLockMode m) {
    switch (m) {
        case TsAp::kXWrite: return 3;
        case TsAp::kWrite:
        case TsAp::kAutoWrite:
        case TsAp::kProtectedAutoWrite: return 2;
        case TsAp::kRead: return 1;
        default: return 0;
    }
}

bool isDrawingName(const TsString& path) {
    for (const char16_t* ext : {u".dwg", u".dxf", u".dwt", u".dws"})
        if (path.endsWithNoCase(ext)) return true;
    return false;
}

// The absolute, lexically normal form of a path; names are bytes, kept as they are.
TsString absolutePath(const TsString& path) {
    // Dot parts are resolved in the text alone, without following links: /a/b/../c becomes /a/c.
    // If no absolute path can be worked out, the given path comes back unchanged.
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(std::filesystem::path(tsPalNativePath(path)), ec);
    if (ec) return path;
    return tsPalPathFromNative(p.lexically_normal().string());
}

// The editor hears that a drawing file is being opened, and, for a DXF file, how its reading went;
// the open's end comes on every way out.
class DwgOpenNotices {
public:
    explicit DwgOpenNotices(const TsString& path) : m_path(path), m_dxf(path.endsWithNoCase(u".dxf")) {
        if (TsEditor* ed = tsedEditor()) {
            ed->fireBeginDwgOpen(m_path);
            if (m_dxf) ed->fireBeginDxfIn(m_path);
        }
    }
    ~DwgOpenNotices() {
        // Leaving before the reading was reported counts as an aborted DXF read, so the begin
        // notice gets its counterpart, and gets it before the end of the open.
        if (m_dxf && !m_dxfEnded) read(false);
        if (TsEditor* ed = tsedEditor()) ed->fireEndDwgOpen(m_path);
    }
    DwgOpenNotices(const DwgOpenNotices&) = delete;
    DwgOpenNotices& operator=(const DwgOpenNotices&) = delete;
    void read(bool ok) {
        if (!m_dxf || m_dxfEnded) return;
        m_dxfEnded = true;
        if (TsEditor* ed = tsedEditor()) {
            if (ok) ed->fireDxfInComplete();
            else ed->fireAbortDxfIn();
        }
    }

private:
    TsString m_path;
    bool m_dxf;
    bool m_dxfEnded = false;
};

}  // namespace

// ---- undo controller ----

TsDbUndoJournal* TsApUndoController::journal() const {
    TsDbDatabase* db = m_doc ? m_doc->database() : nullptr;
    return db ? db->undoJournal() : nullptr;
}

void TsApUndoController::begin() {
    if (TsDbUndoJournal* j = journal()) j->beginGroup();
    ++m_open;
}

// An end without a begin is ignored. The flags last until the outermost group closes.
void TsApUndoController::end() {
    if (m_open == 0) return;
    --m_open;
    if (TsDbUndoJournal* j = journal()) j->endGroup();
    if (m_open == 0) m_flags = 0;
}

bool TsApUndoController::undo(int count, bool) {
    TsDbUndoJournal* j = journal();
    if (!j) return false;
    // While a group is open its changes are rolled back and count has no effect; otherwise true
    // means at least one step was undone.
    if (m_open > 0) return j->rollbackOpenGroup() == Tsro::eOk;
    return j->undoSteps(count) > 0;
}

// ---- document ----

TsApDocument::TsApDocument(std::unique_ptr<TsDbDatabase> db, const TsString& fileName)
    : m_db(std::move(db)), m_fileName(fileName) {
    if (m_db) m_db->enableUndoRecording(true);
}

TsApDocument::~TsApDocument() = default;

// The strongest of the command's lock and the stacked ones. On equal rank the command's mode is
// reported, as when a kAutoWrite lock was taken before the command began.
TsAp::DocLockMode TsApDocument::lockMode() const {
    TsAp::DocLockMode mode = m_commandLock;
    for (TsAp::DocLockMode m : m_locks)
        if (rank(m) > rank(mode)) mode = m;
    return mode;
}

// An empty path saves under the present name, which is refused while that name is only a made-up
// one. Read-only bars just the document's own file: saving under another name works and makes the
// document writable from then on.
Tsro::ErrorStatus TsApDocument::save(const TsString& path) {
    if (!m_db) return Tsro::eNullDatabase;
    TsString target = path.isEmpty() ? m_fileName : absolutePath(path);
    if (target.isEmpty() || (path.isEmpty() && m_unnamed)) return Tsro::eInvalidInput;
    if (m_readOnly && target.equalsNoCase(m_fileName)) return Tsro::eWriteRefused;
    if (!isDrawingName(target)) return Tsro::eUnsupportedDrawingExtension;
    Tsro::ErrorStatus es = m_db->saveAs(target);
    if (es != Tsro::eOk) return es;
    // Reached only after a successful write, so a failed save leaves name, version and flags as
    // they were.
    m_fileVersion = tsPalFileVersion(target);
    m_fileName = target;
    m_unnamed = false;
    m_readOnly = false;
    return Tsro::eOk;
}

// ---- manager ----

TS_RX_DEFINE_MEMBERS(TsApDocumentManager, TsRxObject)

TsApDocumentManager::TsApDocumentManager() {
    static auto* hooks = new CommandHooks();
    if (TsEditor* ed = tsedEditor()) ed->addReactor(hooks);
}

TsApDocumentManager::~TsApDocumentManager() = default;

TsApDocumentManager* tsDocManagerPtr() {
    static auto* manager = new TsApDocumentManager();
    return manager;
}

TsApDocument* tsCurDoc() { return tsDocManagerPtr()->curDocument(); }

std::vector<TsApDocument*> TsApDocumentManager::documents() const {
    std::vector<TsApDocument*> docs;
    for (auto& d : m_documents) docs.push_back(d.get());
    return docs;
}

bool TsApDocumentManager::isOpen(const TsApDocument* doc) const {
    return doc && std::any_of(m_documents.begin(), m_documents.end(), [&](auto& d) { return d.get() == doc; });
}

TsApDocument* TsApDocumentManager::document(const TsDbDatabase* db) const {
    if (!db) return nullptr;
    for (auto& d : m_documents)
        if (d->database() == db) return d.get();
    return nullptr;
}

TsApDocument* TsApDocumentManager::documentOfFile(const TsString& path) const {
    if (path.isEmpty()) return nullptr;
    const TsPalFileVersion file = tsPalFileVersion(absolutePath(path));
    if (!file.exists) return nullptr;
    for (auto& d : m_documents) {
        // An unnamed document's name, such as Drawing1.dwg, is made up; a real file of that name
        // is not its file.
        if (d->isUnnamed()) continue;
        // The file it was read from or saved to, or what its name names now.
        if (file.sameFile(d->fileVersion()) || file.sameFile(tsPalFileVersion(d->fileName()))) return d.get();
    }
    return nullptr;
}

TsApDocument* TsApDocumentManager::newDocument() {
    TsString name = TsString::format(u"Drawing%d.dwg", ++m_unnamedCounter);
    auto db = std::make_unique<TsDbDatabase>(true, false);
    TsApDocument* doc = addDocument(std::move(db), name);
    doc->setUnnamed(true);
    return doc;
}

// A file already open is only made current: it is not read again, and readOnly is not applied to
// it. That case and a refused extension send no opening notices.
TsApDocument* TsApDocumentManager::openDocument(const TsString& path, Tsro::ErrorStatus* status, bool readOnly) {
    auto result = [&](Tsro::ErrorStatus es) {
        if (status) *status = es;
    };
    if (path.isEmpty()) {
        result(Tsro::eInvalidInput);
        return nullptr;
    }
    TsString full = absolutePath(path);
    m_lastOpenMessage.clear();
    if (TsApDocument* open = documentOfFile(full)) {
        setCurDocument(open);
        result(Tsro::eOk);
        return open;
    }
    if (!isDrawingName(full)) {
        result(Tsro::eUnsupportedDrawingExtension);
        return nullptr;
    }
    DwgOpenNotices notices(full);
    auto db = std::make_unique<TsDbDatabase>(false, false);
    // Taken before the read, so that a file replaced in the meantime is not recorded as the one
    // that was read.
    const TsPalFileVersion version = tsPalFileVersion(full);
    Tsro::ErrorStatus es = db->readDwgFile(full);
    notices.read(es == Tsro::eOk);
    m_lastOpenMessage = db->lastReadMessage();
    if (es != Tsro::eOk) {
        result(es);
        return nullptr;
    }
    TsApDocument* doc = addDocument(std::move(db), full);
    doc->m_fileVersion = version;
    doc->setReadOnly(readOnly);
    if (TsRxEvent* ev = tsrxEvent()) ev->fireDwgFileOpened(doc->database(), full);
    result(Tsro::eOk);
    return doc;
}

// During documentCreateStarted the document is not yet in the list, so isOpen is false for it. It
// must be listed before setCurDocument, which refuses a document it cannot find.
TsApDocument* TsApDocumentManager::addDocument(std::unique_ptr<TsDbDatabase> db, const TsString& fileName) {
    auto owned = std::make_unique<TsApDocument>(std::move(db), fileName);
    TsApDocument* doc = owned.get();
    forEachReactor([&](TsApDocManagerReactor* r) { r->documentCreateStarted(doc); });
    m_documents.push_back(std::move(owned));
    forEachReactor([&](TsApDocManagerReactor* r) { r->documentCreated(doc); });
    setCurDocument(doc);
    // Modules hear of the new drawing once it is current.
    if (TsRxDynamicLinker* linker = tsrxDynamicLinker()) linker->sendMessageToAll(kTsRxLoadDwgMsg);
    return doc;
}

// A command in progress belongs to the current document.
bool TsApDocument::isQuiescent() const { return tsDocManagerPtr()->curDocument() != this || tsedIsQuiescent(); }

Tsro::ErrorStatus TsApDocumentManager::sendStringToExecute(TsApDocument* doc, const TsString& text, bool activate,
                                                           bool, bool echoString) {
    if (!doc || !isOpen(doc)) return Tsro::eInvalidInput;
    TsEdCommandQueue::instance().send(doc, text, activate, echoString);
    return Tsro::eOk;
}

// The notices before the switch run with the old document still current. The working database and
// Lisp namespace change before documentBecameCurrent, so reactors find them in step. Null leaves
// no document current, and naming the current one again sends nothing.
Tsro::ErrorStatus TsApDocumentManager::setCurDocument(TsApDocument* doc) {
    if (doc && !isOpen(doc)) return Tsro::eInvalidInput;
    if (doc == m_current) return Tsro::eOk;
    if (m_current) {
        TsApDocument* old = m_current;
        forEachReactor([&](TsApDocManagerReactor* r) { r->documentToBeDeactivated(old); });
    }
    if (doc) forEachReactor([&](TsApDocManagerReactor* r) { r->documentToBeActivated(doc); });
    m_current = doc;
    tsdbSetWorkingDatabase(doc ? doc->database() : nullptr);
    tsedSetLispNamespace(doc);
    if (doc) {
        forEachReactor([&](TsApDocManagerReactor* r) { r->documentBecameCurrent(doc); });
        forEachReactor([&](TsApDocManagerReactor* r) { r->documentActivated(doc); });
    }
    return Tsro::eOk;
}

// The document current before the call is returned to afterwards. With A, B and C open and B
// current, closing C ends on B; closing B itself ends on C, the last in the list.
Tsro::ErrorStatus TsApDocumentManager::closeDocument(TsApDocument* doc) {
    auto it = std::find_if(m_documents.begin(), m_documents.end(), [&](auto& d) { return d.get() == doc; });
    if (it == m_documents.end()) return Tsro::eInvalidInput;
    // The drawing-unloaded message goes to modules while the drawing is still current.
    TsApDocument* previous = m_current;
    if (m_current != doc) setCurDocument(doc);
    if (TsRxDynamicLinker* linker = tsrxDynamicLinker()) linker->sendMessageToAll(kTsRxUnloadDwgMsg);
    forEachReactor([&](TsApDocManagerReactor* r) { r->documentToBeDestroyed(doc); });
    TsString fileName = doc->fileName();
    if (m_commandDoc == doc) m_commandDoc = nullptr;
    // Taken out of the list, and no longer current, before it is destroyed, so that isOpen and
    // curDocument do not give out a dying document and the final setCurDocument sends it no
    // deactivation notice.
    std::unique_ptr<TsApDocument> gone = std::move(*it);
    m_documents.erase(it);
    if (m_current == doc) {
        m_current = nullptr;
        tsdbSetWorkingDatabase(nullptr);
    }
    gone.reset();
    tsedDropLispNamespace(doc);
    forEachReactor([&](TsApDocManagerReactor* r) { r->documentDestroyed(fileName); });
    TsApDocument* next = (previous && previous != doc) ? previous : (m_documents.empty() ? nullptr : m_documents.back().get());
    setCurDocument(next);
    return Tsro::eOk;
}

void TsApDocumentManager::closeAll() {
    while (!m_documents.empty()) closeDocument(m_documents.back().get());
}

Tsro::ErrorStatus TsApDocumentManager::lockDocument(TsApDocument* doc, TsAp::DocLockMode mode, const char16_t*,
                                                    const char16_t*, bool) {
    if (!doc) doc = m_current;
    if (!isOpen(doc)) return Tsro::eInvalidInput;
    // A set fault refuses one later call. With m_lockFaultAfter at 2, two calls pass through here
    // counting down to 0; the third returns the fault and clears it.
    if (m_lockFault != Tsro::eOk && m_lockFaultAfter > 0) {
        --m_lockFaultAfter;
    } else if (m_lockFault != Tsro::eOk) {
        Tsro::ErrorStatus refused = m_lockFault;
        m_lockFault = Tsro::eOk;
        return refused;
    }
    if (rank(mode) == 0) return Tsro::eInvalidInput;
    // A lock already as strong is enough: nothing is stacked, and the caller must not unlock. Each
    // stacked mode thus outranks those below it. On a command's document kWrite gives
    // eNotApplicable, while kXWrite is stacked.
    if (rank(doc->lockMode()) >= rank(mode)) return Tsro::eNotApplicable;
    doc->m_locks.push_back(mode);
    forEachReactor([&](TsApDocManagerReactor* r) { r->documentLockModeChanged(doc, doc->lockMode()); });
    return Tsro::eOk;
}

Tsro::ErrorStatus TsApDocumentManager::unlockDocument(TsApDocument* doc) {
    if (!doc) doc = m_current;
    if (!isOpen(doc)) return Tsro::eInvalidInput;
    if (doc->m_locks.empty()) return Tsro::eNotApplicable;
    // Takes off the newest lock, whoever took it, so locks must be released in reverse order. A
    // command's lock is not on this stack.
    doc->m_locks.pop_back();
    forEachReactor([&](TsApDocManagerReactor* r) { r->documentLockModeChanged(doc, doc->lockMode()); });
    return Tsro::eOk;
}

void TsApDocumentManager::beginCommand() {
    // Remembered because the command may make another document current; the lock and undo group
    // must end on the document where they began.
    m_commandDoc = m_current;
    if (!m_commandDoc) return;
    m_commandDoc->m_commandLock = TsAp::kWrite;
    if (TsDbDatabase* db = m_commandDoc->database())
        if (TsDbUndoJournal* j = db->undoJournal()) j->beginGroup();
}

void TsApDocumentManager::endCommand() {
    TsApDocument* doc = m_commandDoc;
    m_commandDoc = nullptr;
    if (!doc || !isOpen(doc)) return;
    doc->m_commandLock = TsAp::kNone;
    // Undo groups the command left open close with it, and so does its own.
    while (doc->undoController()->openGroups() > 0) doc->undoController()->end();
    // beginCommand opened its group on the journal directly, so the controller does not count it;
    // this loop closes it and whatever else is left.
    if (TsDbDatabase* db = doc->database())
        if (TsDbUndoJournal* j = db->undoJournal())
            while (j->groupDepth() > 0) j->endGroup();
}

void TsApDocumentManager::addReactor(TsApDocManagerReactor* reactor) {
    m_reactors.add(reactor);
}

void TsApDocumentManager::removeReactor(TsApDocManagerReactor* reactor) {
    m_reactors.remove(reactor);
}

bool TsApDocumentManager::hasReactor(const TsApDocManagerReactor* reactor) const {
    return m_reactors.has(reactor);
}

// ---- scoped lock ----

TsAxDocLock::TsAxDocLock(TsApDocument* doc, TsAp::DocLockMode mode) : m_doc(doc ? doc : tsCurDoc()) {
    m_status = m_doc ? tsDocManagerPtr()->lockDocument(m_doc, mode) : Tsro::eInvalidInput;
}

TsAxDocLock::~TsAxDocLock() {
    // Only a lock this object stacked is taken off. A kWrite lock inside another kWrite scope got
    // eNotApplicable, and unlocking for it would remove the outer lock early.
    if (m_status == Tsro::eOk) tsDocManagerPtr()->unlockDocument(m_doc);
}
