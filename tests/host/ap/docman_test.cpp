// Documents opened from files, the current document, locks, undo steps and closing.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/undo.h"
#include "host/ed/editor.h"
#include "host/ed/hostcommands.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Turns each notice of the document manager into a short string, so that a test can compare a
// whole run of events, order included, with one list. Lock notices carry the mode as its number. A
// test registers the log by address while it lives on the test's stack, so it has to be removed
// before the test returns.
struct DocLog : TsApDocManagerReactor {
    std::vector<std::string> seen;
    void documentCreateStarted(TsApDocument* d) override { seen.push_back("start " + d->fileName().toUtf8()); }
    void documentCreated(TsApDocument*) override { seen.push_back("created"); }
    void documentBecameCurrent(TsApDocument*) override { seen.push_back("current"); }
    void documentToBeDestroyed(TsApDocument*) override { seen.push_back("closing"); }
    // Here the notice brings a file name instead of a document pointer, so the entry is made
    // without reading from the document.
    void documentDestroyed(const TsString& f) override { seen.push_back("closed " + f.toUtf8()); }
    void documentLockModeChanged(TsApDocument*, TsAp::DocLockMode m) override {
        seen.push_back("lock " + std::to_string(m));
    }
};

// Writes a drawing holding one line and returns its path. The folder is made on the first call and
// shared by later calls in the same run, so callers need different names to avoid overwriting each
// other's file.
std::string savedDrawing(const std::string& name) {
    static std::string folder = tsTestMakeFolder("docs");
    TsDbDatabase db;
    TsDbDrawingBuilder(&db).line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    std::string path = folder + "/" + name;
    // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot be used
    // in a function that returns a string.
    EXPECT_EQ(db.saveAs(TsString(path)), Tsro::eOk);
    return path;
}

// Counts only living entities: a block may still list the ids of entities that were erased or
// undone, and each test adds 1 or 0.
size_t modelSpaceEntities(TsDbDatabase* db) {
    size_t n = 0;
    for (TsDbObjectId id : static_cast<TsDbBlockTableRecord*>(db->modelSpaceId().object())->entityIds()) n += id.isAlive();
    return n;
}

}  // namespace

TEST(Documents, OpenADrawingMakeItCurrentAndCloseIt) {
    TsApDocumentManager* dm = tsDocManagerPtr();
    std::string path = savedDrawing("plan.dwg");
    DocLog log;
    dm->addReactor(&log);
    // Starts as something other than eOk, so the check below proves that openDocument wrote the
    // status.
    Tsro::ErrorStatus es = Tsro::eNotApplicable;
    TsApDocument* doc = dm->openDocument(TsString(path), &es);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(es, Tsro::eOk);
    EXPECT_EQ(dm->curDocument(), doc);
    EXPECT_EQ(tsdbWorkingDatabase(), doc->database());
    EXPECT_EQ(doc->fileName(), TsString(path));
    EXPECT_EQ(doc->database()->fileName(), TsString(path));
    EXPECT_FALSE(doc->isUnnamed());
    EXPECT_EQ(modelSpaceEntities(doc->database()), 1u);
    EXPECT_EQ(log.seen, (std::vector<std::string>{"start " + path, "created", "current"}));
    // The same file again (named differently) is the same document, made current; a name that
    // differs in case is another file on this file system.
    TsApDocument* other = dm->newDocument();
    EXPECT_EQ(dm->curDocument(), other);
    std::string folder = path.substr(0, path.rfind('/'));
    // The path built here is "folder/./plan.dwg", a different spelling of the same file.
    EXPECT_EQ(dm->openDocument(TsString(folder + "/." + path.substr(path.rfind('/')))), doc);
    EXPECT_EQ(dm->documentOfFile(TsString(folder + "/PLAN.DWG")), nullptr);
    EXPECT_EQ(dm->curDocument(), doc);
    EXPECT_EQ(dm->documentOfFile(TsString(path)), doc);
    EXPECT_EQ(dm->document(doc->database()), doc);

    struct Bad {
        std::string path;
        Tsro::ErrorStatus status;
    } bad[] = {{folder + "/missing.dwg", Tsro::eFileNotFound},
               {folder + "/notes.txt", Tsro::eUnsupportedDrawingExtension},
               {folder + "/text.dwg", Tsro::eNotDrawingFile},
               {"", Tsro::eInvalidInput}};
    // Both files really exist, so each is refused for its own reason: notes.txt for its extension,
    // text.dwg for contents that are no drawing. Only missing.dwg is never written.
    tsTestWriteFile(folder + "/notes.txt", "notes");
    tsTestWriteFile(folder + "/text.dwg", "notes");
    int before = dm->documentCount();
    for (const Bad& b : bad) {
        EXPECT_EQ(dm->openDocument(TsString(b.path), &es), nullptr);
        EXPECT_EQ(es, b.status) << b.path;
    }
    // A failed open adds no document and leaves the current one as it was.
    EXPECT_EQ(dm->documentCount(), before);
    EXPECT_EQ(dm->curDocument(), doc);

    log.seen.clear();
    ASSERT_EQ(dm->closeDocument(doc), Tsro::eOk);
    EXPECT_EQ(log.seen.front(), "closing");
    EXPECT_EQ(log.seen[1], "closed " + path);
    EXPECT_EQ(dm->curDocument(), other);
    // The pointer now names a closed document. The manager answers with a status, so closing twice
    // is reported and not repeated.
    EXPECT_EQ(dm->closeDocument(doc), Tsro::eInvalidInput);
    dm->removeReactor(&log);
}

TEST(Documents, LocksNestAndReportWhoTookThem) {
    TsApDocumentManager* dm = tsDocManagerPtr();
    TsApDocument* doc = dm->newDocument();
    DocLog log;
    dm->addReactor(&log);
    EXPECT_FALSE(doc->isLocked());
    EXPECT_EQ(dm->lockDocument(doc, TsAp::kRead), Tsro::eOk);
    EXPECT_EQ(doc->lockMode(), TsAp::kRead);
    // A request already covered takes no lock, so it needs no unlock of its own. That is why two
    // unlocks are enough below and the third answers eNotApplicable.
    EXPECT_EQ(dm->lockDocument(doc, TsAp::kRead), Tsro::eNotApplicable);  // covered already
    EXPECT_EQ(dm->lockDocument(doc, TsAp::kWrite), Tsro::eOk);            // stronger: taken
    EXPECT_EQ(dm->lockDocument(nullptr, TsAp::kWrite), Tsro::eNotApplicable);
    {
        TsAxDocLock scoped(doc);
        // The scoped lock reports eOk where lockDocument would say eNotApplicable, and the end of
        // its scope leaves the outer write lock in place.
        EXPECT_EQ(scoped.lockStatus(), Tsro::eOk);  // covered by the write lock
    }
    EXPECT_EQ(doc->lockMode(), TsAp::kWrite);
    EXPECT_EQ(dm->unlockDocument(doc), Tsro::eOk);
    EXPECT_EQ(doc->lockMode(), TsAp::kRead);
    EXPECT_EQ(dm->unlockDocument(doc), Tsro::eOk);
    EXPECT_EQ(dm->unlockDocument(doc), Tsro::eNotApplicable);
    EXPECT_FALSE(doc->isLocked());
    // Read lock 32, write lock 4, back to 32 after the first unlock, 0 after the second. A lower
    // number can be the stronger lock. Covered requests and refused unlocks leave no entry.
    EXPECT_EQ(log.seen, (std::vector<std::string>{"lock 32", "lock 4", "lock 32", "lock 0"}));
    {
        // Without a document the scoped lock takes the current one, here doc, and gives it back at
        // the closing brace.
        TsAxDocLock scoped;
        EXPECT_EQ(scoped.lockStatus(), Tsro::eOk);
        EXPECT_EQ(doc->lockMode(), TsAp::kWrite);
    }
    EXPECT_FALSE(doc->isLocked());
    TsApDocument* closed = dm->newDocument();
    dm->closeDocument(closed);
    EXPECT_EQ(dm->lockDocument(closed), Tsro::eInvalidInput);
    dm->removeReactor(&log);
}

namespace {
void lockProbe() {
    // Inside a command the document is locked already: the command's lock stays.
    Tsro::ErrorStatus es = tsDocManagerPtr()->lockDocument(nullptr, TsAp::kWrite);
    // Prints the status as a number, which the test reads back as "lock 2" from the captured
    // output.
    tsutPrintf(u"lock %d", static_cast<int>(es));
    TsDbDrawingBuilder(tsdbWorkingDatabase()).line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    // The lock asked for above was not taken, so this unlock has none of its own to release. Lines
    // are drawn on both sides of it to show that they still end up in one undo step.
    tsDocManagerPtr()->unlockDocument(nullptr);
    TsDbDrawingBuilder(tsdbWorkingDatabase()).line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
}
// Runs a whole command from inside another, to check that the inner one opens no undo step of its
// own.
void nestedProbe() { tsedRunCommand(u"LOCKPROBE"); }
}  // namespace

TEST(Documents, EachCommandLocksTheDocumentAndIsOneUndoStep) {
    tsHostShell().startup(TsHostRole::Shell);
    tsedRegCmds()->addCommand(u"TEST_DOCS", u"LOCKPROBE", u"LOCKPROBE", 0, &lockProbe);
    tsedRegCmds()->addCommand(u"TEST_DOCS", u"NESTEDPROBE", u"NESTEDPROBE", 0, &nestedProbe);
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsDbUndoJournal* journal = doc->database()->undoJournal();
    ASSERT_NE(journal, nullptr);
    TsOutputCapture out;
    EXPECT_EQ(tsedRunCommand(u"LOCKPROBE"), 5100);
    EXPECT_EQ(out.utf8(), "lock 2");
    EXPECT_FALSE(doc->isLocked());
    EXPECT_EQ(modelSpaceEntities(doc->database()), 2u);
    EXPECT_EQ(tsedRunCommand(u"NESTEDPROBE"), 5100);  // a command inside a command: one step
    EXPECT_EQ(modelSpaceEntities(doc->database()), 4u);
    // Two steps for three command runs: LOCKPROBE alone, then NESTEDPROBE together with the
    // LOCKPROBE inside it. Each step holds two lines, so the U commands below go from 4 to 2 to 0.
    EXPECT_EQ(journal->stepCount(), 2u);
    EXPECT_EQ(tsedRunCommand(u"U"), 5100);
    EXPECT_EQ(modelSpaceEntities(doc->database()), 2u);
    EXPECT_EQ(tsedRunCommand(u"U"), 5100);
    EXPECT_EQ(modelSpaceEntities(doc->database()), 0u);
    // Emptied so that the message looked for can only come from the last U, which has nothing left
    // to take back.
    out.clear();
    EXPECT_EQ(tsedRunCommand(u"U"), 5100);
    EXPECT_NE(out.utf8().find("Everything has been undone."), std::string::npos);
}

TEST(Documents, TheUndoControllerRollsAGroupBackWhole) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsApUndoController* undo = doc->undoController();
    TsDbDrawingBuilder b(doc->database());
    undo->begin();
    undo->setGroupFlags(4);
    b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    undo->end();
    // Ending the group also resets its flags, so they must be set again after each begin().
    EXPECT_EQ(undo->groupFlags(), 0);
    EXPECT_EQ(modelSpaceEntities(doc->database()), 1u);
    // A failed insertion: begin, changes, undo of the open group, end.
    undo->begin();
    undo->setGroupFlags(4);
    b.block(u"Door");
    b.reference(u"Door", TsGePoint3d());
    doc->database()->setInsunits(TsDb::kUnitsFeet);
    EXPECT_TRUE(undo->undo(1, true));
    // The rollback empties the group but does not close it, so end() is still due.
    EXPECT_EQ(undo->openGroups(), 1);
    undo->end();
    EXPECT_EQ(modelSpaceEntities(doc->database()), 1u);
    // Settings of the database go back with the group, as well as its entities and blocks.
    EXPECT_EQ(doc->database()->insunits(), TsDb::kUnitsUndefined);
    TsDbObjectPointer<TsDbBlockTable> bt(doc->database()->blockTableId(), TsDb::kForRead);
    EXPECT_FALSE(bt->has(u"Door"));
    // Closed by hand so that the block table is not held open for reading while the next undo
    // changes the drawing.
    bt.close();
    // Without an open group, undo takes back the last step.
    EXPECT_TRUE(undo->undo(1));
    // The step taken back is the first line: the rolled-back group left nothing to undo, and so
    // the next call returns false.
    EXPECT_EQ(modelSpaceEntities(doc->database()), 0u);
    EXPECT_FALSE(undo->undo(1));
}

TEST(Documents, SavingTakesTheNewName) {
    std::string folder = tsTestMakeFolder("save");
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    EXPECT_EQ(doc->save(), Tsro::eInvalidInput);  // never saved: a name is needed
    EXPECT_EQ(doc->save(TsString(folder + "/notes.txt")), Tsro::eUnsupportedDrawingExtension);
    ASSERT_EQ(doc->save(TsString(folder + "/first.dxf")), Tsro::eOk);
    EXPECT_EQ(doc->fileName(), TsString(folder + "/first.dxf"));
    EXPECT_FALSE(doc->isUnnamed());
    EXPECT_FALSE(doc->database()->isModified());
    // Works without a name now, because the successful save above gave the document one. The
    // refused .txt name did not.
    ASSERT_EQ(doc->save(), Tsro::eOk);
    // The third argument opens the file read-only: saving to its own name is refused, while saving
    // under another name is allowed.
    TsApDocument* readOnly = tsDocManagerPtr()->openDocument(TsString(savedDrawing("ro.dwg")), nullptr, true);
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(readOnly->save(), Tsro::eWriteRefused);
    EXPECT_EQ(readOnly->save(TsString(folder + "/copy.dwg")), Tsro::eOk);
}
