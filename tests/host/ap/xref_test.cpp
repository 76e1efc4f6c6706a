// External references: attaching, the states of a reference, the graph of a drawing, and the
// drawings the host holds for them.

#include "host/ap/docman.h"
#include "host/ap/findfile.h"
#include "host/ap/xref.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/rx/event.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Fixture that writes real drawing files into a folder and attaches them by path, so the tests
// cover finding and reading files as well as the records that refer to them.
class Xrefs : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        m_folder = tsTestMakeFolder("xrefs");
    }
    // A drawing with one line, optionally attaching other drawings (path, overlay).
    TsString drawing(const std::string& name, const std::vector<std::pair<std::string, bool>>& attached = {}) {
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
        for (auto& [path, overlay] : attached) {
            TsDbObjectId block;
            // EXPECT rather than ASSERT, because this method returns a value and a fatal gtest
            // assertion needs a void function.
            EXPECT_EQ(tsdbAttachXref(&db, TsString(path), TsString(), overlay, block), Tsro::eOk);
            // Attaching makes just the block record. It must also be placed, or the reference
            // would count as unreferenced, as Spare does in the first test.
            b.add(new TsDbBlockReference(TsGePoint3d(), block));
        }
        TsString path(m_folder + "/" + name);
        EXPECT_EQ(db.saveAs(path), Tsro::eOk);
        return path;
    }
    std::string m_folder;
};

// Flattens a graph to name:status:parent strings, so a whole graph compares in one line. The loop
// starts at 1 because node 0 is the root, the drawing itself. "door:1:1:db" reads as door, status
// 1, hanging from node 1, with a database held for it.
std::vector<std::string> describe(const TsDbXrefGraph& g) {
    std::vector<std::string> out;
    for (size_t i = 1; i < g.numNodes(); ++i) {
        const TsDbXrefGraphNode& n = g.node(i);
        out.push_back(n.name().toUtf8() + ":" + std::to_string(n.xrefStatus()) + ":" + std::to_string(n.parent()) +
                      (n.database() ? ":db" : "") + (n.isGhost() ? ":ghost" : ""));
    }
    return out;
}

}  // namespace

TEST_F(Xrefs, TheStatesOfAReference) {
    drawing("wall.dwg");
    TsString site = drawing("site.dwg");
    TsApDocument* doc = tsDocManagerPtr()->openDocument(site);
    ASSERT_NE(doc, nullptr);
    TsDbDatabase* db = doc->database();
    TsDbDrawingBuilder b(db);

    TsDbObjectId wall, missing, broken, spare;
    ASSERT_EQ(tsdbAttachXref(db, u"wall.dwg", TsString(), false, wall), Tsro::eOk);  // beside the drawing
    ASSERT_EQ(tsdbAttachXref(db, u"/no/such/plan.dwg", TsString(), false, missing), Tsro::eOk);
    // The file exists but cannot be read as a drawing. That separates kXrfUnresolved from
    // kXrfFileNotFound, while attaching succeeds in both cases.
    tsTestWriteFile(m_folder + "/broken.dwg", "not a drawing");
    ASSERT_EQ(tsdbAttachXref(db, TsString(m_folder + "/broken.dwg"), TsString(), false, broken), Tsro::eOk);
    // The same file may be attached twice as long as the names differ.
    ASSERT_EQ(tsdbAttachXref(db, u"wall.dwg", u"Spare", false, spare), Tsro::eOk);
    TsDbObjectId dup;
    // The first attachment had no name given and took "wall" from its file, so "WALL" collides
    // with it: names are compared without regard to case.
    EXPECT_EQ(tsdbAttachXref(db, u"wall.dwg", u"WALL", false, dup), Tsro::eDuplicateRecordName);
    EXPECT_EQ(tsdbAttachXref(db, TsString(), TsString(), false, dup), Tsro::eInvalidInput);
    EXPECT_EQ(tsdbAttachXref(nullptr, u"wall.dwg", TsString(), false, dup), Tsro::eNullDatabase);
    for (TsDbObjectId x : {wall, missing, broken}) b.add(new TsDbBlockReference(TsGePoint3d(), x));

    auto* wallBtr = static_cast<TsDbBlockTableRecord*>(wall.object());
    EXPECT_TRUE(wallBtr->isFromExternalReference());
    EXPECT_EQ(wallBtr->pathName(), TsString(u"wall.dwg"));
    EXPECT_EQ(tsdbXrefStatus(wall), TsDb::kXrfResolved);
    ASSERT_NE(tsdbXrefDatabase(wall), nullptr);
    // The record keeps the path as it was attached, "wall.dwg", while the database knows the full
    // path where the file was found.
    EXPECT_EQ(tsdbXrefDatabase(wall)->fileName(), TsString(m_folder + "/wall.dwg"));
    EXPECT_EQ(tsdbXrefStatus(missing), TsDb::kXrfFileNotFound);
    EXPECT_EQ(tsdbXrefStatus(broken), TsDb::kXrfUnresolved);
    EXPECT_EQ(tsdbXrefStatus(spare), TsDb::kXrfUnreferenced);  // read, but never placed
    EXPECT_NE(tsdbXrefDatabase(spare), nullptr);
    EXPECT_EQ(tsdbXrefStatus(db->modelSpaceId()), TsDb::kXrfNotAnXref);
    EXPECT_EQ(tsdbUnloadXref(db->modelSpaceId()), Tsro::eNotApplicable);

    // Unloading lets go of the database but keeps the record and its path, which is why the reload
    // below can bring the reference back.
    ASSERT_EQ(tsdbUnloadXref(wall), Tsro::eOk);
    EXPECT_EQ(tsdbXrefStatus(wall), TsDb::kXrfUnloaded);
    EXPECT_EQ(tsdbXrefDatabase(wall), nullptr);
    ASSERT_EQ(tsdbReloadXref(wall), Tsro::eOk);
    EXPECT_EQ(tsdbXrefStatus(wall), TsDb::kXrfResolved);
    // Attaching this same path gave eOk; a reload does report that the file is not there.
    EXPECT_EQ(tsdbReloadXref(missing), Tsro::eFileNotFound);

    TsDbXrefGraph graph;
    ASSERT_EQ(tsedGetCurDwgXrefGraph(graph), Tsro::eOk);
    ASSERT_NE(graph.rootNode(), nullptr);
    EXPECT_EQ(graph.rootNode()->database(), db);
    // Nodes come in the order of attaching. The statuses 1, 4, 5 and 3 are the ones checked above:
    // resolved, not found, unresolved and unreferenced.
    EXPECT_EQ(describe(graph), (std::vector<std::string>{"wall:1:0:db", "plan:4:0", "broken:5:0", "Spare:3:0:db"}));
    ASSERT_NE(graph.findNode(u"WALL"), nullptr);
    EXPECT_EQ(graph.findNode(u"WALL")->foundPath(), TsString(m_folder + "/wall.dwg"));

    // A detached reference is a ghost: listed only when asked for.
    ASSERT_EQ(tsdbDetachXref(spare), Tsro::eOk);
    EXPECT_EQ(tsdbXrefStatus(spare), TsDb::kXrfNotAnXref);
    tsedGetCurDwgXrefGraph(graph);
    // The graph is filled afresh, not added to: the root plus wall, plan and broken make 4.
    EXPECT_EQ(graph.numNodes(), 4u);
    tsedGetCurDwgXrefGraph(graph, true);
    EXPECT_EQ(describe(graph).back(), "Spare:5:0:ghost");

    // The drawings held for a drawing go with it.
    TsDbDatabase* wallDb = tsdbXrefDatabase(wall);
    ASSERT_NE(wallDb, nullptr);
    // Notes the address of each database about to be destroyed. Afterwards wallDb is compared as
    // an address and must not be dereferenced, since its object is gone.
    struct Gone : TsRxEventReactor {
        std::vector<TsDbDatabase*> seen;
        void databaseToBeDestroyed(TsDbDatabase* d) override { seen.push_back(d); }
    } gone;
    tsrxEvent()->addReactor(&gone);
    tsDocManagerPtr()->closeDocument(doc);
    // The reactor is a local object, so it has to be taken off before it goes out of scope.
    tsrxEvent()->removeReactor(&gone);
    EXPECT_NE(std::find(gone.seen.begin(), gone.seen.end(), wallDb), gone.seen.end());
    TsDbXrefGraph none;
    // With its document closed there is no current drawing left to make a graph of.
    EXPECT_EQ(tsedGetCurDwgXrefGraph(none), Tsro::eNullDatabase);
}

TEST_F(Xrefs, NestedReferencesOverlaysAndCircles) {
    TsString door = drawing("door.dwg");
    TsString hinge = drawing("hinge.dwg");
    drawing("room.dwg", {{door.toUtf8(), false}, {hinge.toUtf8(), true}});
    TsString roomPath(m_folder + "/room.dwg");
    // A drawing that refers to itself through room.
    TsString house = drawing("house.dwg", {{roomPath.toUtf8(), false}});
    TsDbDatabase db(false, true);
    ASSERT_EQ(db.readDwgFile(house), Tsro::eOk);
    TsDbObjectId room;
    // The database was read from house.dwg, so this attaches a drawing to itself. The call
    // succeeds, and the circle shows in the graph as an unresolved node without a database.
    ASSERT_EQ(tsdbAttachXref(&db, house, u"Self", false, room), Tsro::eOk);
    TsDbXrefGraph graph;
    ASSERT_EQ(tsdbGetHostDwgXrefGraph(&db, graph), Tsro::eOk);
    // room holds door (seen here) and hinge (an overlay of room, not seen here); Self is this
    // very drawing and is not read again.
    EXPECT_EQ(describe(graph), (std::vector<std::string>{"room:1:0:db", "door:1:1:db", "Self:5:0"}));
    // Node 2 is door. Its parent is node 1, room, and not the root, which makes it nested.
    EXPECT_TRUE(graph.node(2).isNested());
    EXPECT_EQ(graph.node(2).database()->fileName(), door);

    // Seen from room itself, its overlay is there.
    TsDbDatabase roomDb(false, true);
    ASSERT_EQ(roomDb.readDwgFile(roomPath), Tsro::eOk);
    tsdbGetHostDwgXrefGraph(&roomDb, graph);
    // Both hang straight from the root here, with parent 0. An overlay drops out one level further
    // up, not in the drawing that attached it.
    EXPECT_EQ(describe(graph), (std::vector<std::string>{"door:1:0:db", "hinge:1:0:db"}));
}
