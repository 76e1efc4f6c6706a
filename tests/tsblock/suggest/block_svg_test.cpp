/*
 * Checks how SVG files are looked up for a list of drawing and block name pairs, using real
 * folders, links and files on disk. Two settings steer the lookup: the index version names a
 * folder level, and BLOCKINDEXINGLOCAL chooses between an index beside the drawing and one in the
 * local cache. Both live in the shared variable dictionary, so the lookup tests set them before
 * calling. The answer arrives through the task's callback during the call.
 */
#include "host/pal/fs.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"
#include "tsblock/suggest/block_svg.h"
#include "tsblock/suggest/suggest_utils.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

struct SvgTask : IBlockSVGCreationTask {
    std::vector<TsBlockSVGItem>& getSVGBlockItems() override { return items; }
    void onSVGFilesFound(std::vector<TsString>& files) override {
        ++calls;
        // Replaces the earlier list, so found shows the latest call alone while calls counts them
        // all.
        found = files;
    }
    std::vector<TsBlockSVGItem> items;
    std::vector<TsString> found;
    int calls = 0;
};

void setShort(const char16_t* name, int value) {
    TsRxVariablesDictionary::get()->removeVariable(name);
    TsRxVariablesDictionary::get()->addVariable(name, TsVarValue::ofShort(value));
}

// The default index version.
struct DefaultVersion {
    // With both variables absent the version falls back to the 2.2 that the expected paths below
    // are built with; a value left by another test would move the index folder.
    DefaultVersion() {
        TsRxVariablesDictionary::get()->removeVariable(u"BLOCKEXTRACTORVERSION");
        TsRxVariablesDictionary::get()->removeVariable(u"BLOCKSUGGESTIONMLVERSION");
    }
};

}  // namespace

TEST(BlockSvgLookup, ExistingSvgsOfTheIndexInItemOrder) {
    DefaultVersion version;
    setShort(u"BLOCKINDEXINGLOCAL", 0);
    std::string lib = tsTestMakeFolder("lib");
    std::string svg = lib + "/.blocksMetadata/2.2/doors.dwg/SVG";
    tsTestWriteFile(lib + "/doors.dwg", "");
    ASSERT_TRUE(tsPalCreateFolders(TsString(svg)));
    tsTestWriteFile(svg + "/Door.svg", "<svg/>");
    tsTestWriteFile(svg + "/a b.svg", "<svg/>");
    // The lookup asks whether something exists, not what kind it is: this folder and the working
    // link are reported, the dangling link is not.
    ASSERT_TRUE(tsPalCreateFolders(TsString(svg + "/Folder.svg")));
    ASSERT_EQ(symlink((svg + "/Door.svg").c_str(), (svg + "/Linked.svg").c_str()), 0);
    ASSERT_EQ(symlink((svg + "/none.svg").c_str(), (svg + "/Dangling.svg").c_str()), 0);
    // Names that would leave the SVG folder, or are no file name, are missing whatever lies there.
    tsTestWriteFile(lib + "/.blocksMetadata/2.2/doors.dwg/Escape.svg", "<svg/>");
    tsTestWriteFile(lib + "/.blocksMetadata/2.2/doors.dwg/SVG..svg", "<svg/>");

    SvgTask task;
    TsString drawing(lib + "/doors.dwg");
    for (const char16_t* name : {u"Door", u"Missing", u"Door", u"a b", u"Folder", u"Linked", u"Dangling", u"../Escape",
                                 u"..\\Escape", u".", u"..", u""})
        task.items.push_back({drawing, u"ignored", TsString(name, std::char_traits<char16_t>::length(name))});
    // The length of 6 keeps the zero and the x in the name. A lookup that stopped at the zero
    // would read Door and report Door.svg a third time.
    task.items.push_back({drawing, u"", TsString(u"Door\0x", 6)});
    EXPECT_TRUE(createBlockSVG(&task));
    EXPECT_EQ(task.calls, 1);
    // Thirteen items give five files: Door is listed twice because duplicates are kept, and items
    // without a file leave no gap or placeholder.
    std::vector<TsString> expected{TsString(svg + "/Door.svg"), TsString(svg + "/Door.svg"), TsString(svg + "/a b.svg"),
                                   TsString(svg + "/Folder.svg"), TsString(svg + "/Linked.svg")};
    EXPECT_EQ(task.found, expected);
}

TEST(BlockSvgLookup, TheLocalCacheAndTheSettingReadAtEveryCall) {
    DefaultVersion version;
    std::string home = tsTestMakeFolder("home");
    setenv("TESSARO_HOME", home.c_str(), 1);
    TsString drawing(u"/lib/chairs.dwg");
    // In the cache the drawing is known by the hash of its path, so /lib/chairs.dwg itself need
    // not exist.
    std::string hash = TsBlockSuggestUtils::getPathHash(drawing.str());
    std::string cached = home + "/BlockIndexCache/2.2/" + hash + "/SVG";
    ASSERT_TRUE(tsPalCreateFolders(TsString(cached)));
    tsTestWriteFile(cached + "/Chair.svg", "<svg/>");

    SvgTask task;
    task.items.push_back({drawing, u"", u"Chair"});
    setShort(u"BLOCKINDEXINGLOCAL", 1);
    createBlockSVG(&task);
    EXPECT_EQ(task.found, std::vector<TsString>{TsString(cached + "/Chair.svg")});
    setShort(u"BLOCKINDEXINGLOCAL", 0);
    createBlockSVG(&task);
    // The callback comes even when nothing is found, with an empty list, as the call count of 2
    // confirms.
    EXPECT_TRUE(task.found.empty()) << "beside the drawing there is none";
    EXPECT_EQ(task.calls, 2);

    // An empty root: relative paths, resolved against the current folder.
    tsdbHostApplicationServices()->setRootFolderFailure(5);
    setShort(u"BLOCKINDEXINGLOCAL", 1);
    EXPECT_EQ(blockIndexSvgPath(drawing, u"Chair"), TsString::fromUtf8("2.2/" + hash + "/SVG/Chair.svg"));
    // The host services outlive this test, so the failure must be taken back.
    tsdbHostApplicationServices()->setRootFolderFailure(0);
}

TEST(BlockSvgLookup, AnEmptyListAndANullTask) {
    SvgTask task;
    EXPECT_TRUE(createBlockSVG(&task));
    EXPECT_EQ(task.calls, 1);
    EXPECT_TRUE(task.found.empty());
    EXPECT_FALSE(createBlockSVG(nullptr));
    EXPECT_TRUE(abortBlockSVGCreation(&task));
    EXPECT_TRUE(abortBlockSVGCreation(nullptr));
}
