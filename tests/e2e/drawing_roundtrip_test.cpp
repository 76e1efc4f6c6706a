// Drawings written by an independent library in every version, opened and saved again by the shell:
// the copy holds everything the drawing held, as that library reads it, and passes its audit.

#include "host/db/block.h"
#include "host/db/database.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {
bool haveEzdxf() { return tsTestRun("/usr/bin/python3", {"-c", "import ezdxf"}).exitCode == 0; }
}  // namespace

TEST(DrawingRoundTrip, EveryDrawingOfTheTableComesBackWhole) {
    if (!haveEzdxf()) GTEST_SKIP() << "python3-ezdxf is not installed";
    const std::string folder = tsTestMakeFolder("table");
    const std::string table = tsTestSourceDir() + "/tests/e2e/data/ezdxf_table.py";
    TsTestProcessResult made = tsTestRun("/usr/bin/python3", {table, "make", folder});
    ASSERT_EQ(made.exitCode, 0) << made.output;
    std::vector<std::string> drawings;
    std::istringstream lines(made.output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) drawings.push_back(line);
    ASSERT_EQ(drawings.size(), 9u) << made.output;
    // The smaller drawings seed the reader's fuzz target.
    for (const std::string& d : drawings) {
        std::string bytes = tsTestReadFile(d);
        if (bytes.size() < 65536) tsTestSaveFuzzSeed("dxf_reader", bytes);
    }

    std::string script;
    std::vector<std::string> pairs{table, "compare"};
    for (const std::string& d : drawings) {
        std::string copy = d.substr(0, d.size() - 4) + "-copy.dwg";
        script += "OPEN\n" + d + "\nSAVEAS\n" + copy + "\n";
        pairs.push_back(d);
        pairs.push_back(copy);
    }
    tsTestWriteFile(folder + "/table.scr", script + "QUIT\n");
    TsTestProcessResult shell = tsTestRun(tsTestBinDir() + "/tessaro", {"--script", folder + "/table.scr"});
    ASSERT_EQ(shell.exitCode, 0) << shell.output;
    // What was kept without being modelled is named when the drawing opens, in one line.
    EXPECT_NE(shell.output.find("kept as read, not modelled: "), std::string::npos) << shell.output;
    EXPECT_NE(shell.output.find("1 3DFACE"), std::string::npos) << shell.output;
    EXPECT_NE(shell.output.find("undefined block"), std::string::npos) << shell.output;

    // Objects of the drawing copied into a new one: what names objects the copy does not bring (an
    // image names its image definition) is left out, and the copy says so.
    const std::string part = folder + "/part.dwg";
    const std::string whole = folder + "/whole.dwg";
    tsTestWriteFile(folder + "/part.scr", "OPEN\n" + folder + "/table-R2018.dxf\n-WBLOCK\n" + part + "\n\n0,0\nALL\n\n-WBLOCK\n" +
                                              whole + "\n*\nQUIT\n");
    TsTestProcessResult wblock = tsTestRun(tsTestBinDir() + "/tessaro", {"--script", folder + "/part.scr"});
    ASSERT_EQ(wblock.exitCode, 0) << wblock.output;
    EXPECT_NE(wblock.output.find("objects kept as read were left out"), std::string::npos) << wblock.output;
    TsTestProcessResult audited = tsTestRun("/usr/bin/python3", {table, "audit", part});
    EXPECT_EQ(audited.exitCode, 0) << audited.output;
    EXPECT_NE(audited.output.find("HATCH"), std::string::npos) << audited.output;
    // The whole drawing written to a file holds what the drawing holds (compared below).
    pairs.push_back(folder + "/table-R2018.dxf");
    pairs.push_back(whole);

    TsTestProcessResult compared = tsTestRun("/usr/bin/python3", pairs);
    EXPECT_EQ(compared.exitCode, 0) << compared.output;
    EXPECT_NE(compared.output.find("\n0 failed"), std::string::npos) << compared.output;

    // The code page of an older drawing decides how its names read.
    TsDbDatabase db(false, true);
    ASSERT_EQ(db.readDwgFile(TsString(folder + "/table-ANSI_1251.dxf")), Tsro::eOk) << db.lastReadMessage();
    TsDbObjectPointer<TsDbBlockTable> blocks(db.blockTableId(), TsDb::kForRead);
    EXPECT_TRUE(blocks->has(u"\u0414\u0432\u0435\u0440\u044c"));
}
