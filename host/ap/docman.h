#pragma once
// Documents: each open drawing is a document holding its database. One document is current;
// the working database follows it.

#include "host/base/errorstatus.h"
#include "host/rx/dictionary.h"

#include <memory>
#include <vector>

class TsDbDatabase;

class TsApDocument {
public:
    TsApDocument(std::unique_ptr<TsDbDatabase> db, const TsString& fileName);
    ~TsApDocument();
    TsApDocument(const TsApDocument&) = delete;
    TsApDocument& operator=(const TsApDocument&) = delete;

    TsDbDatabase* database() const { return m_db.get(); }
    // The drawing's full path; "DrawingN.dwg" for a drawing never saved.
    const TsString& fileName() const { return m_fileName; }
    void setFileName(const TsString& path) { m_fileName = path; }
    bool isUnnamed() const { return m_unnamed; }
    void setUnnamed(bool on) { m_unnamed = on; }

private:
    std::unique_ptr<TsDbDatabase> m_db;
    TsString m_fileName;
    bool m_unnamed = false;
};

class TsApDocManagerReactor {
public:
    virtual ~TsApDocManagerReactor() = default;
    virtual void documentCreateStarted(TsApDocument* doc) { (void)doc; }
    virtual void documentCreated(TsApDocument* doc) { (void)doc; }
    virtual void documentToBeDestroyed(TsApDocument* doc) { (void)doc; }
    virtual void documentDestroyed(const TsString& fileName) { (void)fileName; }
    virtual void documentToBeActivated(TsApDocument* doc) { (void)doc; }
    virtual void documentActivated(TsApDocument* doc) { (void)doc; }
    virtual void documentToBeDeactivated(TsApDocument* doc) { (void)doc; }
    virtual void documentBecameCurrent(TsApDocument* doc) { (void)doc; }
};

class TsApDocumentManager : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsApDocumentManager)
public:
    TsApDocumentManager();
    ~TsApDocumentManager() override;

    TsApDocument* curDocument() const { return m_current; }
    TsApDocument* mdiActiveDocument() const { return m_current; }
    int documentCount() const { return static_cast<int>(m_documents.size()); }
    std::vector<TsApDocument*> documents() const;
    TsApDocument* document(const TsDbDatabase* db) const;
    // The open document of that file (path compared ignoring case), or null.
    TsApDocument* documentOfFile(const TsString& path) const;

    // A new unnamed drawing, made current.
    TsApDocument* newDocument();
    // Makes a document of a database read from a file, and makes it current.
    TsApDocument* addDocument(std::unique_ptr<TsDbDatabase> db, const TsString& fileName);
    Tsro::ErrorStatus setCurDocument(TsApDocument* doc);
    Tsro::ErrorStatus closeDocument(TsApDocument* doc);
    void closeAll();

    void addReactor(TsApDocManagerReactor* reactor);
    void removeReactor(TsApDocManagerReactor* reactor);
    bool hasReactor(const TsApDocManagerReactor* reactor) const;

private:
    template <class F>
    void forEachReactor(F f) {
        std::vector<TsApDocManagerReactor*> copy = m_reactors;
        for (TsApDocManagerReactor* r : copy)
            if (hasReactor(r)) f(r);
    }
    std::vector<std::unique_ptr<TsApDocument>> m_documents;
    TsApDocument* m_current = nullptr;
    std::vector<TsApDocManagerReactor*> m_reactors;
    int m_unnamedCounter = 0;
};

TsApDocumentManager* tsDocManagerPtr();
// The current document, or null.
TsApDocument* tsCurDoc();
