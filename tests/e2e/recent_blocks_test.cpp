// The recent list as a user of tessaro meets it: insertions, pastes, written blocks, renames,
// purges, undo and saves leave the RECENTBLOCKS lines they should, the list outlives the run, its
// check at the next start drops what is gone and what the crash guard names, and on a platform
// whose host keeps the list the texts carry their serialize state.

#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

class RecentBlocksE2E : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tsTestMakeFolder("recent-e2e");
        // A library drawing of a chair (its model space holds a Leg), a drawing with a door and a
        // gate, a drawing to copy a handle from, and a lamp.
        drawing("chair.dwg", {"Leg"});
        drawing("parts.dwg", {"Door", "Gate"});
        drawing("source.dwg", {"Handle"});
        drawing("lamp.dwg", {"Bulb"});
        drawing("fitting.dwg", {"Knob"});
    }
    void drawing(const std::string& name, const std::vector<std::string>& blocks) {
        TsDbDatabase db(true, true);
        TsDbDrawingBuilder b(&db);
        for (const std::string& block : blocks) b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), b.block(TsString(block)));
        b.reference(TsString(blocks.front()), TsGePoint3d());
        ASSERT_EQ(db.saveAs(TsString(folder + "/" + name)), Tsro::eOk);
    }
    // Runs a script; the RECENTBLOCKS lines of each "MARK<n>"-separated part, times left out.
    std::vector<std::vector<std::string>> run(const std::string& script, const std::vector<std::string>& env = {}) {
        tsTestWriteFile(folder + "/run.scr", script + "QUIT\n");
        TsTestProcessResult r = tsTestRun(tessaro(), {"--script", folder + "/run.scr"}, "", env);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        last = r.output;
        std::vector<std::vector<std::string>> parts(1);
        std::istringstream lines(r.output);
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find("Unknown command \"MARK") != std::string::npos) parts.emplace_back();
            size_t at = line.find(folder);
            if (line.find("?BlockName=") == std::string::npos || (at == std::string::npos && line[0] != '?')) continue;
            if (at != std::string::npos) line = "@" + line.substr(at + folder.size());
            parts.back().push_back(std::regex_replace(line, std::regex("&InsertTime=-?[0-9]+"), ""));
        }
        return parts;
    }
    std::string insert(const std::string& what) { return "-INSERT\n" + what + "\n0,0\n\n\n\n"; }
    std::string file(const std::string& name) const { return folder + "/" + name; }
    std::string folder, last;
};

std::string plain(const std::string& file, const std::string& block) {
    return "@/" + file + "?BlockName=" + block + "&IsPinned=False";
}

}  // namespace

TEST_F(RecentBlocksE2E, WhatTheCommandsLeaveAndWhatTheNextRunsFind) {
    std::string script =
        "OPEN\n" + file("parts.dwg") + "\n" +
        insert("Door") + insert(file("chair.dwg")) +             // a block of the opened drawing, a library drawing
        "RECENTBLOCKS\nMARK1\n" +
        "OPEN\n" + file("source.dwg") + "\nCOPYCLIP\nALL\n\n" +  // copied from another saved drawing
        "OPEN\n" + file("parts.dwg") + "\nPASTECLIP\n5,5\n" +
        "-WBLOCK\n" + file("gate.dwg") + "\nGate\n" +             // written out
        "RECENTBLOCKS\nMARK2\n" +
        "-RENAME\nBlock\nDoor\nLeaf\n" +                           // renamed in the drawing it lives in
        insert("Gate") + "ERASE\nL\n\n-PURGE\nBlocks\nGate\n" +   // inserted, then erased and purged
        insert(file("lamp.dwg")) + "U\n" +                         // undone: the entry stays
        "QSAVE\nRECENTBLOCKS\nMARK3\n" +
        "NEW\n" + insert(file("fitting.dwg")) + insert("Knob") +   // a block of a drawing never saved
        "RECENTBLOCKS\nMARK4\n" +
        "SAVEAS\n" + file("new.dwg") + "\nRECENTBLOCKS\n";
    auto parts = run(script);
    ASSERT_EQ(parts.size(), 5u) << last;
    EXPECT_EQ(parts[0], (std::vector<std::string>{plain("chair.dwg", ""), plain("parts.dwg", "Door")})) << last;
    EXPECT_EQ(parts[1], (std::vector<std::string>{plain("gate.dwg", ""), plain("source.dwg", "Handle"),
                                                  plain("chair.dwg", ""), plain("parts.dwg", "Door")}))
        << last;
    const std::vector<std::string> saved{plain("lamp.dwg", ""), plain("parts.dwg", "Leaf"), plain("gate.dwg", ""),
                                         plain("source.dwg", "Handle"), plain("chair.dwg", "")};
    EXPECT_EQ(parts[2], saved) << last;
    // The unsaved drawing's own block shows without a path (among entries of one second its place
    // is open); the fitting came whole.
    std::vector<std::string> withOwn{plain("fitting.dwg", "")};
    withOwn.insert(withOwn.end(), saved.begin(), saved.end());
    withOwn.insert(withOwn.begin(), "?BlockName=Knob&IsPinned=False");
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    EXPECT_EQ(sorted(parts[3]), sorted(withOwn)) << last;
    // Saved: the block takes the drawing's new name.
    std::vector<std::string> afterSave = withOwn;
    afterSave[0] = plain("new.dwg", "Knob");
    EXPECT_EQ(parts[4], afterSave) << last;

    // The next run shows the same list.
    auto again = run("RECENTBLOCKS\n");
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0], afterSave) << last;

    // A library file deleted between runs leaves the list and the store.
    ASSERT_TRUE(tsPalRemoveFile(TsString(file("lamp.dwg"))));
    auto gone = run("RECENTBLOCKS\nMARK1\nSETTING\nList\nBlockContent\\Recent\n");
    std::vector<std::string> without = afterSave;
    without.erase(std::find(without.begin(), without.end(), plain("lamp.dwg", "")));
    EXPECT_EQ(gone[0], without) << last;
    EXPECT_EQ(gone[1].size(), without.size()) << last;
    EXPECT_EQ(last.find("lamp.dwg"), std::string::npos) << last;

    // A drawing named by the crash guard loses its entries unread, and the guard is emptied.
    run("SETTING\nSet\nDialogs\\Palisade\nLastCrashedRecentDrawing\n" + file("parts.dwg") + "\n");
    auto crashed = run("RECENTBLOCKS\nMARK1\nSETTING\nGet\nDialogs\\Palisade\nLastCrashedRecentDrawing\n");
    std::vector<std::string> noParts = without;
    noParts.erase(std::find(noParts.begin(), noParts.end(), plain("parts.dwg", "Leaf")));
    EXPECT_EQ(crashed[0], noParts) << last;
    EXPECT_NE(last.find("LastCrashedRecentDrawing = \n"), std::string::npos) << last;
}

TEST_F(RecentBlocksE2E, WhereTheHostKeepsTheListTheTextsCarryTheirState) {
    const std::vector<std::string> os1{"TESSARO_TARGET_OS=1"};
    auto first = run("NEW\n" + insert(file("chair.dwg")) + insert(file("fitting.dwg")) + insert("Knob") + "RECENTBLOCKS\n", os1);
    const std::string flags = "&Annotative=0&Dynamic=0&Explodable=1&SCALE_UNIFORM=0&INSUNITS=0&SerializeState=";
    const std::string chair = "@/chair.dwg?BlockName=&IsPinned=False" + flags + "SERIALIZABLE";
    const std::string fitting = "@/fitting.dwg?BlockName=&IsPinned=False" + flags + "SERIALIZABLE";
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0], (std::vector<std::string>{"?BlockName=Knob&IsPinned=False" + flags + "IN_MEMORY", fitting, chair}))
        << last;
    // The saved ones survive a restart; the block that lived only in that run's drawing does not.
    auto second = run("RECENTBLOCKS\n", os1);
    EXPECT_EQ(second[0], (std::vector<std::string>{fitting, chair})) << last;
}
