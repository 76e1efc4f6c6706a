// The notices the host gives of drawings opened, saved and inserted into one another, and of its
// own end, as modules hear them from the event service and the editor.

#include "host/ap/docman.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/paste.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "host/rx/event.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Names databases by their file name (or "new" without one) so that the log reads as a story.
std::string nameOf(TsDbDatabase* db) {
    // A missing database gets a word of its own, so that a notice without one shows up in the log
    // instead of crashing the test.
    if (!db) return "null";
    // The folder is dropped, so the expected lists do not depend on where the test folder lies.
    return db->fileName().isEmpty() ? "new" : tsPalFileName(db->fileName()).toUtf8();
}

// Listens to the event service and the editor with one object and one log, so the order between
// notices of the two sources can be checked as well. Entries about opening and saving give the
// database's own name first and then the file in the notice; the two differ while a database is
// unnamed or writes a copy.
class Recorder : public TsRxEventReactor, public TsEditorReactor {
public:
    std::vector<std::string> log;
    void dwgFileOpened(TsDbDatabase* db, const TsString& f) override { log.push_back("opened " + nameOf(db) + " " + tsPalFileName(f).toUtf8()); }
    void beginSave(TsDbDatabase* db, const TsString& f) override { log.push_back("begin save " + nameOf(db) + " " + tsPalFileName(f).toUtf8()); }
    void saveComplete(TsDbDatabase* db, const TsString& f) override { log.push_back("saved " + nameOf(db) + " " + tsPalFileName(f).toUtf8()); }
    void beginInsert(TsDbDatabase* to, const TsString& name, TsDbDatabase* from) override {
        log.push_back("insert " + name.toUtf8() + " from " + nameOf(from) + " into " + nameOf(to));
    }
    void beginInsertTransform(TsDbDatabase* to, const TsGeMatrix3d&, TsDbDatabase* from) override {
        log.push_back("insert transformed from " + nameOf(from) + " into " + nameOf(to));
    }
    void abortInsert(TsDbDatabase* to) override { log.push_back("insert aborted into " + nameOf(to)); }
    void beginDwgOpen(const TsString& f) override { log.push_back("open begins " + tsPalFileName(f).toUtf8()); }
    void endDwgOpen(const TsString& f) override { log.push_back("open ends " + tsPalFileName(f).toUtf8()); }
    void beginDxfIn(const TsString& f) override { log.push_back("dxf in " + tsPalFileName(f).toUtf8()); }
    void dxfInComplete() override { log.push_back("dxf in complete"); }
    void abortDxfIn() override { log.push_back("dxf in aborted"); }
    void beginQuit() override { log.push_back("quit"); }
};

class HostNotices : public ::testing::Test {
protected:
    // The shell is started for each test, since one of them shuts it down. The same recorder is
    // registered with both sources and must leave both in TearDown, because it is destroyed
    // together with the fixture.
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        tsrxEvent()->addReactor(&rec);
        tsedEditor()->addReactor(&rec);
        folder = tsTestMakeFolder("notices");
    }
    void TearDown() override {
        tsrxEvent()->removeReactor(&rec);
        tsedEditor()->removeReactor(&rec);
    }
    TsString file(const std::string& name) { return TsString(folder + "/" + name); }
    Recorder rec;
    std::string folder;
};

}  // namespace

TEST_F(HostNotices, OpeningADrawingOnEveryWayOut) {
    TsDbDatabase made;
    TsDbDrawingBuilder(&made).block(u"Door");
    ASSERT_EQ(made.saveAs(file("a.dwg")), Tsro::eOk);
    ASSERT_EQ(made.saveAs(file("b.dxf")), Tsro::eOk);
    // A DXF file that opens its BLOCKS section and then stops, so reading starts and cannot
    // finish.
    tsTestWriteFile(folder + "/bad.dxf", "0\nSECTION\n2\nBLOCKS\n");
    // The two saves above were recorded too; only the openings are of interest from here on.
    rec.log.clear();

    TsApDocumentManager* docs = tsDocManagerPtr();
    ASSERT_NE(docs->openDocument(file("a.dwg")), nullptr);
    ASSERT_NE(docs->openDocument(file("b.dxf")), nullptr);
    EXPECT_EQ(docs->openDocument(file("bad.dxf")), nullptr);
    EXPECT_EQ(docs->openDocument(file("none.dwg")), nullptr);
    EXPECT_NE(docs->openDocument(file("a.dwg")), nullptr);  // open already: made current, not read
    // Each "open begins" has its "open ends", whether or not the file could be read. "opened"
    // comes between them only on success. DXF files add an inner pair, closed by "complete" or
    // "aborted"; the missing file never gets as far as reading.
    EXPECT_EQ(rec.log, (std::vector<std::string>{
                           "open begins a.dwg", "opened a.dwg a.dwg", "open ends a.dwg",
                           "open begins b.dxf", "dxf in b.dxf", "dxf in complete", "opened b.dxf b.dxf", "open ends b.dxf",
                           "open begins bad.dxf", "dxf in bad.dxf", "dxf in aborted", "open ends bad.dxf",
                           "open begins none.dwg", "open ends none.dwg"}));
    rec.log.clear();
    // The recorder is still registered, so it hears the shell end. The log was cleared first,
    // which makes the quit notice the front entry if it precedes the others.
    tsHostShell().shutdown();
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log.front(), "quit");  // before the documents close
    EXPECT_EQ(docs->documentCount(), 0);
}

TEST_F(HostNotices, SavesOfEveryDatabaseAndOnlyWholeOnesComplete) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    ASSERT_EQ(doc->save(file("doc.dwg")), Tsro::eOk);
    // This database belongs to no document, yet its saves are announced like those of doc.
    TsDbDatabase side(true, true);
    ASSERT_EQ(side.saveAs(file("side.dwg")), Tsro::eOk);
    ASSERT_EQ(side.dxfOut(file("copy.dxf")), Tsro::eOk);
    EXPECT_EQ(side.fileName(), file("side.dwg"));  // a copy written out does not rename
    // The folder does not exist, so the save is announced and then fails: the list below ends with
    // a "begin save" that has no "saved".
    EXPECT_NE(side.saveAs(file("no-folder/full.dwg")), Tsro::eOk);
    // In a first save the database is "new" at the beginning and already has its file name in the
    // "saved" notice, so the name is taken in between. The copy written by dxfOut keeps side.dwg
    // as the database name in both entries.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"begin save new doc.dwg", "saved doc.dwg doc.dwg",
                                                 "begin save new side.dwg", "saved side.dwg side.dwg",
                                                 "begin save side.dwg copy.dxf", "saved side.dwg copy.dxf",
                                                 "begin save side.dwg full.dwg"}));
}

TEST_F(HostNotices, InsertionsFromAnotherDatabaseInBothForms) {
    TsDbDatabase to, from;
    TsDbDrawingBuilder b(&from);
    b.block(u"Knob");
    b.reference(u"Knob", TsGePoint3d());
    // Saved only to give the source a name for the log; the target is never saved and reads as
    // "new".
    ASSERT_EQ(from.saveAs(file("from.dwg")), Tsro::eOk);
    rec.log.clear();
    TsDbObjectId id;
    // Inserting under a block name gives beginInsert, while inserting with a matrix gives
    // beginInsertTransform, so the two forms are told apart in the log.
    EXPECT_EQ(to.insert(id, u"Part", &from), Tsro::eOk);
    EXPECT_EQ(to.insert(TsGeMatrix3d::translation(TsGeVector3d(1, 0, 0)), &from), Tsro::eOk);
    // A transform the reference cannot follow: the insertion begins and is aborted.
    EXPECT_NE(to.insert(TsGeMatrix3d::scaling(0), &from), Tsro::eOk);
    // Refused before anything begins.
    EXPECT_NE(to.insert(id, u"Part", &to), Tsro::eOk);
    // Another refusal, this time for a block name with a bar in it; like the insertion of a
    // database into itself, it leaves no entry.
    EXPECT_NE(to.insert(id, u"Bad|Name", &from), Tsro::eOk);
    // Five insertions were tried and three began. Only the one scaled by zero is followed by an
    // abort.
    EXPECT_EQ(rec.log, (std::vector<std::string>{"insert Part from from.dwg into new",
                                                 "insert transformed from from.dwg into new",
                                                 "insert transformed from from.dwg into new", "insert aborted into new"}));
}

TEST_F(HostNotices, HostQueriesForModules) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    EXPECT_FALSE(doc->isNamedDrawing());
    ASSERT_EQ(doc->save(file("named.dwg")), Tsro::eOk);
    EXPECT_TRUE(doc->isNamedDrawing());
    EXPECT_FALSE(tsrxAppIsLoaded(u"tsapp.cmx"));
    TsDbDatabase db;
    EXPECT_FALSE(db.dynConstrDimStylesInitialized());
    // Sets the styles up once and the query turns true; without a database the function returns
    // eNullDatabase.
    EXPECT_EQ(tsdbInitDynConstrDimStyles(&db), Tsro::eOk);
    EXPECT_TRUE(db.dynConstrDimStylesInitialized());
    EXPECT_EQ(tsdbInitDynConstrDimStyles(nullptr), Tsro::eNullDatabase);

    // -INSERT reports the file it reads while it reads it, and nothing before or after.
    TsDbDatabase lib;
    TsDbDrawingBuilder(&lib).line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    ASSERT_EQ(lib.saveAs(file("chair.dwg")), Tsro::eOk);
    // Asks for the source path from inside the notice, the moment when the file is being inserted.
    // Asking after the command would find it empty again.
    struct Watch : TsRxEventReactor {
        std::vector<std::string> seen;
        void beginInsert(TsDbDatabase*, const TsString&, TsDbDatabase*) override {
            seen.push_back(tsPalFileName(tsedGetInsertInputSourceFilePath()).toUtf8());
        }
    } watch;
    tsrxEvent()->addReactor(&watch);
    // Queued before the command starts, which then reads its answers from here: the file, the
    // point 0,0, and empty answers for the rest.
    TsEdInput::instance().pushLine(TsString(folder) + u"/chair.dwg;0,0;;;");
    EXPECT_TRUE(tsedGetInsertInputSourceFilePath().isEmpty());
    {
        // Keeps the command's prompts out of the test output.
        TsOutputCapture out;
        tsedRunCommand(u"-INSERT");
    }
    tsrxEvent()->removeReactor(&watch);
    // One entry means one insertion notice, and the path was known when it came.
    EXPECT_EQ(watch.seen, std::vector<std::string>{"chair.dwg"});
    EXPECT_TRUE(tsedGetInsertInputSourceFilePath().isEmpty());
}
