// Block paths, names the drawing has already, the source-file records and snapshot names.

#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/insert/insert_data.h"
#include "tsblock/insert/original_filepath.h"

namespace {

// Checks how an insertion settles where a block comes from and what happens when the drawing
// already has a block of that name. The fixture hands out a prepared insertion model for "Chair"
// and can record the file a block came from, with that file's time. Tests set BLOCKREDEFINEMODE
// and queue the user's answers first, then call the validation or the duplicate-name function, and
// read the outcome from the return value, the model, the dialog records and the captured output.
// The last tests cover snapshot file names, names of external references, free block names and
// removal of a source record.
class RedefineTest : public InsertTest {
protected:
    // A model set up as the queued insertion finds it: a block of a file whose name the drawing has.
    TsBlockInsertData model(const TsString& source, BlockRedefineOption option = kRedefineAsk) {
        TsBlockInsertData m;
        m.name = u"Chair";
        m.sourcePath = source;
        m.redefineOption = option;
        // Called after name, source and option are set, so that the call finds a filled model.
        m.insertWillStart();
        return m;
    }
    // Stores the path together with the file's modification time at this moment, so a later change
    // of the file no longer matches the record. The drawing must have "Chair" by then, because the
    // record hangs on that block's id.
    void recordSource(const TsString& path) {
        TsBlockOriginalFilepathDataManager::setOriginalFileInfo(
            findId(u"Chair"), Block_Original_File_Info{path, TsFileModTime::getFileModifyTime(path)});
    }
    TsDbObjectId findId(const TsString& name) {
        TsDbObjectPointer<TsDbBlockTable> t(db->blockTableId(), TsDb::kForRead);
        TsDbObjectId id;
        t->getAt(name, id);
        return id;
    }
};

}  // namespace

TEST_F(RedefineTest, APathIsTrimmedAndFound) {
    TsString lib = writeLibrary("parts.dwg", {"Chair"});
    TsBlockInsertData m = model(lib);
    // Two leading spaces, the quotes and a trailing space are wrapped round the path. Validation
    // rewrites its argument in place, so the variable must come back equal to the bare path.
    TsString path = TsString(u"  \"") + lib + u"\" ";
    EXPECT_TRUE(m.validateBlockPathImp(path));
    EXPECT_EQ(path, lib);
    TsString missing(folder + "/none.dwg");
    EXPECT_FALSE(m.validateBlockPathImp(missing));
    EXPECT_EQ(m.errorCode, TsInsertError::kFileNotFound);
    TsString empty;
    // With the source path cleared and a name the drawing does not have, nothing is left that
    // could supply the block, which gives kNoBlockPath instead of kFileNotFound.
    m.name = u"Nowhere";
    m.sourcePath.clear();
    EXPECT_FALSE(m.validateBlockPathImp(empty));
    EXPECT_EQ(m.errorCode, TsInsertError::kNoBlockPath);
}

TEST_F(RedefineTest, TheDuplicateNameRulesByMode) {
    TsString lib = writeLibrary("parts.dwg", {"Chair"});
    TsDbDrawingBuilder(db).block(u"Chair");
    struct Case {
        int mode;
        std::vector<std::string> answers;  // task dialog buttons, or command-line answers for mode 2
        // Expected, in this order: the validation's return value, needToRedefineBlock, whether
        // blockPath is still filled, and whether a dialog or a command-line question came up.
        bool ok, redefine, pathKept, asked;
        const char16_t* newName;
    };
    // Keeping the present block succeeds but empties blockPath, as with button 1002. A cancel
    // fails yet leaves blockPath as it was, and button 1003 keeps the path, redefines nothing and
    // sets a new name.
    const Case cases[] = {
        {0, {}, true, false, false, false, nullptr},     // kept, told on the command line
        {1, {"1001"}, true, true, true, true, nullptr},  // the dialog: redefine
        {1, {"1002"}, true, false, false, true, nullptr},
        {1, {"1003"}, true, false, true, true, u"Chair (1)"},
        {1, {"cancel"}, false, false, true, true, nullptr},
        {2, {"Y"}, true, true, true, true, nullptr},
        {2, {"N"}, true, false, false, true, nullptr},
        {2, {"^C"}, false, false, true, true, nullptr},
        {3, {}, true, true, true, false, nullptr},       // any other mode redefines without a word
    };
    for (const Case& c : cases) {
        setShort(u"BLOCKREDEFINEMODE", c.mode);
        // Whether a dialog came up is judged below by the records being non-empty, so those of the
        // case before must go first.
        TsHostTaskDialogs::instance().clearRecords();
        for (const std::string& a : c.answers) {
            if (c.mode == 2) {
                TsEdInput::instance().pushAnswer(TsString(a));
            } else {
                TsHostTaskDialogs::instance().pushAnswerLine(TsString(a));
            }
        }
        TsBlockInsertData m = model(lib);
        // Filled beforehand so that an empty blockPath afterwards proves that validation cleared
        // it.
        m.setBlockPath(lib);
        TsOutputCapture out;
        // Validation may rewrite its argument, so it gets a copy and lib stays usable for the next
        // case.
        TsString path = lib;
        EXPECT_EQ(m.validateBlockPathImp(path), c.ok) << c.mode << " " << (c.answers.empty() ? "" : c.answers[0]);
        EXPECT_EQ(m.needToRedefineBlock(), c.redefine) << c.mode;
        EXPECT_EQ(!m.blockPath.isEmpty(), c.pathKept) << c.mode;
        EXPECT_EQ(m.newName, TsString(c.newName ? c.newName : u"")) << c.mode;
        // Mode 1 leaves a dialog record while mode 2 prints its question, so either trace counts
        // as having asked.
        bool dialog = !TsHostTaskDialogs::instance().records().empty();
        bool question = out.text().contains(u"Redefine it?");
        EXPECT_EQ(dialog || question, c.asked) << c.mode;
        if (c.mode == 0) {
            EXPECT_TRUE(out.text().contains(u"Block \"Chair\" already exists")) << out.text();
        }
        // Drops an answer that was not read, which would otherwise be taken by the next case.
        TsEdInput::instance().clear();
    }
}

TEST_F(RedefineTest, TheSameUnchangedFileIsNotAskedAChangedOneIs) {
    TsString lib = writeLibrary("parts.dwg", {"Chair"});
    TsDbDrawingBuilder(db).block(u"Chair");
    setShort(u"BLOCKREDEFINEMODE", 1);
    recordSource(lib);
    TsString newName;
    // The recorded path and time both match the file, so the block is kept without a dialog
    // although mode 1 would ask.
    EXPECT_EQ(resolveDuplicateBlockName(u"Chair", lib, newName), TsDuplicateAnswer::kKeep);
    EXPECT_TRUE(TsHostTaskDialogs::instance().records().empty());

    // Moves the write time on and leaves path and contents alone, so the time by itself must bring
    // the question back.
    ASSERT_TRUE(tsPalSetFileWriteTime(lib, tsPalFileWriteTime(lib) + 5'000'000'000LL));
    TsHostTaskDialogs::instance().pushAnswer(1001);
    EXPECT_EQ(resolveDuplicateBlockName(u"Chair", lib, newName), TsDuplicateAnswer::kRedefine);
    EXPECT_EQ(TsHostTaskDialogs::instance().records().size(), 1u);
    Block_Original_File_Info info;
    EXPECT_FALSE(TsBlockOriginalFilepathDataManager::getOriginalFileInfo(findId(u"Chair"), info));  // its record is gone
}

TEST_F(RedefineTest, TheDialogOffersTheFirstFreeNumberedName) {
    TsDbDrawingBuilder b(db);
    b.block(u"Chair");
    b.block(u"Chair (1)");
    b.reference(u"Chair", TsGePoint3d());
    setShort(u"BLOCKREDEFINEMODE", 1);
    TsHostTaskDialogs::instance().pushAnswer(1003);
    TsString newName;
    EXPECT_EQ(resolveDuplicateBlockName(u"Chair", TsString(folder + "/other.dwg"), newName), TsDuplicateAnswer::kNewName);
    // "Chair" and "Chair (1)" are taken, so counting goes on to 2.
    EXPECT_EQ(newName, TsString(u"Chair (2)"));
    const auto& pairs = TsHostTaskDialogs::instance().records().back().pairs;
    ASSERT_EQ(pairs.size(), 3u);
    // The dialog shows the number of references, here the one inserted above, and after it the
    // name it offers.
    EXPECT_EQ(pairs[1].value, TsString(u"1"));
    EXPECT_EQ(pairs[2].value, TsString(u"Chair (2)"));
}

TEST_F(RedefineTest, SnapshotNames) {
    // The key takes the time's low 32 bits: 0x1'0000'0005 gives 5.
    TsString named, unnamed, named5, unnamed5;
    blockSnapshotNames(u"Door", u"/lib/doors.dwg", 0x100000005LL, named, unnamed);
    blockSnapshotNames(u"Door", u"/lib/doors.dwg", 5, named5, unnamed5);
    EXPECT_EQ(named, named5);
    // The named form is the block name, a dot and the unnamed form without its first character.
    // The unnamed form is 15 characters long: one in front, a ten-character key and ".dwg".
    EXPECT_EQ(named, TsString(u"Door.") + unnamed.mid(1));
    EXPECT_EQ(unnamed.length(), 1u + 10u + 4u);
    EXPECT_EQ(named, TsString(u"Door.c98431f9cf.dwg"));

    // A name of 101 characters is one too long: it is cut to 89 and closed with "~", which makes
    // 90, and ten more characters follow before the unnamed form. A name of 100 characters is
    // still used whole.
    const TsString longName(101, u'x');
    blockSnapshotNames(longName, u"/lib/doors.dwg", 5, named, unnamed);
    EXPECT_EQ(named.left(90), TsString(89, u'x') + u"~");
    EXPECT_EQ(named, TsString(89, u'x') + u"~0786d43f99" + unnamed);
    blockSnapshotNames(TsString(100, u'x'), u"/lib/doors.dwg", 5, named, unnamed);
    EXPECT_EQ(named.left(101), TsString(100, u'x') + u".");
}

TEST_F(RedefineTest, AnExternalReferenceNameUnderAScriptIsToldOnTheCommandLine) {
    TsString lib = writeLibrary("parts.dwg", {"Chair"});
    {
        // The inner scope closes the table again before validation looks names up in it.
        TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForWrite);
        auto* xref = new TsDbBlockTableRecord();
        xref->setName(u"Chair");
        xref->setIsFromExternalReference(true);
        table->add(xref);
        xref->close();
    }
    TsHostApplicationServices::current()->setScriptActive(true);
    TsBlockInsertData m = model(lib);
    TsOutputCapture out;
    TsString path = lib;
    EXPECT_FALSE(m.validateBlockPathImp(path));
    // The refusal has been told on the command line already, so the error code stays 0, unlike the
    // missing file that sets kFileNotFound.
    EXPECT_EQ(m.errorCode, 0u);
    EXPECT_TRUE(out.text().contains(u"belongs to an external reference")) << out.text();
    EXPECT_TRUE(TsHostTaskDialogs::instance().records().empty());
}

TEST_F(RedefineTest, FreeNamesAndRecordsGoWithTheirDrawing) {
    TsDbDrawingBuilder b(db);
    b.block(u"Block1");
    TsString name;
    EXPECT_TRUE(TsBlockInsertData::findNewBlockName(name));
    // "Block1" is in use, so the next number is given.
    EXPECT_EQ(name, TsString(u"Block2"));
    TsDbObjectId id = b.block(u"Chair");
    TsBlockOriginalFilepathDataManager::setOriginalFileInfo(id, {u"/x.dwg", 1});
    TsBlockOriginalFilepathDataManager::removeOriginalFileInfo(id);
    Block_Original_File_Info info;
    EXPECT_FALSE(TsBlockOriginalFilepathDataManager::getOriginalFileInfo(id, info));
    TsBlockOriginalFilepathDataManager::removeOriginalFileInfo(TsDbObjectId());  // nothing happens
}
