// BlockReplaceTest and CancelBlockReplaceTest run as commands in the host with the module loaded:
// the pick, the run's folder with its SVG and request, and the search they start.

#include "host/ap/docman.h"
#include "host/db/builder.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/rx/sysvar.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/jobs/on_idle_polling.h"
#include "tsblock/module/json_utils.h"
#include "tsblock/suggest/block_service_access.h"
#include "tsblock/suggest/replace_test.h"
#include "tsblock/suggest/search_request.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a loaded module and a drawing with one Door reference and one line. The commands
// work on state outside the fixture, namely the input queue, request list, pending tasks and debug
// flag, so TearDown has to reset all of it.
class ReplaceTestCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tsTestLoadModule());
        // The console is never reached: every job these tests start ends at once.
        kelNativeClientContext()->setConsolePath(TsString(tsTestConsoleScript("console", "exit 0")));
        db = tsDocManagerPtr()->newDocument()->database();
        TsDbDrawingBuilder b(db);
        TsDbObjectId door = b.block(u"Door");
        b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0), door);
        b.circle(TsGePoint3d(5, 5, 0), 3, door);
        reference = b.reference(u"Door", TsGePoint3d(20, 0, 0));
        // Added after the reference, so that the answer L, the last entity, picks something that
        // is not a block reference.
        line = b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 1, 0));
        gDebugLogging = false;
    }
    void TearDown() override {
        TsEdInput::instance().clear();
        // The requests point at tasks that the pending list owns, so they go first; the other
        // order would leave them pointing at destroyed tasks. Both lists are emptied while the
        // module is still loaded.
        blockSearchRequests().clear();
        pendingReplaceTestSearches().clear();
        tsTestUnloadModule();
        gDebugLogging = false;
    }
    static std::string handleOf(TsDbObjectId id) { return id.handle().hex(); }
    // The value after the label up to the line's end.
    static std::string after(const std::string& text, const std::string& label) {
        size_t at = text.find(label);
        if (at == std::string::npos) return std::string();
        at += label.size();
        // Without a line feed, find gives npos and the count becomes huge; substr then cuts it to
        // the rest of the text.
        return text.substr(at, text.find('\n', at) - at);
    }
    TsDbDatabase* db = nullptr;
    TsDbObjectId reference, line;
};

}  // namespace

TEST_F(ReplaceTestCommand, APickedReferenceGetsItsSvgAndRequestAndASearch) {
    TsOutputCapture out;
    // The last entity is the line, which the filter turns away: asked again.
    TsEdInput::instance().pushAnswer(u"L");
    TsEdInput::instance().pushAnswer(TsString(handleOf(reference)));
    blockReplaceTestCommand();
    std::string text = out.utf8();
    EXPECT_NE(text.find("\nsvg creation time: "), std::string::npos) << text;
    std::string request = after(text, "\nSuggest json file: ");
    std::string result = after(text, "\nSuggest result json file: ");
    ASSERT_FALSE(request.empty()) << text;
    EXPECT_NE(text.find("\nSuggest query activity sent time: ["), std::string::npos);
    // The request and the result share one folder per run, so a later run cannot overwrite either.
    EXPECT_EQ(tsPalParentFolder(TsString(request)), tsPalParentFolder(TsString(result)));
    std::string folder = tsPalParentFolder(TsString(request)).toUtf8();
    EXPECT_EQ(result, folder + "/suggest.json");
    Json::Value json = readJsonFile(TsString(request));
    ASSERT_EQ(json["shape"].size(), 1u);
    EXPECT_EQ(json["shape"][0].asString(), folder + "/target.svg");
    EXPECT_EQ(json["text"][0].asString(), "Door");
    std::string svg = tsTestReadFile(folder + "/target.svg");
    EXPECT_NE(svg.find("<svg viewBox=\"0 0 220 220\""), std::string::npos) << svg;
    // Beyond the text match above, xmllint confirms that the whole SVG is well-formed XML.
    EXPECT_EQ(tsTestRun("/usr/bin/xmllint", {"--noout", "--nonet", folder + "/target.svg"}).exitCode, 0);

    // SetUp switched the flag off, so it was the command that turned it on.
    EXPECT_TRUE(gDebugLogging);
    ASSERT_EQ(pendingReplaceTestSearches().size(), 1u);
    EXPECT_EQ(pendingReplaceTestSearches()[0]->workFolder().toUtf8(), folder);
    ASSERT_EQ(blockSearchRequests().size(), 1u);
    // The request refers to the very task object in the pending list, which therefore has to
    // outlive the search.
    EXPECT_EQ(blockSearchRequests().front()->task(), pendingReplaceTestSearches()[0].get());
    EXPECT_NE(localServerPlaceholderItem(), nullptr) << "the local server was started first";

    // A second run: a folder of its own.
    TsEdInput::instance().pushAnswer(TsString(handleOf(reference)));
    blockReplaceTestCommand();
    ASSERT_EQ(pendingReplaceTestSearches().size(), 2u);
    EXPECT_NE(pendingReplaceTestSearches()[1]->workFolder(), pendingReplaceTestSearches()[0]->workFolder());
}

TEST_F(ReplaceTestCommand, NoPickEndsWithTheMessage) {
    // Four ways to end without a pick: an empty answer, a cancel, no answer at all, and a refused
    // entity followed by an empty answer.
    const std::vector<std::vector<const char16_t*>> ways = {{u""}, {u"^C"}, {}, {u"L", u""}};
    for (const auto& answers : ways) {
        // Answers left over from the previous round would otherwise be taken as picks in this one.
        TsEdInput::instance().clear();
        for (const char16_t* a : answers) TsEdInput::instance().pushAnswer(a);
        TsOutputCapture out;
        blockReplaceTestCommand();
        EXPECT_NE(out.utf8().find("\nblock reference is not selected."), std::string::npos) << out.utf8();
        EXPECT_EQ(out.utf8().find("svg creation time"), std::string::npos);
    }
    EXPECT_TRUE(pendingReplaceTestSearches().empty());
    EXPECT_TRUE(blockSearchRequests().empty());
    // A run without a pick ends before it turns debug logging on, creates a task or starts a
    // search.
    EXPECT_FALSE(gDebugLogging);
}

TEST_F(ReplaceTestCommand, ReferencesOnLockedLayersCannotBePicked) {
    TsDbDrawingBuilder b(db);
    b.layer(u"Locked", 7, false, false, true);
    // The same kind of reference is accepted in the first test, so the refusal here can be due to
    // the layer alone.
    TsDbObjectId locked = b.reference(u"Door", TsGePoint3d(40, 0, 0));
    {
        // The inner scope ends the write access to the reference before the command looks at it.
        TsDbObjectPointer<TsDbEntity> e(locked, TsDb::kForWrite, false, true);
        ASSERT_EQ(e->setLayer(u"Locked"), Tsro::eOk);
    }
    TsEdInput::instance().pushAnswer(TsString(handleOf(locked)));
    // The locked reference is turned away and the prompt asks again; this empty answer ends it.
    TsEdInput::instance().pushAnswer(u"");
    TsOutputCapture out;
    blockReplaceTestCommand();
    EXPECT_NE(out.utf8().find("\nblock reference is not selected."), std::string::npos) << out.utf8();
}

TEST_F(ReplaceTestCommand, CancelAbortsEachSearchOnce) {
    for (int i = 0; i < 2; ++i) {
        TsEdInput::instance().pushAnswer(TsString(handleOf(reference)));
        blockReplaceTestCommand();
    }
    ASSERT_EQ(blockSearchRequests().size(), 2u);
    // Two searches were started, so cancelling removes two requests and their jobs. The
    // placeholder is counted once although both runs asked for the local server.
    cancelBlockReplaceTestCommand();
    EXPECT_TRUE(blockSearchRequests().empty());
    EXPECT_EQ(kelNativeClientContext()->jobCount(), 1u) << "the local server's placeholder alone";
    EXPECT_EQ(pendingReplaceTestSearches().size(), 2u) << "the tasks stay";
    // The two tasks are still pending, so this walks over searches that are already aborted and
    // must do no harm.
    cancelBlockReplaceTestCommand();
    EXPECT_TRUE(blockSearchRequests().empty());
}

TEST_F(ReplaceTestCommand, OfSeveralReferencesPickedTheFirstIsTheTarget) {
    TsDbDrawingBuilder b(db);
    TsDbObjectId window = b.block(u"Window");
    b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(0, 10, 0), window);
    b.reference(u"Window", TsGePoint3d(60, 0, 0));
    // ALL offers the Door reference, the line and the Window reference. The line is filtered out,
    // and Door comes first because SetUp added it before Window.
    TsEdInput::instance().pushAnswer(u"ALL");
    TsOutputCapture out;
    blockReplaceTestCommand();
    std::string request = after(out.utf8(), "\nSuggest json file: ");
    ASSERT_FALSE(request.empty()) << out.utf8();
    EXPECT_EQ(readJsonFile(TsString(request))["text"][0].asString(), "Door");
}
