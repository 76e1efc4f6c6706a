// The drawing string reader: the block names of a drawing file without a database, read no
// further than the block definitions, and a clear failure for anything that is not a whole drawing.

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dwgstrings.h"
#include "host/db/symtab.h"
#include "host/pal/fs.h"
#include "tests/host/db/db_test_util.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>

namespace {

// These tests run a streaming scanner over drawing text and check which block names it reports and
// how it ends. The notifier here gathers the reported names into a set, so order and repeats don't
// matter, and checks on each call that the string is a block name from group 2. One test compares
// the names with what a full database read finds, a second runs hand-built inputs through a table
// of expected results, and a third checks which paths the file reader accepts. Inputs go in both
// in large pieces and byte by byte, since the outcome must not depend on the split.
class Collect : public TsHsObjStringNotifier {
public:
    std::set<TsString> names;
    int calls = 0;
    void stringFound(const TsString& text, int kind, std::uint64_t, int groupCode) override {
        ++calls;
        EXPECT_EQ(kind, TsHsStringKind::BlockName);
        EXPECT_EQ(groupCode, 2);
        names.insert(text);
    }
};

// Scans bytes handed over in pieces of the given size.
TsHsDwgStringScanner::Result scan(const std::string& bytes, std::set<TsString>* names = nullptr, size_t piece = 4096) {
    Collect c;
    TsHsDwgStringScanner scanner(c);
    bool more = true;
    // Feeding ends as soon as the scanner wants no more, which can be well before the last byte.
    for (size_t at = 0; more && at < bytes.size(); at += piece)
        more = scanner.feed(std::string_view(bytes).substr(at, piece));
    // If the scanner stopped by itself, its verdict already stands; if the bytes ran out first,
    // finish() has to judge whether they were whole. Empty input never enters the loop and goes
    // straight to finish().
    TsHsDwgStringScanner::Result r = more ? scanner.finish() : scanner.result();
    // Names are handed out whatever the result, so the tests can check what was reported before a
    // failure.
    if (names) *names = c.names;
    return r;
}

// Writes each pair as two lines, so {0, "EOF"} becomes "0\nEOF\n". Values are C strings and would
// be cut at a NUL, so inputs holding one are built with an explicit length instead.
std::string groups(std::initializer_list<std::pair<int, const char*>> gs) {
    std::string out;
    for (auto& [code, value] : gs) out += std::to_string(code) + "\n" + value + "\n";
    return out;
}

// The block names the database has after reading the file (layouts and anonymous blocks too).
std::set<TsString> databaseBlockNames(const TsString& path) {
    TsDbDatabase db(false, true);
    // ASSERT_EQ can't be used here, because it returns without a value and this function returns a
    // set.
    EXPECT_EQ(db.readDwgFile(path), Tsro::eOk);
    std::set<TsString> names;
    // Declared after the database, so it is released before the database is destroyed.
    TsDbObjectPointer<TsDbBlockTable> table(db.blockTableId(), TsDb::kForRead);
    for (auto it = table->newIterator(); !it->done(); it->step()) {
        TsDbObjectId id;
        it->getRecordId(id);
        names.insert(TsDbBlockTableRecord::cast(id.object())->getName());
    }
    return names;
}

using R = TsHsDwgStringScanner::Result;

}  // namespace

TEST(DwgStrings, NamesWhatTheDatabaseReadsAndStopsAfterTheBlocks) {
    std::string folder = tsTestMakeFolder("strings");
    TsDbDatabase db;
    tsTestBuildSampleDrawing(&db);
    TsDbDrawingBuilder b(&db);
    b.block(u"Tür & Tor");  // outside ASCII, and an ampersand
    TsString path(folder + "/sample.dwg");
    ASSERT_EQ(db.saveAs(path), Tsro::eOk);
    // The seed is taken before the 5000 lines are added, which keeps it small.
    tsTestSaveFuzzSeed("dwg_strings", tsTestReadFile(path.toUtf8()));
    for (int i = 0; i < 5000; ++i) b.line(TsGePoint3d(i, 0, 0), TsGePoint3d(i, 1, 0));  // a long entities section
    ASSERT_EQ(db.saveAs(path), Tsro::eOk);

    Collect c;
    // The counter keeps running across reads, so only its increase is compared with the file size
    // below.
    const std::uint64_t bytesBefore = TsHsUtil::bytesRead();
    ASSERT_TRUE(TsHsUtil::readDwgStrings(path, &c));
    EXPECT_EQ(c.names, databaseBlockNames(path));
    EXPECT_TRUE(c.names.count(u"Tür & Tor"));
    EXPECT_TRUE(c.names.count(u"*Model_Space"));
    // What follows the block definitions (the model space's entities, the objects) is not read.
    EXPECT_LT(TsHsUtil::bytesRead() - bytesBefore, static_cast<std::uint64_t>(tsPalFileSize(path)) / 2);

    // The answer does not depend on how the file arrives.
    std::set<TsString> oneByOne;
    EXPECT_EQ(scan(tsTestReadFile(path.toUtf8()), &oneByOne, 1), R::Complete);
    EXPECT_EQ(oneByOne, c.names);
}

TEST(DwgStrings, StructureAndContentTable) {
    const std::string header = groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1015"}, {0, "ENDSEC"}});
    // Differs from the header above only in the version, which decides how name bytes are read:
    // \xE9 is é under AC1015, while AC1021 needs the UTF-8 pair \xC3\xA9.
    const std::string utf8Header = groups({{0, "SECTION"}, {2, "HEADER"}, {9, "$ACADVER"}, {1, "AC1021"}, {0, "ENDSEC"}});
    // The group 2 inside the braces of the 102 groups must not be taken for the record's name;
    // only "Rec" counts. The group 2 that names the table isn't reported either.
    const std::string records = groups({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "BLOCK_RECORD"}, {0, "BLOCK_RECORD"},
                                        {5, "1F"}, {102, "{ACAD_REACTORS"}, {2, "NotAName"}, {102, "}"}, {2, "Rec"},
                                        {0, "ENDTAB"}, {0, "ENDSEC"}});
    auto block = [](const char* name) {
        return groups({{0, "BLOCK"}, {8, "0"}, {2, name}, {70, "0"}, {0, "LINE"}, {10, "0"}, {0, "ENDBLK"}});
    };
    const std::string blocksStart = groups({{0, "SECTION"}, {2, "BLOCKS"}});
    const std::string endsec = groups({{0, "ENDSEC"}});
    const std::string eof = groups({{0, "EOF"}});
    struct Row {
        const char* what;
        std::string bytes;
        R result;
        std::set<TsString> names;
    };
    // The length of 12 covers six characters, four NULs and two more bytes; without it the string
    // would end at the first NUL.
    const std::string dwg = std::string("AC1032\0\0\0\0\x01\x02", 12) + "binary";
    // Damaged rows still list the names reported before the fault. A NUL gives NotADrawing only
    // when it is met within the line limit and before the blocks section ends; past the limit, the
    // overlong line is the fault.
    const Row rows[] = {
        {"records and definitions", header + records + blocksStart + block("Door") + block("*U1") + endsec + eof,
         R::Complete, {u"Rec", u"Door", u"*U1"}},
        {"R12 names of the spaces", blocksStart + block("$MODEL_SPACE") + endsec, R::Complete, {u"*Model_Space"}},
        {"escaped and UTF-8 names", utf8Header + blocksStart + block("T\\U+00FCr") + block("\xC3\xA9t\xC3\xA9") + endsec,
         R::Complete, {u"Tür", u"été"}},
        {"Windows-1252 before R2007", header + blocksStart + block("\xE9t\xE9") + endsec, R::Complete, {u"été"}},
        {"no blocks section at all", header + eof, R::Complete, {}},
        {"whole sections without EOF", header, R::Complete, {}},
        {"CR LF line ends", [&] {
             std::string s = blocksStart + block("Door") + endsec;
             std::string crlf;
             // Only line feeds change, so "0\nSECTION\n" becomes "0\r\nSECTION\r\n".
             for (char ch : s) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
             return crlf;
         }(), R::Complete, {u"Door"}},
        {"a binary drawing", dwg, R::Binary, {}},
        {"a binary DXF file", std::string("AutoCAD Binary DXF\r\n\x1a\0", 22), R::NotADrawing, {}},
        {"empty", "", R::NotADrawing, {}},
        {"plain text", "hello\nworld\n", R::NotADrawing, {}},
        {"ends within the blocks", header + blocksStart + block("Door"), R::Damaged, {u"Door"}},
        {"ends within a block", header + blocksStart + groups({{0, "BLOCK"}, {2, "Door"}, {0, "LINE"}}), R::Damaged, {u"Door"}},
        {"ends within a group", header + blocksStart + "0\n", R::Damaged, {}},
        {"a block without a name", blocksStart + groups({{0, "BLOCK"}, {8, "0"}, {0, "ENDBLK"}}) + endsec, R::Damaged, {}},
        {"a block defined twice", blocksStart + block("Door") + block("Door") + endsec, R::Damaged, {u"Door"}},
        {"a code that is no number", header + "x\nSECTION\n", R::Damaged, {}},
        {"a code out of range", header + "2000\nSECTION\n", R::Damaged, {}},
        {"NUL inside", header + std::string("0\nSEC\0TION\n", 11), R::NotADrawing, {}},
        {"NUL after the blocks", blocksStart + block("Door") + endsec + std::string("0\nS\0\n", 6), R::Complete, {u"Door"}},
        {"a table without its end", groups({{0, "SECTION"}, {2, "TABLES"}, {0, "TABLE"}, {2, "LAYER"}, {0, "ENDSEC"}}),
         R::Damaged, {}},
        {"a line past the limit", header + "999\n" + std::string(9000, 'x') + "\n", R::Damaged, {}},
        // Found by fuzzing: a NUL byte beyond the length limit of its line.
        {"a NUL past the limit of its line", header + "999\n" + std::string(9000, 'x') + std::string(1, '\0') + "\n",
         R::Damaged, {}},
        {"a NUL within the limit of a long line", header + "999\n" + std::string(100, 'x') + std::string(1, '\0') +
                                                      std::string(9000, 'x') + "\n",
         R::NotADrawing, {}},
        {"a group outside a section", header + groups({{2, "X"}}), R::Damaged, {}},
        {"a bad code inside a block's entity",
         blocksStart + groups({{0, "BLOCK"}, {2, "A"}, {0, "LINE"}, {8, "0"}}) + "zz\n1\n" + groups({{0, "ENDBLK"}}) + endsec,
         R::Damaged, {u"A"}},
        {"a value past the limit inside a block's entity",
         blocksStart + groups({{0, "BLOCK"}, {2, "A"}, {0, "LINE"}}) + "1\n" + std::string(9000, 'v') + "\n" + endsec,
         R::Damaged, {u"A"}},
    };
    for (const Row& r : rows) {
        std::set<TsString> names, byteByByte;
        // Most rows fit in one piece of 4096 bytes; those with a 9000-character line span several.
        EXPECT_EQ(scan(r.bytes, &names), r.result) << r.what;
        EXPECT_EQ(names, r.names) << r.what;
        // However the file arrives.
        EXPECT_EQ(scan(r.bytes, &byteByByte, 1), r.result) << r.what;
        EXPECT_EQ(byteByByte, r.names) << r.what;
        tsTestSaveFuzzSeed("dwg_strings", r.bytes);
    }
}

TEST(DwgStrings, OnlyRegularFilesAreRead) {
    std::string folder = tsTestMakeFolder("kinds");
    // Shared by all calls in this test, so the final check on its names also shows that the
    // refused paths reported nothing else.
    Collect c;
    EXPECT_FALSE(TsHsUtil::readDwgStrings(TsString(folder + "/missing.dwg"), &c));
    EXPECT_FALSE(TsHsUtil::readDwgStrings(TsString(folder), &c));
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(mkfifo((folder + "/pipe.dwg").c_str(), 0600), 0);
    EXPECT_FALSE(TsHsUtil::readDwgStrings(TsString(folder + "/pipe.dwg"), &c));  // and it does not wait for a writer
    // A device that yields NUL bytes without ever reaching an end of file.
    EXPECT_FALSE(TsHsUtil::readDwgStrings(u"/dev/zero", &c));
    EXPECT_FALSE(TsHsUtil::readDwgStrings(TsString(), &c));
    tsTestWriteFile(folder + "/ok.dxf", groups({{0, "SECTION"}, {2, "BLOCKS"}, {0, "BLOCK"}, {2, "A"}, {0, "ENDBLK"}, {0, "ENDSEC"}}));
    // The file itself is good, as the read through the link shows, so only the null notifier can
    // cause this refusal.
    EXPECT_FALSE(TsHsUtil::readDwgStrings(TsString(folder + "/ok.dxf"), nullptr));
    // A link to a drawing is read through.
    ASSERT_EQ(symlink((folder + "/ok.dxf").c_str(), (folder + "/link.dwg").c_str()), 0);
    std::string observed;
    // The observer captures a local by reference, so it must be removed before the test returns.
    TsHsUtil::setReadObserver([&](const TsString& p) { observed = p.toUtf8(); });
    EXPECT_TRUE(TsHsUtil::readDwgStrings(TsString(folder + "/link.dwg"), &c));
    TsHsUtil::setReadObserver(nullptr);
    // The observer gets the path the caller passed, not the target of the link.
    EXPECT_EQ(observed, folder + "/link.dwg");
    EXPECT_EQ(c.names, std::set<TsString>{u"A"});
}
