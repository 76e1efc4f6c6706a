// Damaged and foreign files: each gives its status, never a crash or a hang, and a database that
// fails to read keeps what it held.

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dxf/dxffile.h"
#include "tests/host/db/db_test_util.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include "host/pal/fs.h"

#include <cerrno>
#include <sys/stat.h>

namespace {

// The lambda runs on the first call only, so the sample is built, written and read back once per
// process, and later calls return a copy of the same text. The EXPECT does not stop the lambda:
// after a failed write it still reads whatever is at the path.
std::string sampleText() {
    static std::string text = [] {
        TsDbDatabase db;
        tsTestBuildSampleDrawing(&db);
        std::string path = tsTestMakeFolder("damaged-sample") + "/sample.dxf";
        EXPECT_EQ(db.dxfOut(TsString(path)), Tsro::eOk);
        return tsTestReadFile(path);
    }();
    return text;
}

// A drawing of groups given as code/value pairs.
std::string groups(std::initializer_list<std::pair<int, const char*>> g) {
    // Each pair becomes two lines, so {0, "SECTION"} gives "0\nSECTION\n". Codes are not padded
    // here, while the patterns replaced in the sample text below need the padding the host writes,
    // as in " 40\n3.0\n".
    std::string s;
    for (auto& [code, value] : g) s += std::to_string(code) + "\n" + value + "\n";
    return s;
}

// The drawing has this one section and no header or tables. The closing EOF is needed, because a
// drawing without one is refused for that alone and the fault under test would not be reached.
std::string blocksSection(const std::string& blocks) {
    return groups({{0, "SECTION"}, {2, "BLOCKS"}}) + blocks + groups({{0, "ENDSEC"}, {0, "EOF"}});
}

// The entities are pasted unchecked between the block's header and its ENDBLK, so they have to be
// whole groups; an empty string gives an empty block.
std::string block(const char* name, const std::string& entities) {
    return groups({{0, "BLOCK"}, {2, name}, {70, "0"}, {10, "0"}, {20, "0"}, {30, "0"}}) + entities +
           groups({{0, "ENDBLK"}});
}

// The name is not checked, so a reference can name the block it stands in or one that is not
// there.
std::string insert(const char* name) { return groups({{0, "INSERT"}, {8, "0"}, {2, name}, {10, "0"}, {20, "0"}}); }

// Takes the text by value, so the caller's sample stays whole for the next case, and changes the
// first match only. A pattern that is not found fails the test and leaves the text as it was, so a
// case cannot pass quietly with nothing damaged.
std::string replaceOnce(std::string s, const std::string& from, const std::string& to) {
    size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Every call reads into a database of its own, so no case sees what an earlier one left. The
// message is handed out on success too, since a reference of a missing block reads with eOk and
// still has something to say.
Tsro::ErrorStatus readBytes(const std::string& bytes, TsString* message = nullptr) {
    // Inputs of up to 8191 bytes are also kept as seeds for fuzzing the reader; longer ones are
    // tested but not saved.
    if (bytes.size() < 8192) tsTestSaveFuzzSeed("dxf_reader", bytes);
    TsDbDatabase db(false, true);
    TsString m;
    Tsro::ErrorStatus es = tsdbDxfReadBytes(bytes, db, m);
    if (message) *message = m;
    return es;
}

}  // namespace

// The table is built in full before the loop reads anything. A replacement whose pattern has gone
// from the sample is therefore reported before the first read, and by its pattern, not by the name
// of its row.
TEST(DxfDamaged, ATableOfDamagedAndForeignInputs) {
    const std::string good = sampleText();
    std::string circle = good.substr(good.find("CIRCLE\n"));
    struct Case {
        const char* what;
        // Rows holding zero bytes give their length: "AC1032", three zeros and three more bytes
        // make 12. Built from the bare literal, the string would end after "AC1032".
        std::string bytes;
        Tsro::ErrorStatus status;
        const char* message;  // a part of the message, when one is expected
    } cases[] = {
        {"the whole sample", good, Tsro::eOk, nullptr},
        {"windows line ends", [&] {
             // Every line end becomes two characters, so "0\nEOF\n" turns into "0\r\nEOF\r\n", and
             // the result must read like the original.
             std::string s;
             for (char c : good) s += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return s;
         }(), Tsro::eOk, nullptr},
        // A drawing ends at its EOF: a file cut at a section boundary is cut all the same.
        {"no EOF after whole sections", good.substr(0, good.rfind("  0\nEOF")), Tsro::eBadDrawingFile, "without its EOF"},
        {"cut in half", good.substr(0, good.size() / 2), Tsro::eBadDrawingFile, "ends"},
        {"cut after a group code", good.substr(0, good.find("CIRCLE\n") + 7) + " 10\n", Tsro::eBadDrawingFile, "ends"},
        {"a radius that is no number", replaceOnce(good, " 40\n3.0\n", " 40\nthree\n"), Tsro::eBadDrawingFile, "number"},
        // Degenerate entities are read as the file has them (they draw nothing harmful).
        {"a negative radius", replaceOnce(good, " 40\n3.0\n", " 40\n-3.0\n"), Tsro::eOk, nullptr},
        {"a radius of 0", replaceOnce(good, " 40\n3.0\n", " 40\n0.0\n"), Tsro::eOk, nullptr},
        {"a reference scaled by 0", replaceOnce(good, " 41\n2.0\n 42\n2.0\n 43\n2.0\n", " 41\n1.0\n 42\n1.0\n 43\n0.0\n"), Tsro::eOk, nullptr},
        {"an integer out of its group's range", replaceOnce(good, " 62\n5\n", " 62\n-9223372036854775808\n"), Tsro::eBadDrawingFile, "out of its range"},
        {"a layer colour out of range", replaceOnce(good, " 62\n-3\n", " 62\n-9223372036854775808\n"), Tsro::eBadDrawingFile, "line "},
        {"a flag that is no integer", replaceOnce(good, " 70\n1\n 62\n2\n", " 70\nfrozen\n 62\n2\n"), Tsro::eBadDrawingFile, "integer"},
        {"a handle that is no handle", replaceOnce(good, "CIRCLE\n  5\n", "CIRCLE\n  5\nZZ-"), Tsro::eBadDrawingFile, "handle"},
        {"a group code out of range", replaceOnce(good, "CIRCLE\n  5\n", "CIRCLE\n99999\n"), Tsro::eBadDrawingFile, "group code"},
        {"a long text", replaceOnce(good, "T\xC3\xBCr", std::string(20000, 'x')), Tsro::eOk, nullptr},
        {"a layer twice", replaceOnce(good, "  2\nFrozen\n", "  2\nWalls\n"), Tsro::eBadDrawingFile, "twice"},
        {"spline knots that do not fit", replaceOnce(good, " 40\n1.0\n 10\n0.0\n 20\n0.0\n 30\n0.0\n 41\n1.0\n", " 10\n0.0\n 20\n0.0\n 30\n0.0\n 41\n1.0\n"),
         Tsro::eOk, nullptr},
        {"a section without its end", good.substr(0, good.find("  0\nENDSEC\n  0\nSECTION\n  2\nOBJECTS")), Tsro::eBadDrawingFile, nullptr},
        {"a block that contains itself", blocksSection(block("A", insert("A"))), Tsro::eBadDrawingFile, "contains itself"},
        {"two blocks in each other", blocksSection(block("A", insert("B")) + block("B", insert("A"))), Tsro::eBadDrawingFile, "contains itself"},
        {"a block defined twice", blocksSection(block("A", "") + block("a", "")), Tsro::eBadDrawingFile, "twice"},
        {"a reference of a missing block", blocksSection(block("A", insert("Missing"))), Tsro::eOk, "undefined block"},
        // Found by fuzzing: many layers the file names without defining them.
        {"entities on layers the file does not define", [] {
             std::string lines;
             // The layers are Layer0 to Layer63, and the file has no table that defines them. The
             // string behind c_str() is a temporary that lives until the whole statement ends, so
             // it is still there while groups() copies it.
             for (int i = 0; i < 64; ++i)
                 lines += groups({{0, "LINE"}, {8, ("Layer" + std::to_string(i)).c_str()}, {10, "0"}, {20, "0"}, {11, "1"}, {21, "1"}});
             return blocksSection(block("A", lines));
         }(), Tsro::eOk, nullptr},
        {"blocks nested too deep", [] {
             std::string blocks;
             // B0 refers to B1, B1 to B2, and so on to B299, which refers to the undefined B300.
             // Nothing in the chain leads back to itself and an undefined block alone is accepted,
             // so only the depth can be the reason for the refusal.
             for (int i = 0; i < 300; ++i) blocks += block(("B" + std::to_string(i)).c_str(), insert(("B" + std::to_string(i + 1)).c_str()));
             return blocksSection(blocks);
         }(), Tsro::eBadDrawingFile, "nested deeper"},
        {"a binary DWG", std::string("AC1032\0\0\0\x01\x02\x03", 12) + std::string(64, '\0'), Tsro::eBinaryDwgFile, "binary DWG"},
        {"a picture", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), Tsro::eNotDrawingFile, nullptr},
        {"a text file", "Dear reader,\nthis is no drawing.\n", Tsro::eNotDrawingFile, nullptr},
        {"numbers that are no drawing", "1\n2\n3\n", Tsro::eNotDrawingFile, nullptr},
        {"an empty file", "", Tsro::eNotDrawingFile, nullptr},
        {"an odd number of lines", "0\n", Tsro::eNotDrawingFile, nullptr},
    };
    for (const Case& c : cases) {
        TsString message;
        EXPECT_EQ(readBytes(c.bytes, &message), c.status) << c.what << ": " << message;
        // A null here leaves the text unchecked, whatever the status. Otherwise a part of the
        // message is enough, so its wording can change around that part.
        if (c.message) {
            EXPECT_NE(message.toUtf8().find(c.message), std::string::npos) << c.what << ": " << message;
        }
    }
}

TEST(DxfDamaged, CutAnywhereTheFileReadsOrFailsCleanly) {
    const std::string good = sampleText();
    // The added 1 keeps the step above 0 for a short text and the number of cuts at 97 or fewer:
    // 9700 bytes give a step of 101 and 97 cuts, from 0 to 9696. The first cut is the empty file.
    for (size_t cut = 0; cut < good.size(); cut += good.size() / 97 + 1) {
        Tsro::ErrorStatus es = readBytes(good.substr(0, cut));
        // Which of the three statuses belongs to a cut is not fixed here; another status, a crash
        // or a hang is what fails the test.
        EXPECT_TRUE(es == Tsro::eBadDrawingFile || es == Tsro::eNotDrawingFile || es == Tsro::eOk) << cut << ": " << es;
    }
}

TEST(DxfDamaged, AFailedReadKeepsWhatTheDatabaseHeld) {
    std::string folder = tsTestMakeFolder("keep");
    TsDbDatabase db;
    tsTestBuildSampleDrawing(&db);
    const std::string before = tsTestDumpDatabase(&db, true);
    // The id is taken before the reads, so the check in the loop is on one that was held across
    // them.
    TsDbObjectId ms = db.modelSpaceId();
    // This file is made of well-formed groups and is refused for its block structure, while the
    // next one is no drawing from its first line.
    tsTestWriteFile(folder + "/bad.dxf", blocksSection(block("A", insert("A"))));
    tsTestWriteFile(folder + "/text.dwg", "not a drawing");
    // The last two rows need no file written: missing.dwg does not exist, and the last path is the
    // folder itself.
    struct Case {
        std::string path;
        Tsro::ErrorStatus status;
    } cases[] = {{folder + "/bad.dxf", Tsro::eBadDrawingFile},
                 {folder + "/text.dwg", Tsro::eNotDrawingFile},
                 {folder + "/missing.dwg", Tsro::eFileNotFound},
                 {folder, Tsro::eFileAccessErr}};
    for (const Case& c : cases) {
        EXPECT_EQ(db.readDwgFile(TsString(c.path)), c.status) << c.path;
        EXPECT_FALSE(db.lastReadMessage().isEmpty());
        // The reads follow one another on the same database and are each compared with the dump
        // taken before the first, so a change left by one shows in its own row and in those after
        // it.
        EXPECT_EQ(tsTestDumpDatabase(&db, true), before);
        EXPECT_TRUE(ms.isValid());
    }
}

TEST(DxfDamaged, WritingNeverLeavesAHalfFile) {
    std::string folder = tsTestMakeFolder("write");
    TsDbDatabase db;
    TsDbDrawingBuilder(&db).line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    // A folder in the way, a folder that does not exist: the status says so, nothing is left.
    EXPECT_EQ(db.dxfOut(TsString(folder)), Tsro::eWriteRefused);
    EXPECT_EQ(db.dxfOut(TsString(folder + "/no/such/folder/a.dxf")), Tsro::eFileAccessErr);
    // An empty path has its own status, apart from those for trouble with the file system.
    EXPECT_EQ(db.saveAs(TsString()), Tsro::eInvalidInput);
    std::string path = folder + "/kept.dwg";
    tsTestWriteFile(path, "old content");
    // On POSIX, replacing a file by a rename needs write permission on the folder, not on the
    // file. The mode alone would not keep the old content from a writer that renames over it, so
    // the refusal below has to be a decision of the save.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(db.saveAs(TsString(path)), Tsro::eWriteRefused);  // a read-only file is not replaced
    EXPECT_EQ(tsTestReadFile(path), "old content");
    // No save has succeeded up to here, and a failed one must not give the database its path.
    EXPECT_TRUE(db.fileName().isEmpty());
}

// A save that fails at any step of the one safe writer (also when the tests run as root, whom
// permissions do not stop) leaves the drawing that was there as it was, and says why.
TEST(DxfDamaged, AFailedSaveLeavesTheOldDrawingAndSaysWhy) {
    std::string folder = tsTestMakeFolder("faults");
    std::string path = folder + "/kept.dwg";
    TsDbDatabase db;
    tsTestBuildSampleDrawing(&db);
    ASSERT_EQ(db.saveAs(TsString(path)), Tsro::eOk);
    const std::string before = tsTestReadFile(path);
    // Makes the drawing differ from the file on disk. Without the line, a save that wrongly went
    // through could leave the same bytes, and the comparisons with the old content would prove
    // nothing.
    TsDbDrawingBuilder(&db).line(TsGePoint3d(), TsGePoint3d(5, 5, 0));
    struct Case {
        TsPalWriteStage stage;
        // The errno the stage fails with: ENOSPC is a full disk, EIO an input or output error,
        // EXDEV a rename across file systems.
        int err;
        std::int64_t after;
    } cases[] = {{TsPalWriteStage::Open, ENOSPC, 0}, {TsPalWriteStage::Write, ENOSPC, 4096}, {TsPalWriteStage::Sync, EIO, 0},
                 {TsPalWriteStage::Rename, EXDEV, 0}};
    for (const Case& c : cases) {
        tsPalInjectWriteFault(c.stage, c.err, 1, c.after);
        // The checks in this loop are EXPECTs, so a failing one still reaches the call that clears
        // the fault.
        EXPECT_EQ(db.saveAs(TsString(path)), Tsro::eFileAccessErr);
        EXPECT_FALSE(db.lastWriteMessage().isEmpty());
        EXPECT_EQ(tsTestReadFile(path), before);
        EXPECT_EQ(tsPalListFolder(TsString(folder)).size(), 1u);  // nothing left beside it
        // Cleared before the next row and before the last save, which has to succeed.
        tsPalClearWriteFaults();
    }
    // After four failures the same database still saves to the same path, and the changed bytes
    // show that the added line got there.
    EXPECT_EQ(db.saveAs(TsString(path)), Tsro::eOk);
    EXPECT_NE(tsTestReadFile(path), before);
}
