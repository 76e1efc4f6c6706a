// The host's commands on named blocks and the clipboard: -RENAME, -PURGE, COPYCLIP, PASTECLIP, and
// RECENTBLOCKS, which shows the data-item manager's collection.

#include "host/ap/clipboard.h"
#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/reactor.h"
#include "host/di/dimanager.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/paste.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/event.h"
#include "tests/support/host_commands.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Gives each test a new document, which becomes the current one, and a folder for its files.
// Commands typed through run() act on the current document, so a test that makes another document
// moves the later commands there.
class BlockCommands : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        doc = tsDocManagerPtr()->newDocument();
        folder = tsTestMakeFolder("blockcommands");
    }
    std::string run(const char16_t* command, const TsString& answers = TsString()) {
        return tsTestRunCommand(command, answers);
    }
    TsDbDatabase* db() const { return doc->database(); }
    // Looks a block up by name in the given database, or in the fixture's drawing when none is
    // given. The status of getAt is not looked at: a name that is missing leaves the id null,
    // which is how the tests prove that a block is gone.
    TsDbObjectId block(const TsString& name, TsDbDatabase* in = nullptr) const {
        TsDbObjectPointer<TsDbBlockTable> t((in ? in : db())->blockTableId(), TsDb::kForRead);
        TsDbObjectId id;
        t->getAt(name, id);
        return id;
    }
    TsApDocument* doc = nullptr;
    std::string folder;
};

// What a database reactor hears of block records: renames and erasures.
struct RecordWatch : TsDbDatabaseReactor {
    std::vector<std::string> log;
    // The name as it was at the latest open for modify. There is room for one record only, so the
    // log is right as long as each record's open is followed by its own modified notice.
    TsString opened;
    void objectOpenedForModify(const TsDbDatabase*, const TsDbObject* o) override {
        if (auto* b = TsDbBlockTableRecord::cast(o)) opened = b->getName();
    }
    void objectModified(const TsDbDatabase*, const TsDbObject* o) override {
        // The comparison is exact, so Door to DOOR counts as a rename, while a change that leaves
        // the name alone logs nothing.
        if (auto* b = TsDbBlockTableRecord::cast(o))
            if (b->getName() != opened) log.push_back("renamed " + opened.toUtf8() + " " + b->getName().toUtf8());
    }
    void objectErased(const TsDbDatabase*, const TsDbObject* o, bool erased) override {
        if (auto* b = TsDbBlockTableRecord::cast(o)) log.push_back((erased ? "erased " : "unerased ") + b->getName().toUtf8());
    }
};

}  // namespace

TEST_F(BlockCommands, RenameABlock) {
    TsDbDrawingBuilder b(db());
    TsDbObjectId door = b.block(u"Door");
    b.block(u"Gate");
    RecordWatch watch;
    db()->addReactor(&watch);
    struct Row {
        const char16_t* answers;
        const char* says;
    };
    const Row rows[] = {
        {u"Block;Door;DOOR", "renamed to \"DOOR\""},  // a change of letter case is a rename
        {u"B;door;Leaf", "renamed to \"Leaf\""},
        {u"Block;Gate;leaf", "exists already"},
        {u"Block;Nothing", "not found"},
        {u"Block;*Model_Space", "cannot be renamed"},
        {u"Block;Leaf;Bad|Name", "Invalid block name"},
    };
    // The rows run in order on one drawing and lean on each other: the second finds DOOR by typing
    // "door", and the third is refused because the second has just made Leaf.
    for (const Row& r : rows) EXPECT_NE(run(u"-RENAME", r.answers).find(r.says), std::string::npos) << TsString(r.answers);
    db()->removeReactor(&watch);
    // Six rows but two entries: the four refused ones must not have changed any record's name.
    EXPECT_EQ(watch.log, (std::vector<std::string>{"renamed Door DOOR", "renamed DOOR Leaf"}));
    // The record keeps its object id through both renames, so whatever refers to it by id still
    // finds it.
    EXPECT_EQ(block(u"Leaf"), door);
    EXPECT_TRUE(block(u"Door").isNull());
}

TEST_F(BlockCommands, PurgeUnusedBlocks) {
    TsDbDrawingBuilder b(db());
    b.block(u"Knob");
    TsDbObjectId door = b.block(u"Door");
    b.reference(u"Knob", TsGePoint3d(), door);  // Knob is used only by Door
    b.block(u"Used");
    b.reference(u"Used", TsGePoint3d());
    b.block(u"Spare");
    RecordWatch watch;
    db()->addReactor(&watch);
    // Used has a reference outside any purged block, so asking for it by name deletes nothing.
    EXPECT_NE(run(u"-PURGE", u"Blocks;Used").find("No unreferenced blocks found."), std::string::npos);
    // Typed in lower case, yet it finds Spare. This goes first so that the purge of everything
    // below has just Door and Knob left to count.
    EXPECT_NE(run(u"-PURGE", u"B;spare").find("1 blocks deleted."), std::string::npos);
    // Every unused block goes, and then the blocks only they used.
    std::string all = run(u"-PURGE", u"Blocks;*");
    EXPECT_NE(all.find("2 blocks deleted."), std::string::npos) << all;
    db()->removeReactor(&watch);
    // Door has to go before Knob: the reference inside Door is what keeps Knob in use, so Knob
    // becomes unused only once Door is erased.
    EXPECT_EQ(watch.log, (std::vector<std::string>{"erased Spare", "erased Door", "erased Knob"}));
    EXPECT_FALSE(block(u"Used").isNull());
    EXPECT_TRUE(block(u"Door").isNull());
    // Only Used is left by now, and an empty name still ends in the ordinary message.
    EXPECT_NE(run(u"-PURGE", u"Blocks;").find("No unreferenced blocks found."), std::string::npos);
}

TEST_F(BlockCommands, CopyAndPasteThroughTheClipboard) {
    TsDbDrawingBuilder b(db());
    TsDbObjectId door = b.block(u"Door");
    b.line(TsGePoint3d(), TsGePoint3d(0, 2, 0), door);
    TsDbObjectId ref = b.reference(u"Door", TsGePoint3d(1, 1, 0));
    // The save gives the drawing a path, which COPYCLIP passes on as the source name checked
    // below.
    ASSERT_EQ(doc->save(TsString(folder + "/source.dwg")), Tsro::eOk);

    std::unique_ptr<TsDbDatabase> clip;
    TsString source, error;
    // Holds only while nothing has been copied yet, so it has to stay ahead of the first COPYCLIP.
    EXPECT_FALSE(tsapClipboardGet(clip, source, error));
    EXPECT_NE(run(u"PASTECLIP").find("the clipboard is empty"), std::string::npos);

    // The reference is picked by its handle; the ';' adds an empty answer after it.
    std::string copied = run(u"COPYCLIP", TsString(ref.handle().text()) + u";");
    EXPECT_NE(copied.find("1 objects copied"), std::string::npos) << copied;
    ASSERT_TRUE(tsapClipboardGet(clip, source, error)) << error;
    EXPECT_EQ(source, TsString(folder + "/source.dwg"));
    // What comes back is a database of its own, read from a file under the temporary root and tied
    // to no document; it is not the source drawing.
    EXPECT_TRUE(tsPalIsInsideTempRoot(clip->fileName()));
    EXPECT_FALSE(clip->hasDocument());

    // Into another drawing that has a Door of its own: its definition stays.
    TsApDocument* target = tsDocManagerPtr()->newDocument();
    // The new document is now the current one, so PASTECLIP below works on it and not on the
    // source drawing.
    TsDbDrawingBuilder t(target->database());
    TsDbObjectId own = t.block(u"Door");
    t.circle(TsGePoint3d(), 1, own);
    struct Watch : TsRxEventReactor {
        std::vector<std::string> pasteSource;
        // The source path can be read only while the paste is under way, so it is caught here,
        // inside the insertion; after the command it is empty again.
        void beginInsertTransform(TsDbDatabase*, const TsGeMatrix3d&, TsDbDatabase*) override {
            pasteSource.push_back(tsedGetInsertPasteSourceFilePath().toUtf8());
        }
    } watch;
    tsrxEvent()->addReactor(&watch);
    run(u"PASTECLIP", u"10,0");
    // The reactor lives on the stack and must be taken off before the test ends, or the event
    // source would keep a pointer to a dead object.
    tsrxEvent()->removeReactor(&watch);
    EXPECT_EQ(watch.pasteSource, std::vector<std::string>{folder + "/source.dwg"});
    EXPECT_TRUE(tsedGetInsertPasteSourceFilePath().isEmpty());
    auto* ms = TsDbBlockTableRecord::cast(target->database()->modelSpaceId().object());
    ASSERT_EQ(ms->entityIds().size(), 1u);
    auto* pasted = TsDbBlockReference::cast(ms->entityIds()[0].object());
    ASSERT_NE(pasted, nullptr);
    // The pasted reference is bound to the target's own Door by name, not to a copied definition.
    EXPECT_EQ(pasted->blockTableRecord(), own);
    // The reference stood at (1,1,0) in the source and the paste point is (10,0), so it lands at
    // (1+10, 1+0, 0): the paste point is an offset from the origin, not the new position.
    EXPECT_EQ(pasted->position(), TsGePoint3d(11, 1, 0));
    auto* ownBlock = TsDbBlockTableRecord::cast(own.object());
    EXPECT_EQ(ownBlock->entityIds().size(), 1u);  // the circle only

    // A drawing never saved gives no source name; the earlier clipboard drawing goes.
    TsString firstClip = clip->fileName();
    clip.reset();
    run(u"COPYCLIP", TsString(pasted->objectId().handle().text()) + u";");
    ASSERT_TRUE(tsapClipboardGet(clip, source, error));
    EXPECT_TRUE(source.isEmpty());
    EXPECT_FALSE(tsPalExists(firstClip));

    // A record that names something outside the clipboard's folder is refused.
    tsTestWriteFile(tsapClipboardFolder().toUtf8() + "/clipboard.txt", "../../../etc/passwd\n\n");
    // The first line of the record names the drawing file, and this one climbs out of the folder.
    // PASTECLIP then gives a different message from the one for an empty clipboard, since a record
    // is there.
    EXPECT_FALSE(tsapClipboardGet(clip, source, error));
    EXPECT_NE(run(u"PASTECLIP").find("holds no drawing"), std::string::npos);
}

TEST_F(BlockCommands, RecentBlocksShowsTheManagersCollectionAfresh) {
    struct Host : TsDiRecentBlockHost {
        int asked = 0;
        void getRecentBlocks(std::vector<TsString>& items) override {
            ++asked;
            items.push_back(u"/lib/a.dwg?BlockName=A&InsertTime=1&IsPinned=False");
        }
    } host;
    // With no host set the command reports an empty list and does not fail.
    EXPECT_NE(run(u"RECENTBLOCKS").find("No recent blocks."), std::string::npos);
    TsDiManager::getHost()->setRecentBlockHost(&host);
    // Compared whole, not searched: the item is printed as the host gave it, query part included,
    // after one new line.
    EXPECT_EQ(run(u"RECENTBLOCKS"), "\n/lib/a.dwg?BlockName=A&InsertTime=1&IsPinned=False");
    // One command asks the host once, and the run before it was set did not count.
    EXPECT_EQ(host.asked, 1);
    // The host is a local object, so the manager must drop its pointer before the test returns.
    TsDiManager::getHost()->setRecentBlockHost(nullptr);
}
