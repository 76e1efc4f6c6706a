// The block editor, reference editing and the commands that drive them and external references.

#include "host/ap/blockeditor.h"
#include "host/ap/docman.h"
#include "host/ap/longtransmgr.h"
#include "host/ap/xref.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/longtrans.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/event.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Sets up two levels of nesting for each test: Inner holds a line, Outer holds a reference to
// Inner, and the drawing holds a reference to Outer. That gives one reference inside a block and
// one outside, which the reference-edit tests tell apart.
class BlockEditing : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        m_doc = tsDocManagerPtr()->newDocument();
        TsDbDrawingBuilder b(db());
        m_inner = b.block(u"Inner");
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), m_inner);
        m_outer = b.block(u"Outer");
        m_nestedRef = b.reference(u"Inner", TsGePoint3d(), m_outer);
        m_outerRef = b.reference(u"Outer", TsGePoint3d());
    }
    // Queues the answers as one line and returns what the command printed. The input is cleared
    // before, so that leftovers cannot answer this command, and after, so that answers it did not
    // use cannot reach the next one.
    std::string run(const char16_t* command, const TsString& answers = TsString()) {
        TsEdInput::instance().clear();
        if (!answers.isEmpty()) TsEdInput::instance().pushLine(answers);
        TsOutputCapture out;
        tsedRunCommand(command);
        TsEdInput::instance().clear();
        return out.utf8();
    }
    TsDbDatabase* db() const { return m_doc->database(); }
    // BLOCKEDITOR is 1 while the current document has its block editor open and 0 otherwise.
    static long long blockEditorVariable() {
        TsVarValue v;
        tsedGetVar(u"BLOCKEDITOR", v);
        return v.integer;
    }
    TsApDocument* m_doc = nullptr;
    TsDbObjectId m_inner, m_outer, m_nestedRef, m_outerRef;
};

}  // namespace

TEST_F(BlockEditing, TheBlockEditorBelongsToItsDocument) {
    TsAuthEnvironServices* editor = TsAuthEnvironServices::getHost();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->blockBeingEdited().isNull());
    // Three refusals with three statuses: model space is not a block to edit, a null document is
    // bad input, and a second open fails while the first block is still being edited.
    EXPECT_EQ(editor->openBlockEditor(m_doc, db()->modelSpaceId()), Tsro::eNotApplicable);
    EXPECT_EQ(editor->openBlockEditor(nullptr, m_inner), Tsro::eInvalidInput);
    ASSERT_EQ(editor->openBlockEditor(m_doc, m_inner), Tsro::eOk);
    EXPECT_EQ(editor->openBlockEditor(m_doc, m_outer), Tsro::eInvalidOpenState);
    EXPECT_EQ(editor->blockBeingEdited(), m_inner);
    EXPECT_EQ(blockEditorVariable(), 1);

    // Another document has its own editor; the variable follows the current one.
    TsApDocument* other = tsDocManagerPtr()->newDocument();
    EXPECT_EQ(blockEditorVariable(), 0);
    // Without an argument the question is about the current document, which is now the new one,
    // although the first still has Inner open.
    EXPECT_TRUE(editor->blockBeingEdited().isNull());
    tsDocManagerPtr()->setCurDocument(m_doc);
    EXPECT_EQ(blockEditorVariable(), 1);
    EXPECT_EQ(editor->blockBeingEdited(other), TsDbObjectId());
    ASSERT_EQ(editor->closeBlockEditor(m_doc), Tsro::eOk);
    // Closing is not repeatable: a second close reports that there is nothing to close.
    EXPECT_EQ(editor->closeBlockEditor(m_doc), Tsro::eNotApplicable);
    EXPECT_EQ(blockEditorVariable(), 0);

    // Closing a document closes its editor.
    ASSERT_EQ(editor->openBlockEditor(m_doc, m_outer), Tsro::eOk);
    tsDocManagerPtr()->closeDocument(m_doc);
    EXPECT_EQ(blockEditorVariable(), 0);
    EXPECT_TRUE(editor->blockBeingEdited(m_doc).isNull());
}

TEST_F(BlockEditing, BeditAndBclose) {
    EXPECT_NE(run(u"BEDIT", u"Nothing").find("Block \"Nothing\" not found."), std::string::npos);
    EXPECT_NE(run(u"BEDIT", u"*Model_Space").find("cannot be edited"), std::string::npos);
    // The name is matched without regard to case, and the message repeats it as typed, not as
    // stored.
    EXPECT_NE(run(u"BEDIT", u"inner").find("Editing block \"inner\"."), std::string::npos);
    EXPECT_EQ(TsAuthEnvironServices::getHost()->blockBeingEdited(), m_inner);
    EXPECT_EQ(blockEditorVariable(), 1);
    // The command meets the same rule as the direct call: a second block is refused until BCLOSE.
    EXPECT_NE(run(u"-BEDIT", u"Outer").find("open already"), std::string::npos);
    run(u"BCLOSE");
    EXPECT_EQ(blockEditorVariable(), 0);
    EXPECT_NE(run(u"BCLOSE").find("not open"), std::string::npos);
}

TEST_F(BlockEditing, ReferenceEditsRecordTheirOriginBlock) {
    TsApLongTransactionManager* lts = tsapLongTransactionManager();
    EXPECT_TRUE(lts->currentLongTransactionFor(m_doc).isNull());
    TsDbObjectId lt;
    EXPECT_EQ(lts->beginReferenceEdit(m_doc, m_inner, lt), Tsro::eInvalidInput);  // not a reference
    // This reference sits inside Outer but points to Inner. The origin block recorded below is the
    // definition the reference points to, not the block that contains it.
    ASSERT_EQ(lts->beginReferenceEdit(m_doc, m_nestedRef, lt), Tsro::eOk);
    EXPECT_EQ(lts->currentLongTransactionFor(m_doc), lt);
    {
        // The scope closes the record before the edit ends, because ending the edit erases it.
        TsDbObjectPointer<TsDbLongTransaction> rec(lt, TsDb::kForRead);
        ASSERT_TRUE(rec);
        EXPECT_EQ(rec->originBlock(), m_inner);
        EXPECT_EQ(rec->referenceId(), m_nestedRef);
        EXPECT_EQ(rec->longTransactionName(), TsString(u"Inner"));
    }
    TsDbObjectId again;
    // A document has one reference edit at a time, so even a different reference is refused until
    // the first edit ends.
    EXPECT_EQ(lts->beginReferenceEdit(m_doc, m_outerRef, again), Tsro::eInvalidOpenState);
    ASSERT_EQ(lts->endReferenceEdit(m_doc), Tsro::eOk);
    EXPECT_TRUE(lt.isErased());
    EXPECT_EQ(lts->endReferenceEdit(m_doc), Tsro::eNotApplicable);

    // External references are not edited in place.
    TsDbObjectId x;
    // Attaching succeeds although the file does not exist: the block record is made anyway, which
    // is all this check needs.
    ASSERT_EQ(tsdbAttachXref(db(), u"/no/such/site.dwg", TsString(), false, x), Tsro::eOk);
    TsDbObjectId xref = TsDbDrawingBuilder(db()).add(new TsDbBlockReference(TsGePoint3d(), x));
    EXPECT_EQ(lts->beginReferenceEdit(m_doc, xref, again), Tsro::eNotApplicable);

    // The commands, and a document that closes during an edit.
    std::string handle = m_outerRef.handle().hex();
    // The reference is named by its handle in hexadecimal, followed by an empty answer.
    EXPECT_NE(run(u"REFEDIT", TsString(handle + ";")).find("Reference editing started."), std::string::npos);
    TsDbObjectPointer<TsDbLongTransaction> rec(lts->currentLongTransactionFor(m_doc), TsDb::kForRead);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->originBlock(), m_outer);
    // Closed by hand, since REFCLOSE is about to erase the record this pointer holds open.
    rec.close();
    EXPECT_NE(run(u"REFCLOSE").find("Reference editing ended."), std::string::npos);
    EXPECT_NE(run(u"REFCLOSE").find("No reference is being edited."), std::string::npos);
    // Starts a fresh edit and leaves it open on purpose, so that closing the document is what ends
    // it.
    run(u"REFEDIT", TsString(handle + ";"));
    tsDocManagerPtr()->closeDocument(m_doc);
    EXPECT_TRUE(lts->currentLongTransactionFor(m_doc).isNull());
}

TEST_F(BlockEditing, TheXrefCommand) {
    std::string folder = tsTestMakeFolder("xrefcmd");
    {
        // The database goes out of scope once it is saved, so the attach below works from the file
        // alone.
        TsDbDatabase wall;
        TsDbDrawingBuilder(&wall).line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
        ASSERT_EQ(wall.saveAs(TsString(folder + "/wall.dwg")), Tsro::eOk);
    }
    // Collects the code of each -XREF subcommand as it starts, in order, for the check at the end.
    struct SubCommands : TsRxEventReactor {
        std::vector<int> seen;
        void xrefSubCommandStart(TsDbDatabase*, int code) override { seen.push_back(code); }
    } events;
    tsrxEvent()->addReactor(&events);
    std::string out = run(u"-XREF", TsString("A;" + folder + "/wall.dwg;2,3"));
    EXPECT_NE(out.find("wall.dwg\" attached."), std::string::npos) << out;
    TsDbXrefGraph graph;
    tsedGetCurDwgXrefGraph(graph);
    // The reference takes its name from the file name without the extension: wall.dwg becomes
    // "wall".
    ASSERT_NE(graph.findNode(u"wall"), nullptr);
    EXPECT_EQ(graph.findNode(u"wall")->xrefStatus(), TsDb::kXrfResolved);
    TsDbObjectId wall = graph.findNode(u"wall")->btrId();
    // The ids are taken while the reference is attached, so that after the detach they can still
    // be asked whether their objects were erased.
    TsDbObjectIdArray refs = db()->blockReferencesOf(wall);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(static_cast<TsDbBlockReference*>(refs[0].object())->position(), TsGePoint3d(2, 3, 0));

    run(u"-XREF", u"U;wall");
    // Unloading changes the status but keeps the block record, so the same id serves for the
    // reload.
    EXPECT_EQ(tsdbXrefStatus(wall), TsDb::kXrfUnloaded);
    out = run(u"-XREF", u"?");
    EXPECT_NE(out.find("\"wall\" " + folder + "/wall.dwg: Unloaded"), std::string::npos) << out;
    run(u"-XREF", u"R;wall");
    EXPECT_EQ(tsdbXrefStatus(wall), TsDb::kXrfResolved);
    // Outer is an ordinary block, so it is not found among the external references.
    EXPECT_NE(run(u"-XREF", u"D;Outer").find("No external reference \"Outer\"."), std::string::npos);
    run(u"-XREF", u"D;wall");
    EXPECT_TRUE(wall.isErased());
    EXPECT_TRUE(refs[0].isErased());
    out = run(u"-XREF", TsString(";/no/such/file.dwg;"));  // Attach is the default
    EXPECT_NE(out.find("attached: Not found."), std::string::npos) << out;
    tsrxEvent()->removeReactor(&events);
    using namespace TsXrefSubCommand;
    // Seven commands ran but six codes came: "?" announces none. The code is sent whatever the
    // outcome, so the refused detach of Outer and the attach of a missing file are both in the
    // list.
    EXPECT_EQ(events.seen, (std::vector<int>{Attach, Unload, Reload, Detach, Detach, Attach}));
}
