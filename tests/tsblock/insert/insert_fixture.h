/*
 * Runs each insertion test against a fresh drawing and takes down again whatever global state the
 * test could touch. SetUp loads the module, opens the document and puts recording functions in
 * place of the recent list; the test then acts, often on a file from writeLibrary, and looks at
 * the drawing through the small helpers or at the order of the recorded events. A derived fixture
 * calls this SetUp before its own and this TearDown after its own, since doc and db exist only
 * between the two.
 */
#pragma once
// The fixture of the insertion tests: the host started with the module, a new current document,
// a folder for source drawings, the recent-list seam recorded as a list of events, and the
// command line's and dialogs' answers cleared afterwards.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/reactor.h"
#include "host/db/text.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "host/ui/taskdialog.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/content_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class InsertTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal check: without the module the rest of the set-up is skipped, and doc and db stay
        // null.
        ASSERT_TRUE(tsTestLoadModule());
        folder = tsTestMakeFolder("insert");
        doc = tsDocManagerPtr()->newDocument();
        db = doc->database();
        // Each function adds one entry to events, so the list shows the order of the calls as well
        // as their number. The words "whole", "add" and "file" tell apart the calls that carry a
        // path.
        TsContentUtils::RecentListSeam seam;
        seam.startAddingTransaction = [this] { events.push_back("start"); };
        seam.revertItemsAddedInTransaction = [this] { events.push_back("revert"); };
        seam.endAddingTransaction = [this] { events.push_back("end"); };
        seam.setInsertingWholeExternalFileName = [this](const TsString& p) { events.push_back("whole " + p.toUtf8()); };
        seam.addBlockToRecentListWithService = [this](TsDbDatabase*, TsDbObjectId, const TsString& p, const TsString&,
                                                      bool) { events.push_back("add " + p.toUtf8()); };
        seam.addWblockFilePathToRecentList = [this](const TsString& p, TsDbObjectId) {
            events.push_back("file " + p.toUtf8());
        };
        TsContentUtils::setRecentListSeam(seam);
        TsHostApplicationServices::current()->setScriptActive(false);
    }
    void TearDown() override {
        // The recording functions hold this, so they are removed first, before anything else is
        // taken down.
        TsContentUtils::setRecentListSeam({});
        TsEdInput::instance().clear();
        TsHostTaskDialogs::instance().clearAnswers();
        TsHostTaskDialogs::instance().clearRecords();
        tsTestUnloadModule();
        // Documents are closed last; doc and db must not be used after this.
        tsDocManagerPtr()->closeAll();
    }

    // A library drawing: the named blocks (a line, a circle and an attribute definition each)
    // and, when asked, a line of its own in model space.
    TsString writeLibrary(const std::string& name, const std::vector<std::string>& blocks, int insunits = 0,
                          bool modelSpaceContent = true) {
        // A database of its own, so that building the library leaves the current drawing
        // untouched.
        TsDbDatabase lib;
        TsDbDrawingBuilder b(&lib);
        b.layer(u"Parts", 3);
        for (const std::string& n : blocks) {
            TsDbObjectId block = b.block(TsString(n));
            TsDbObjectPointer<TsDbLine> line(b.line(TsGePoint3d(), TsGePoint3d(4, 0, 0), block), TsDb::kForWrite);
            if (line) line->setLayer(u"Parts");
            // The line is closed as soon as its layer is set, so it is not still open for write
            // while the builder goes on with the block.
            line.close();
            b.circle(TsGePoint3d(2, 2, 0), 1, block);
            b.attributeDefinition(block, u"TAG", u"Tag?", u"T1", TsGePoint3d(0, 3, 0));
        }
        if (modelSpaceContent) b.line(TsGePoint3d(), TsGePoint3d(10, 10, 0));
        // Zero leaves the units a new database starts with.
        if (insunits) lib.setInsunits(static_cast<TsDb::UnitsValue>(insunits));
        TsString path(folder + "/" + name);
        // A failed save marks the test as failed, but the path is still returned.
        EXPECT_EQ(lib.saveAs(path), Tsro::eOk);
        return path;
    }

    // Asks the table by name; a table that cannot be opened counts as not having the block.
    bool hasBlock(const TsString& name) const {
        TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
        return table && table->has(name);
    }
    // Counts references in model space alone, not those nested in blocks. Erased entities can
    // still be listed, so each id is checked for being alive before its object is used.
    int referenceCount() const {
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForRead);
        int n = 0;
        for (TsDbObjectId id : ms->entityIds())
            if (id.isAlive() && TsDbBlockReference::cast(id.object())) ++n;
        return n;
    }
    // The -999 stands for a missing variable, so that it is not mistaken for a real 0.
    static short shortVar(const char16_t* name) { return TsRxVariablesDictionary::get()->getInt16(name, -999); }
    static void setShort(const char16_t* name, int v) { tsedSetVar(name, TsVarValue::ofShort(v)); }

    std::string folder;
    TsApDocument* doc = nullptr;
    TsDbDatabase* db = nullptr;
    std::vector<std::string> events;
};
