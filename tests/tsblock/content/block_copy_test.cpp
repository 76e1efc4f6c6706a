// Block definitions copied between drawings by the redefinition rules, a drawing read as a
// whole-file block, and the coordinate-system notice.

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/blockrep.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/text.h"
#include "host/pal/fs.h"
#include "host/rx/appservices.h"
#include "host/ui/help.h"
#include "host/ui/taskdialog.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/content/block_files.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/block_insert_source.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"

#include <gtest/gtest.h>

namespace {

// The tests write a small source drawing to a private folder, copy blocks out of it through
// TsContentUtils, and compare the result as lists of strings. The BlockCopy fixture builds that
// source and installs a recorder callback, which appends each reported copy to recorded, so a test
// can check both what arrived and what was announced. The fixture must remove the callback at the
// end, because it captures the fixture itself. The later tests read a whole drawing through
// SourceModel, which notes what the reader tells it, and drive the coordinate-system notice with
// answers queued in advance.
struct Recorded {
    TsDbDatabase* db;
    TsDbObjectId id;
    TsString file, block;
    bool keepEmptyName;
};

// The entity kinds of a block, in drawing order, with the block names of references.
std::vector<std::string> contentOf(TsDbDatabase* db, const TsString& block) {
    std::vector<std::string> out;
    // A block that is not found gives a one-item list instead of a failure here, so the caller's
    // comparison reports it.
    auto* btr = TsDbBlockTableRecord::cast(findBlockIdByName(block, db, true).object());
    if (!btr) return {"missing"};
    // The ids come in the order in which the entities were added. The sort table plays no part,
    // which is why draw order has its own helper, drawOrderOf.
    for (TsDbObjectId id : btr->entityIds()) {
        TsDbObject* o = id.object();
        // Erased entities are left out, so after a redefinition the list shows just the content
        // that replaced the old one.
        if (!o || o->isErased()) continue;
        // The name is read through the reference's own record, so "ref Knob" also shows that the
        // reference leads to a definition with that name in the drawing it arrived in.
        if (auto* ref = TsDbBlockReference::cast(o))
            out.push_back("ref " + TsDbBlockTableRecord::cast(ref->blockTableRecord().object())->getName().toUtf8());
        else if (auto* def = TsDbAttributeDefinition::cast(o))
            out.push_back("attdef " + def->tag().toUtf8() + "/" + def->prompt().toUtf8() + "/" + def->textString().toUtf8());
        else if (TsDbLine::cast(o))
            out.push_back("line");
        else if (TsDbCircle::cast(o))
            out.push_back("circle");
        else
            out.push_back("other");
    }
    return out;
}

// This is the order in which writeSource adds the entities. By draw order both lines would come
// first, because the second one is moved to the bottom and so drawn before the first.
const std::vector<std::string> kDoorContent{"line", "attdef NO/Number?/1", "ref Knob", "line"};

class BlockCopy : public ::testing::Test {
protected:
    // The recorder is set before any test body runs. GoogleTest makes a new fixture for each test,
    // so recorded starts empty.
    void SetUp() override {
        tsTestStartHost();
        m_folder = tsTestMakeFolder("copy");
        TsContentUtils::setCopiedBlockRecorder([this](TsDbDatabase* db, TsDbObjectId id, const TsString& file,
                                                      const TsString& block, bool keep) {
            recorded.push_back({db, id, file, block, keep});
        });
        m_source = writeSource(m_folder + "/parts.dwg");
    }
    // The callback holds a pointer to this fixture. Left in place, it would write into a destroyed
    // object at the next copy.
    void TearDown() override { TsContentUtils::setCopiedBlockRecorder(nullptr); }

    // Door: two lines, an attribute definition and a reference of Knob; the second line is drawn
    // first.
    TsString writeSource(const std::string& path) {
        // The database lives only in this function, so the tests reach the source through the
        // saved file alone.
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        TsDbObjectId knob = b.block(u"Knob");
        b.circle(TsGePoint3d(), 0.1, knob);
        TsDbObjectId door = b.block(u"Door");
        b.line(TsGePoint3d(), TsGePoint3d(0, 2, 0), door);
        b.attributeDefinition(door, u"NO", u"Number?", u"1", TsGePoint3d(0.5, 1, 0));
        b.reference(u"Knob", TsGePoint3d(0.8, 1, 0), door);
        // The start point at x = 1 is the mark by which drawOrderOf tells this line from the
        // first, which starts at x = 0.
        m_drawnFirst = b.line(TsGePoint3d(1, 0, 0), TsGePoint3d(1, 2, 0), door);
        {
            // The inner scope ends the record's write access before the drawing is saved.
            TsDbObjectPointer<TsDbBlockTableRecord> btr(door, TsDb::kForWrite);
            TsDbSortentsTable* table = nullptr;
            EXPECT_EQ(btr->getSortentsTable(table, TsDb::kForWrite, true), Tsro::eOk);
            EXPECT_EQ(table->moveToBottom({m_drawnFirst}), Tsro::eOk);
            // The table comes back as a plain pointer, so it is closed by hand; the record's smart
            // pointer does not cover it.
            table->close();
        }
        TsString p(path);
        EXPECT_EQ(db.saveAs(p), Tsro::eOk);
        return p;
    }
    // The kinds of a block's entities in draw order.
    static std::vector<std::string> drawOrderOf(TsDbDatabase* db, const TsString& block) {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(findBlockIdByName(block, db, true), TsDb::kForWrite);
        TsDbSortentsTable* table = nullptr;
        // No table is asked for if there is none, so a copy that lost its draw order gives "no
        // table" and not a default order.
        if (!btr || btr->getSortentsTable(table, TsDb::kForRead, false) != Tsro::eOk) return {"no table"};
        TsDbObjectIdArray ids;
        table->getFullDrawOrder(ids);
        table->close();
        std::vector<std::string> out;
        for (TsDbObjectId id : ids) {
            auto* line = TsDbLine::cast(id.object());
            // Entities other than lines are skipped, so Door yields two items out of four.
            // Comparing with 1.0 exactly is sound because the value is stored as written and has
            // an exact binary form.
            if (line) out.push_back(line->startPoint().x == 1.0 ? "second line" : "first line");
        }
        return out;
    }

    std::string m_folder;
    TsString m_source;
    // This id belongs to the database inside writeSource and means nothing once that function
    // returns. Tests recognise the line by its coordinates instead.
    TsDbObjectId m_drawnFirst;
    std::vector<Recorded> recorded;
};

}  // namespace

TEST_F(BlockCopy, ABlockWithNestedBlocksAndAttributeDefinitionsArrivesIntactAfterASaveAndReopen) {
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    ASSERT_EQ(TsContentUtils::copyBlockRecordTo(m_source, u"Door", doc->database(), false, TsString()), Tsro::eOk);
    // Two definitions arrive, Door and the Knob nested in it, but the recorder is called once, for
    // the block that was asked for.
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].db, doc->database());
    EXPECT_EQ(recorded[0].id, findBlockIdByName(u"Door", doc->database(), true));
    EXPECT_EQ(recorded[0].file, m_source);
    EXPECT_EQ(recorded[0].block, TsString(u"Door"));
    EXPECT_FALSE(recorded[0].keepEmptyName);

    TsString saved(m_folder + "/target.dwg");
    ASSERT_EQ(doc->save(saved), Tsro::eOk);
    // Reading the saved file into a second database checks what was really stored, not just what
    // the open document holds in memory.
    TsDbDatabase reopened(false, true);
    ASSERT_EQ(reopened.readDwgFile(saved), Tsro::eOk);
    EXPECT_EQ(contentOf(&reopened, u"Door"), kDoorContent);
    EXPECT_EQ(contentOf(&reopened, u"Knob"), std::vector<std::string>{"circle"});
    EXPECT_EQ(drawOrderOf(&reopened, u"Door"), (std::vector<std::string>{"second line", "first line"}));
}

TEST_F(BlockCopy, KeepingOrRedefiningAnExistingDefinition) {
    for (bool keep : {true, false}) {
        // Both passes share one fixture, so the first pass's record must go or the size check
        // below would see two.
        recorded.clear();
        TsDbDatabase dest;
        TsDbDrawingBuilder b(&dest);
        TsDbObjectId door = b.block(u"DOOR");  // the same name in other letters
        b.circle(TsGePoint3d(), 1.0, door);
        // The second circle is moved to the bottom, an order that differs from the order of
        // adding. If the copy reset or replaced the table, the check on order.front() would show
        // it.
        TsDbObjectId second = b.circle(TsGePoint3d(), 2.0, door);
        {
            TsDbObjectPointer<TsDbBlockTableRecord> btr(door, TsDb::kForWrite);
            TsDbSortentsTable* table = nullptr;
            ASSERT_EQ(btr->getSortentsTable(table, TsDb::kForWrite, true), Tsro::eOk);
            table->moveToBottom({second});
            table->close();
        }
        ASSERT_EQ(TsContentUtils::copyBlockRecordTo(m_source, u"Door", &dest, keep, TsString()), Tsro::eOk) << keep;
        EXPECT_EQ(findBlockIdByName(u"Door", &dest, true), door) << keep;  // the record stays, kept or redefined
        if (keep) {
            EXPECT_EQ(contentOf(&dest, u"Door"), (std::vector<std::string>{"circle", "circle"}));
            // Its own draw order is not rebound to the source's.
            TsDbObjectPointer<TsDbBlockTableRecord> btr(door, TsDb::kForWrite);
            TsDbSortentsTable* table = nullptr;
            ASSERT_EQ(btr->getSortentsTable(table, TsDb::kForRead, false), Tsro::eOk);
            TsDbObjectIdArray order;
            table->getFullDrawOrder(order);
            table->close();
            EXPECT_EQ(order.front(), second);
        } else {
            // The record keeps its id while its content is exchanged: the two circles are gone and
            // the four source entities stand in their place.
            EXPECT_EQ(contentOf(&dest, u"Door"), kDoorContent);
            EXPECT_EQ(drawOrderOf(&dest, u"Door"), (std::vector<std::string>{"second line", "first line"}));
        }
        // Recorded either way.
        ASSERT_EQ(recorded.size(), 1u) << keep;
        EXPECT_EQ(recorded[0].id, door) << keep;
    }
}

TEST_F(BlockCopy, NewNames) {
    struct Row {
        const char16_t* newName;
        const char16_t* arrivesAs;
        // Whether a block can be found as Door afterwards; false means that the renamed copy
        // leaves none behind under the old name.
        bool doorToo;
    };
    const Row rows[] = {
        {u"", u"Door", true},
        {u"DOOR", u"Door", true},  // differs only in case: the source's name
        {u"Gate", u"Gate", false},
    };
    for (const Row& r : rows) {
        // A new destination for each row keeps an earlier row's Door from satisfying a later
        // look-up.
        TsDbDatabase dest;
        ASSERT_EQ(TsContentUtils::copyBlockRecordTo(m_source, u"Door", &dest, false, r.newName), Tsro::eOk);
        TsDbObjectId id = findBlockIdByName(r.arrivesAs, &dest, true);
        ASSERT_FALSE(id.isNull()) << TsString(r.newName);
        // The look-up by name ignores case, so it would accept DOOR as well. Only this comparison
        // shows which spelling was stored.
        EXPECT_EQ(TsContentUtils::getBlockName(id), TsString(r.arrivesAs)) << TsString(r.newName);
        EXPECT_EQ(contentOf(&dest, r.arrivesAs), kDoorContent);
        EXPECT_EQ(!findBlockIdByName(u"Door", &dest, true).isNull(), r.doorToo) << TsString(r.newName);
    }
}

TEST_F(BlockCopy, TheSameDrawingAndFailures) {
    TsApDocument* doc = tsDocManagerPtr()->openDocument(m_source);
    ASSERT_NE(doc, nullptr);
    // Copying a drawing's block into that same drawing reports success but does nothing, even with
    // a new name: no Gate appears, so the object count stays the same.
    const size_t objects = doc->database()->objectCount();
    EXPECT_EQ(TsContentUtils::copyBlockRecordTo(m_source, u"Door", doc->database(), false, u"Gate"), Tsro::eOk);
    EXPECT_EQ(doc->database()->objectCount(), objects);
    EXPECT_TRUE(recorded.empty());

    TsDbDatabase dest;
    EXPECT_EQ(TsContentUtils::copyBlockRecordTo(TsString(m_folder + "/none.dwg"), u"Door", &dest, false, TsString()),
              Tsro::eFileNotFound);
    EXPECT_EQ(TsContentUtils::copyBlockRecordTo(m_source, u"Window", &dest, false, TsString()), Tsro::eInvalidInput);
    // The id is a valid one, so in the two calls below the null database alone causes the refusal.
    TsDbObjectId door = findBlockIdByName(u"Door", doc->database(), true);
    EXPECT_EQ(TsContentUtils::copyBlockRecordToDb(doc->database(), nullptr, door, false, TsString()),
              Tsro::eInvalidInput);
    EXPECT_EQ(TsContentUtils::copyBlockRecordToDb(nullptr, &dest, door, false, TsString()), Tsro::eInvalidInput);
    EXPECT_TRUE(recorded.empty());
}

TEST_F(BlockCopy, ARefusedLockOfTheDestinationsDocumentStopsTheCopy) {
    TsApDocument* target = tsDocManagerPtr()->newDocument();
    // A second document takes over as the current one, so the test can tell a lock on the
    // destination's document from a lock on the current document.
    TsApDocument* other = tsDocManagerPtr()->newDocument();  // current, not the destination
    ASSERT_EQ(tsDocManagerPtr()->curDocument(), other);
    // The fault is used up by the first copy; the second one below succeeds without anything being
    // reset.
    tsDocManagerPtr()->injectLockFault(Tsro::eLockViolation);
    EXPECT_EQ(TsContentUtils::copyBlockRecordTo(m_source, u"Door", target->database(), false, TsString()),
              Tsro::eLockViolation);
    EXPECT_TRUE(findBlockIdByName(u"Door", target->database(), true).isNull());
    EXPECT_TRUE(recorded.empty());
    // Granted, the lock is the destination's and it is given back.
    EXPECT_EQ(TsContentUtils::copyBlockRecordTo(m_source, u"Door", target->database(), false, TsString()), Tsro::eOk);
    EXPECT_FALSE(findBlockIdByName(u"Door", target->database(), true).isNull());
    EXPECT_FALSE(target->isLocked());
    EXPECT_FALSE(other->isLocked());
}

namespace {

// An insert model's side of a whole-file read.
class SourceModel : public TsBlockInsertSourceData {
public:
    void setSourceInsUnits(TsDb::UnitsValue u) override { units = u; }
    void setSourceAnnotative(bool a) override { annotative = a; }
    // The result is set by the test and does not depend on the data found, so a failed read can be
    // played through with geographic data present.
    bool setGeoData(TsDbDatabase* db) override {
        hasGeo = !db->geoDataId().isNull();
        return geoResult;
    }
    // Answers from the database last given to setGeoData, so it is false until that call has been
    // made.
    bool sourceHasGeoData() const override { return hasGeo; }
    bool isGeoCoordinateSystemMismatch() const override { return mismatch; }
    // The starting values differ from the millimeters and the annotative flag that the test
    // drawings carry, so a setter that was not called is noticed.
    TsDb::UnitsValue units = TsDb::kUnitsUndefined;
    bool annotative = false, hasGeo = false, mismatch = false, geoResult = true;
};

}  // namespace

TEST_F(BlockCopy, BlockPropertiesOfAWholeDrawing) {
    struct Row {
        const char* what;
        bool explodable;
        bool uniform;
        bool dynamic;
        bool mismatch;
        // The expected value is the sum of the bits that apply. The second row sets two properties
        // at once and expects 10 = 8 + 2, so it does not tell which bit belongs to which.
        unsigned long flags;
    };
    const Row rows[] = {
        {"plain", true, false, false, false, 0},
        {"not explodable, uniform", false, true, false, false, 10},
        {"dynamic", true, false, true, false, 16},
        {"coordinate systems differ", true, false, false, true, 64},
    };
    int n = 0;
    for (const Row& r : rows) {
        TsDbDatabase db;
        tsTestAddBlocks(&db, {"A"});
        db.setInsunits(TsDb::kUnitsMillimeters);
        db.setAnnotativeDwg(true);
        {
            // For a whole file the model space stands in for the block record: its explodable and
            // scaling settings are the ones reported, not those of block A.
            TsDbObjectPointer<TsDbBlockTableRecord> ms(db.modelSpaceId(), TsDb::kForWrite);
            ms->setExplodable(r.explodable);
            ms->setBlockScaling(r.uniform ? TsDb::kUniform : TsDb::kAny);
        }
        if (r.dynamic) {
            ASSERT_EQ(tsdbMakeDynamicBlock(db.modelSpaceId()), Tsro::eOk);
        }
        TsString path(m_folder + "/whole" + std::to_string(n++) + ".dwg");
        ASSERT_EQ(db.saveAs(path), Tsro::eOk);
        SourceModel model;
        model.mismatch = r.mismatch;
        // Starting with bits set shows that the call assigns the flags and does not merely add to
        // them: the plain row must come back as 0.
        unsigned long flags = 0xFFFF;
        EXPECT_TRUE(TsContentUtils::BlockPropertiesFromBlockPath(model, path.c_str(), flags)) << r.what;
        EXPECT_EQ(flags, r.flags) << r.what;
        EXPECT_EQ(model.units, TsDb::kUnitsMillimeters);
        EXPECT_TRUE(model.annotative);
    }
    // Geographic data: bit 32; the model's geographic read decides the result.
    TsDbDatabase geo;
    {
        TsDbObjectPointer<TsDbBlockTableRecord> ms(geo.modelSpaceId(), TsDb::kForWrite);
        // The geographic data hangs in the model space's extension dictionary, so the dictionary
        // has to exist before the entry can be set.
        ASSERT_EQ(ms->createExtensionDictionary(), Tsro::eOk);
        TsDbObjectPointer<TsDbDictionary> dict(ms->extensionDictionary(), TsDb::kForWrite);
        TsDbObjectId id;
        auto* data = new TsDbGeoData();
        data->setCoordinateSystem(u"UTM84-32N");
        ASSERT_EQ(dict->setAt(TsDbGeoData::kDictionaryKey, data, id), Tsro::eOk);
        // Once added, the object belongs to the drawing, so it is closed here and not deleted.
        data->close();
    }
    TsString geoPath(m_folder + "/geo.dwg");
    ASSERT_EQ(geo.saveAs(geoPath), Tsro::eOk);
    SourceModel model;
    model.geoResult = false;
    unsigned long flags = 0;
    EXPECT_FALSE(TsContentUtils::BlockPropertiesFromBlockPath(model, geoPath.c_str(), flags));
    // The flags are filled in even though the call returns false.
    EXPECT_EQ(flags, 32ul);
    // A file that cannot be read tells the model nothing.
    tsTestWriteFile(m_folder + "/broken.dwg", "not a drawing");
    // One model serves both failed reads, so the check at the end covers the broken file and the
    // missing one.
    SourceModel untouched;
    EXPECT_FALSE(TsContentUtils::BlockPropertiesFromBlockPath(untouched, TsString(m_folder + "/broken.dwg").c_str(), flags));
    EXPECT_FALSE(TsContentUtils::BlockPropertiesFromBlockPath(untouched, TsString(m_folder + "/none.dwg").c_str(), flags));
    EXPECT_TRUE(untouched.annotative == false && untouched.units == TsDb::kUnitsUndefined);
}

TEST_F(BlockCopy, CoordinateSystemNoticeOpensItsHelpTopicFromTheLink) {
    TsHostTaskDialogs& dialogs = TsHostTaskDialogs::instance();
    // The click and the answer are queued first, because the dialog takes them while the call
    // below is running.
    dialogs.pushLinkClick();
    dialogs.pushAnswer(1001);
    TsContentUtils::ShowMismatchGeoCSTaskDialog();
    ASSERT_EQ(dialogs.records().size(), 1u);
    EXPECT_EQ(dialogs.records()[0].id, TsString(u"TsBlock.MismatchGeoCS"));
    EXPECT_TRUE(dialogs.records()[0].shown);
    ASSERT_EQ(tsHostHelpRecords().size(), 1u);
    EXPECT_EQ(tsHostHelpRecords()[0].topic, TsString(u"XATTACH_INSERT_GEODATA_ISSUE"));
    // Not while a script runs.
    TsHostApplicationServices::current()->setScriptActive(true);
    // With a click waiting, a dialog that did open would add a second help record; the count
    // staying at 1 shows that it did not.
    dialogs.pushLinkClick();
    TsContentUtils::ShowMismatchGeoCSTaskDialog();
    TsHostApplicationServices::current()->setScriptActive(false);
    // The suppressed notice still leaves a record, marked as not shown.
    EXPECT_FALSE(dialogs.records()[1].shown);
    EXPECT_EQ(tsHostHelpRecords().size(), 1u);
}
