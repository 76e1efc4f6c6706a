#pragma once
// Documents: each open drawing is a document holding its database. One document is current;
// the working database follows it. A document is locked while it is changed (every command
// locks the current document for write), and its undo controller groups the changes of each
// command into one step that U and UNDO take back.

#include "host/pal/fs.h"
#include "host/base/errorstatus.h"
#include "host/base/reactor_list.h"
#include "host/rx/dictionary.h"

#include <memory>
#include <vector>

class TsDbDatabase;
class TsDbUndoJournal;

namespace TsAp {
// Lock modes of a document. Write covers read; the exclusive write covers both.
enum DocLockMode {
    kNone = 0x00,
    kAutoWrite = 0x01,
    kNotLocked = 0x02,
    kWrite = 0x04,
    kProtectedAutoWrite = 0x14,
    kRead = 0x20,
    kXWrite = 0x40
};
}  // namespace TsAp

class TsApDocument;

// The undo interface of a document: a group made with begin and end is one step; undo of an
// open group takes back everything done since it began.
class TsApUndoController {
public:
    explicit TsApUndoController(TsApDocument* doc) : m_doc(doc) {}
    void begin();
    // Flags of the group being made; kept for the group, they do not change what undo does.
    void setGroupFlags(int flags) { m_flags = flags; }
    int groupFlags() const { return m_flags; }
    void end();
    // With a group of this controller open: takes back everything since it began (the count
    // is one group). Otherwise takes back the last count steps. False when nothing was undone.
    bool undo(int count = 1, bool silent = true);
    int openGroups() const { return m_open; }

private:
    TsDbUndoJournal* journal() const;
    TsApDocument* m_doc;
    int m_open = 0;
    int m_flags = 0;
};

// A document's transaction manager. This host has no screen to bring changed graphics to: a flush
// is counted, so that callers can be seen to ask for one.
class TsApTransactionManager {
public:
    void enableGraphicsFlush(bool on) { m_flushEnabled = on; }
    bool isGraphicsFlushEnabled() const { return m_flushEnabled; }
    void flushGraphics() { ++m_flushes; }
    int graphicsFlushCount() const { return m_flushes; }

private:
    bool m_flushEnabled = true;
    int m_flushes = 0;
};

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
    // The drawing has been saved under a name (or was opened from a file).
    bool isNamedDrawing() const { return !m_unnamed; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool on) { m_readOnly = on; }

    // The lock in effect: the strongest of the command's lock and the explicit locks.
    TsAp::DocLockMode lockMode() const;
    bool isLocked() const { return lockMode() != TsAp::kNone; }
    TsApUndoController* undoController() { return &m_undo; }
    // No command is in progress in the document (none runs, no LISP expression is evaluated).
    bool isQuiescent() const;
    TsApTransactionManager* transactionManager() { return &m_transactions; }

    // Writes the drawing under the path (empty: its own file name) and takes it as its name.
    // eWriteRefused for a drawing opened read-only saved under its own name.
    Tsro::ErrorStatus save(const TsString& path = TsString());
    // The file the document was read from or saved to, by device and inode (not its name: two names
    // can name one file, and one name can differ from another only in case).
    const TsPalFileVersion& fileVersion() const { return m_fileVersion; }

private:
    friend class TsApDocumentManager;
    std::unique_ptr<TsDbDatabase> m_db;
    TsString m_fileName;
    bool m_unnamed = false;
    bool m_readOnly = false;
    TsPalFileVersion m_fileVersion;
    std::vector<TsAp::DocLockMode> m_locks;  // explicit locks, innermost last
    TsAp::DocLockMode m_commandLock = TsAp::kNone;
    TsApUndoController m_undo{this};
    TsApTransactionManager m_transactions;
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
    virtual void documentLockModeChanged(TsApDocument* doc, TsAp::DocLockMode mode) { (void)doc; (void)mode; }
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
    // The open document of the file the path names (the same device and inode), or null; null for
    // a path that names no file.
    TsApDocument* documentOfFile(const TsString& path) const;
    // What the last openDocument said of the file: why it could not be read, or what it kept
    // without modelling it.
    const TsString& lastOpenMessage() const { return m_lastOpenMessage; }

    // A new unnamed drawing, made current.
    TsApDocument* newDocument();
    // Opens a drawing file as a document and makes it current; an open document of the file
    // is made current instead. Null on failure, with the status (eUnsupportedDrawingExtension
    // for names other than .dwg, .dxf, .dwt and .dws, else the read's status).
    TsApDocument* openDocument(const TsString& path, Tsro::ErrorStatus* status = nullptr, bool readOnly = false);
    // Makes a document of a database read from a file, and makes it current.
    TsApDocument* addDocument(std::unique_ptr<TsDbDatabase> db, const TsString& fileName);
    Tsro::ErrorStatus setCurDocument(TsApDocument* doc);
    // Queues text to run in the document as typed, once its running command has returned
    // (host/ed/cmdqueue.h). eInvalidInput for a document that is not open.
    Tsro::ErrorStatus sendStringToExecute(TsApDocument* doc, const TsString& text, bool activate = true,
                                          bool wrapUpInactiveDoc = false, bool echoString = true);
    Tsro::ErrorStatus closeDocument(TsApDocument* doc);
    void closeAll();

    // Locks a document (the current one for null). eOk when this call locked it (unlock it
    // afterwards); eNotApplicable (2) when a lock in effect already covers the mode (from the
    // running command, or an outer lock): then leave it as it is. eInvalidInput for a document
    // that is not open.
    Tsro::ErrorStatus lockDocument(TsApDocument* doc, TsAp::DocLockMode mode = TsAp::kWrite,
                                   const char16_t* globalCommandName = nullptr,
                                   const char16_t* localCommandName = nullptr, bool prompt = true);
    // Ends the innermost lock that lockDocument took (eNotApplicable when there is none).
    Tsro::ErrorStatus unlockDocument(TsApDocument* doc);
    // Seam: the lockDocument call after the next `after` ones answers the status (a refused lock)
    // and locks nothing.
    void injectLockFault(Tsro::ErrorStatus status, int after = 0) {
        m_lockFault = status;
        m_lockFaultAfter = after;
    }

    void addReactor(TsApDocManagerReactor* reactor);
    void removeReactor(TsApDocManagerReactor* reactor);
    bool hasReactor(const TsApDocManagerReactor* reactor) const;

    // For the command hooks: the lock and undo group of the outermost command.
    void beginCommand();
    void endCommand();

private:
    template <class F>
    void forEachReactor(F f) {
        m_reactors.forEach(f);
    }
    bool isOpen(const TsApDocument* doc) const;
    std::vector<std::unique_ptr<TsApDocument>> m_documents;
    TsApDocument* m_current = nullptr;
    TsApDocument* m_commandDoc = nullptr;
    TsReactorList<TsApDocManagerReactor> m_reactors;
    int m_unnamedCounter = 0;
    TsString m_lastOpenMessage;
    Tsro::ErrorStatus m_lockFault = Tsro::eOk;
    int m_lockFaultAfter = 0;
};

TsApDocumentManager* tsDocManagerPtr();
// The current document, or null.
TsApDocument* tsCurDoc();

// Locks a document for the scope (the current one by default).
class TsAxDocLock {
public:
    explicit TsAxDocLock(TsApDocument* doc = nullptr, TsAp::DocLockMode mode = TsAp::kWrite);
    ~TsAxDocLock();
    TsAxDocLock(const TsAxDocLock&) = delete;
    TsAxDocLock& operator=(const TsAxDocLock&) = delete;
    // eOk when the document is locked (by this object or by a lock already in effect).
    Tsro::ErrorStatus lockStatus() const { return m_status == Tsro::eNotApplicable ? Tsro::eOk : m_status; }

private:
    TsApDocument* m_doc;
    Tsro::ErrorStatus m_status;
};
