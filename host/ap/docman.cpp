#include "host/ap/docman.h"

#include "host/db/database.h"
#include "host/rx/dynlinker.h"

#include <algorithm>

TsApDocument::TsApDocument(std::unique_ptr<TsDbDatabase> db, const TsString& fileName)
    : m_db(std::move(db)), m_fileName(fileName) {}

TsApDocument::~TsApDocument() = default;

TS_RX_DEFINE_MEMBERS(TsApDocumentManager, TsRxObject)

TsApDocumentManager::TsApDocumentManager() = default;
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

TsApDocument* TsApDocumentManager::document(const TsDbDatabase* db) const {
    if (!db) return nullptr;
    for (auto& d : m_documents)
        if (d->database() == db) return d.get();
    return nullptr;
}

TsApDocument* TsApDocumentManager::documentOfFile(const TsString& path) const {
    if (path.isEmpty()) return nullptr;
    for (auto& d : m_documents)
        if (d->fileName().equalsNoCase(path)) return d.get();
    return nullptr;
}

TsApDocument* TsApDocumentManager::newDocument() {
    TsString name = TsString::format(u"Drawing%d.dwg", ++m_unnamedCounter);
    auto db = std::make_unique<TsDbDatabase>(true, false);
    TsApDocument* doc = addDocument(std::move(db), name);
    doc->setUnnamed(true);
    return doc;
}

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

Tsro::ErrorStatus TsApDocumentManager::setCurDocument(TsApDocument* doc) {
    if (doc && !std::any_of(m_documents.begin(), m_documents.end(), [&](auto& d) { return d.get() == doc; }))
        return Tsro::eInvalidInput;
    if (doc == m_current) return Tsro::eOk;
    if (m_current) {
        TsApDocument* old = m_current;
        forEachReactor([&](TsApDocManagerReactor* r) { r->documentToBeDeactivated(old); });
    }
    if (doc) forEachReactor([&](TsApDocManagerReactor* r) { r->documentToBeActivated(doc); });
    m_current = doc;
    tsdbSetWorkingDatabase(doc ? doc->database() : nullptr);
    if (doc) {
        forEachReactor([&](TsApDocManagerReactor* r) { r->documentBecameCurrent(doc); });
        forEachReactor([&](TsApDocManagerReactor* r) { r->documentActivated(doc); });
    }
    return Tsro::eOk;
}

Tsro::ErrorStatus TsApDocumentManager::closeDocument(TsApDocument* doc) {
    auto it = std::find_if(m_documents.begin(), m_documents.end(), [&](auto& d) { return d.get() == doc; });
    if (it == m_documents.end()) return Tsro::eInvalidInput;
    // The drawing-unloaded message goes to modules while the drawing is still current.
    TsApDocument* previous = m_current;
    if (m_current != doc) setCurDocument(doc);
    if (TsRxDynamicLinker* linker = tsrxDynamicLinker()) linker->sendMessageToAll(kTsRxUnloadDwgMsg);
    forEachReactor([&](TsApDocManagerReactor* r) { r->documentToBeDestroyed(doc); });
    TsString fileName = doc->fileName();
    std::unique_ptr<TsApDocument> gone = std::move(*it);
    m_documents.erase(it);
    if (m_current == doc) {
        m_current = nullptr;
        tsdbSetWorkingDatabase(nullptr);
    }
    gone.reset();
    forEachReactor([&](TsApDocManagerReactor* r) { r->documentDestroyed(fileName); });
    TsApDocument* next = (previous && previous != doc) ? previous : (m_documents.empty() ? nullptr : m_documents.back().get());
    setCurDocument(next);
    return Tsro::eOk;
}

void TsApDocumentManager::closeAll() {
    while (!m_documents.empty()) closeDocument(m_documents.back().get());
}

void TsApDocumentManager::addReactor(TsApDocManagerReactor* reactor) {
    if (reactor && !hasReactor(reactor)) m_reactors.push_back(reactor);
}

void TsApDocumentManager::removeReactor(TsApDocManagerReactor* reactor) {
    m_reactors.erase(std::remove(m_reactors.begin(), m_reactors.end(), reactor), m_reactors.end());
}

bool TsApDocumentManager::hasReactor(const TsApDocManagerReactor* reactor) const {
    return std::find(m_reactors.begin(), m_reactors.end(), reactor) != m_reactors.end();
}
