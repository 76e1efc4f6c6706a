// The entry of an insertion from a model: whole file or block of the file, the source's data, the
// parameters and the names.

#include "host/db/dictionary.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/insert_ui_models.h"
#include "tsblock/insert/pending_insert.h"

namespace {

// Captures what reaches the queued route instead of sending a command.
class EntryTest : public InsertTest {
protected:
    // The base set-up goes first, since it loads the module and opens the drawing. The first
    // handler then takes the place of the queued route: it counts the call and answers success, so
    // a test sees the prepared data without a command running. The second handler, for the at-once
    // route, stays null.
    void SetUp() override {
        InsertTest::SetUp();
        setInsertHandOver({[this] {
                               ++sent;
                               return true;
                           },
                           nullptr});
    }
    // The handler holds this, so it is taken out before the base tears down and the fixture object
    // goes away.
    void TearDown() override {
        setInsertHandOver({});
        InsertTest::TearDown();
    }
    // The registry hands out the model by name, so the pointer shows what the entry functions
    // wrote under the same name.
    TsBlockUIFacade_Insert* ui() { return TsInsertUIModels::instance().model(kInsertUIModelName); }
    int sent = 0;
};

void addGeoData(TsDbDatabase* db, const TsString& cs) {
    TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForWrite);
    // Geographic data hangs in the extension dictionary of model space. A new database may have
    // none, and creating one needs the record open for write, as it is here.
    if (ms->extensionDictionary().isNull()) ms->createExtensionDictionary();
    TsDbObjectPointer<TsDbDictionary> dict(ms->extensionDictionary(), TsDb::kForWrite);
    auto* geo = new TsDbGeoData();
    geo->setCoordinateSystem(cs);
    geo->setReferencePoint(TsGePoint3d(13.4, 52.5, 0));
    TsDbObjectId id;
    dict->setAt(TsDbGeoData::kDictionaryKey, geo, id);
    // The new object is held by a raw pointer and has to be closed by hand; the two smart pointers
    // close theirs at the end of the scope.
    geo->close();
}

}  // namespace

// "Bench" is no block of the file, which suits a whole file inserted under a new name, while
// "Chair" is one and is asked for as a block. The prepared data must tell the two apart by
// wholeFile and blockPath.
TEST_F(EntryTest, TheSnapshotOfAFileIsAWholeFileBlockOfTheGivenName) {
    TsString lib = writeLibrary("parts.dwg", {"Chair"});
    EXPECT_TRUE(tsBlockInsertSnapshot(kInsertUIModelName, lib.c_str(), u"Bench"));
    EXPECT_EQ(sent, 1);
    const TsBlockInsertData& p = pendingInsertData();
    EXPECT_TRUE(p.wholeFile);
    EXPECT_EQ(p.blockPath, lib);
    EXPECT_EQ(p.originalBlockPath, lib);
    EXPECT_EQ(p.name, TsString(u"Bench"));
    EXPECT_EQ(p.sourcePath, lib);
    // A snapshot takes its redefine option from the system variable; the second call below fixes
    // it by itself.
    EXPECT_EQ(p.redefineOption, TsBlockInsertData::getRedefineOptionFromSysvar());

    // A block of the file: no block path, the name given twice.
    EXPECT_TRUE(tsBlockInsertAndRedefine(kInsertUIModelName, lib.c_str(), u"Chair"));
    EXPECT_FALSE(pendingInsertData().wholeFile);
    EXPECT_TRUE(pendingInsertData().blockPath.isEmpty());
    EXPECT_EQ(pendingInsertData().redefineOption, kRedefineInsertAndRedefine);
}

TEST_F(EntryTest, AWholeFileHoldingABlockOfTheNewNameIsRefused) {
    TsString lib = writeLibrary("Chair.dwg", {"Chair", "Desk"});
    struct Case {
        const char16_t* name;  // null: taken from the file
        bool refused;
    };
    // With a null name the file name gives "Chair", which the file holds; "Desk" is held as well,
    // so both are refused. "Stool" is not in the file and goes through.
    for (Case c : {Case{nullptr, true}, Case{u"Desk", true}, Case{u"Stool", false}}) {
        TsOutputCapture out;
        bool ok = c.name ? tsBlockInsertSnapshot(kInsertUIModelName, lib.c_str(), c.name)
                         : tsBlockInsertBlock(kInsertUIModelName, lib.c_str(), nullptr);
        EXPECT_EQ(ok, !c.refused) << (c.name ? TsString(c.name) : TsString(u"(file)"));
        EXPECT_EQ(out.text().contains(u"already holds a block named"), c.refused) << out.text();
    }
    // One of the three cases got as far as the handler, so the refusal comes before the hand-over.
    EXPECT_EQ(sent, 1);
}

TEST_F(EntryTest, TheSourcesDataComesFromTheFileBeingInserted) {
    TsString mm = writeLibrary("mm.dwg", {"Chair"}, TsDb::kUnitsMillimeters);
    TsString inch = writeLibrary("in.dwg", {"Desk"}, TsDb::kUnitsInches);
    // Both calls below work on this one model, so units left over from the first file would show
    // after the second.
    TsBlockUIFacade_Insert* m = ui();
    ASSERT_TRUE(tsBlockInsertSnapshot(kInsertUIModelName, mm.c_str(), u"A"));
    EXPECT_EQ(m->sourceInsUnits, TsDb::kUnitsMillimeters);
    // The model's block path still names mm.dwg; the units of in.dwg must be read all the same.
    ASSERT_TRUE(tsBlockInsertBlock(kInsertUIModelName, inch.c_str(), u"Desk"));
    EXPECT_EQ(m->sourceInsUnits, TsDb::kUnitsInches);
}

TEST_F(EntryTest, ARejectedNameEndsTheInsertionWithItsMessage) {
    TsString lib = writeLibrary("parts.dwg", {"Chair"});
    // A name of blanks counts as empty: the call fails before the hand-over, leaves its code in
    // the model and shows one dialog.
    EXPECT_FALSE(tsBlockInsertSnapshot(kInsertUIModelName, lib.c_str(), u"   "));
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(ui()->errorCode, TsInsertError::kEmptyName);
    // A fatal check, because the next line reads the first record.
    ASSERT_EQ(TsHostTaskDialogs::instance().records().size(), 1u);
    EXPECT_EQ(TsHostTaskDialogs::instance().records()[0].id, TsString(u"Standard.InvalidName.EmptyName"));
    EXPECT_FALSE(tsBlockInsertSnapshot(kInsertUIModelName, lib.c_str(), u"A:B"));
    EXPECT_EQ(ui()->errorCode, TsInsertError::kStarted);  // a name with a colon keeps the code
    EXPECT_EQ(sent, 0);
}

TEST_F(EntryTest, TheCurrentDrawingsOwnFileIsNoSource) {
    TsString own(folder + "/own.dwg");
    ASSERT_EQ(doc->save(own), Tsro::eOk);
    // Knob is added after the save, so the open drawing has it and the file on disk does not.
    TsDbDrawingBuilder(db).block(u"Knob");
    // The path is given in upper case, so the drawing's own file must be recognised without regard
    // to case. The source path then stays empty and the block comes from the drawing itself.
    ASSERT_TRUE(tsBlockInsertWithoutRedefine(kInsertUIModelName, doc->fileName().toUpper().c_str(), u"Knob"));
    EXPECT_TRUE(pendingInsertData().sourcePath.isEmpty());
}

TEST_F(EntryTest, ParametersAreCheckedInOrder) {
    TsBlockInsertData m;
    m.name = u"Door";
    m.errorCode = 52;
    // A value that differs from the 2 passed below, so that an overwritten Y would be noticed.
    m.point[1] = 9;
    // The seven flags just before the numbers stand for X, Y, Z, the three scales and the
    // rotation. The second is false, so checking stops at Y: the code names Y, and the 2 is not
    // stored.
    EXPECT_FALSE(m.setInsertParameters(TsString(), u"Door", kBlockPostNone, false, false, false, false, false, true,
                                       false, true, true, true, true, true, 1, 2, 3, 1, 1, 1, 0, false, true));
    EXPECT_EQ(m.errorCode, TsInsertError::kPointY);
    EXPECT_EQ(m.point[1], 9.0);
    // All seven flags are true now, and each check sets its own code before it looks at its flag.
    // Success therefore leaves the code of the rotation, the last one.
    EXPECT_TRUE(m.setInsertParameters(TsString(), u"Door", kBlockPostNone, false, false, false, false, false, true,
                                      true, true, true, true, true, true, 1, 2, 3, 4, 5, 6, 0.5, false, true));
    EXPECT_EQ(m.errorCode, TsInsertError::kRotation);  // the last check's code stays
    EXPECT_EQ(m.scale[2], 6.0);
    m.errorCode = 52;
    // The seven flags are all false here, yet the call succeeds, because a value asked for on
    // screen is not checked.
    EXPECT_TRUE(m.setInsertParameters(TsString(), u"Door", kBlockPostNone, false, true, true, true, false, false,
                                      false, false, false, false, false, false, 1, 2, 3, 4, 5, 6, 0.5, false, true));
    EXPECT_EQ(m.errorCode, 52u);  // all on screen: nothing checked
}

TEST_F(EntryTest, GeographicDataInOneDrawingOnlyAsksNothing) {
    TsDbDatabase src;
    addGeoData(&src, u"EPSG:32633");
    TsBlockInsertData m;
    // The current drawing is read on its own, apart from the source, and has no geographic data at
    // this point.
    m.setCurDbGeoData();
    EXPECT_FALSE(m.currentHasGeoData);
    EXPECT_TRUE(m.setGeoData(&src));
    EXPECT_TRUE(m.sourceHasGeoData);
    m.wholeFile = true;
    EXPECT_FALSE(m.promptToUseGeographicData());
    EXPECT_TRUE(TsHostTaskDialogs::instance().records().empty());
    EXPECT_TRUE(m.insertionPointOnScreen.enabled);

    // Both geo-located, systems that differ only in case match.
    addGeoData(db, u"epsg:32633");
    // The model keeps what it read earlier, so the drawing has to be read again after the data was
    // added.
    m.setCurDbGeoData();
    EXPECT_TRUE(m.setGeoData(&src));
    EXPECT_TRUE(m.geoCoordinateSystemsMatch);
    // Both drawings got the same reference point from addGeoData, so the scale comes out as 1 and
    // the offset as 0, within rounding.
    EXPECT_NEAR(m.geoScale, 1.0, 1e-9);
    EXPECT_NEAR(m.geoPoint[0], 0.0, 1e-6);
}
