// The host's search stand-in as a user runs it: BLOCKINDEX through tessaro over a copy of the
// sample library registered as a block library, in both index folders, with pictures that
// independent readers take.

#include "host/kel/blocksearch/encodefile.h"
#include "host/pal/fs.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

std::string copyLibrary(const std::string& folder) {
    std::string lib = folder + "/library";
    EXPECT_TRUE(tsPalCreateFolders(TsString(lib)));
    // The library's own drawings; its sub-folders and caches are not this test's.
    const TsString source(tsTestSourceDir() + "/samples/library/");
    for (const TsString& name : tsPalListFolder(source.left(source.length() - 1)))
        if (tsPalIsFile(source + name)) EXPECT_TRUE(tsPalCopyFile(source + name, TsString(lib) + u"/" + name));
    return lib;
}

// The palette's form of a library in the user's settings (a script cannot type it: ';' ends an answer).
void registerLibrary(const std::string& path) {
    TsHostApplicationServices* app = TsHostApplicationServices::current();
    app->ensureCurrentProfile();
    TsString profile;
    ASSERT_TRUE(app->currentProfile(profile));
    TsString json(u"{&quot;IsFolder&quot;:true,&quot;RelativePath&quot;:&quot;" + TsString(path) +
                  u"&quot;,&quot;TechnologyUtilized&quot;:&quot;Local&quot;}");
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER,
                               app->userProductRegistryKey() + u"\\Profiles\\" + profile + u"\\Dialogs\\Palisade\\BlockLibraries",
                               u"Library1", json),
              TsReg::Success);
}

}  // namespace

TEST(BlockSearchEngine, BlockIndexOverTheRegisteredLibraryInBothFolders) {
    std::string folder = tsTestMakeFolder("engine");
    std::string lib = copyLibrary(folder);
    registerLibrary(lib);
    for (int local : {0, 1}) {
        std::string script = std::string("BLOCKINDEXINGLOCAL\n") + std::to_string(local) + "\nBLOCKINDEX\n\nQUIT\n";
        tsTestWriteFile(folder + "/index.scr", script);
        TsTestProcessResult r = tsTestRun(tessaro(), {"--script", folder + "/index.scr"});
        ASSERT_EQ(r.exitCode, 0) << r.output;
        EXPECT_NE(r.output.find("BLOCKINDEX: 5 drawings"), std::string::npos) << r.output;
        for (const char* d : {"chair.dwg", "dining.dwg", "door.dwg", "furniture.dwg", "table.dwg"}) {
            std::string drawing = lib + "/" + d;
            size_t at = r.output.find("BLOCKINDEX: " + drawing + ": ");
            ASSERT_NE(at, std::string::npos) << d << "\n" << r.output;
            size_t in = r.output.find(" in ", at);
            std::string indexFolder = r.output.substr(in + 4, r.output.find('\n', in) - in - 4);
            if (local) EXPECT_NE(indexFolder.find("/BlockIndexCache/"), std::string::npos) << indexFolder;
            else EXPECT_EQ(indexFolder.rfind(lib + "/.blocksMetadata/", 0), 0u) << indexFolder;
            TsBlockEncodeFile file;
            TsString error;
            ASSERT_TRUE(tsBlockReadEncodeFile(TsString(indexFolder + "/encode.cbor"), file, error)) << error.toUtf8();
            EXPECT_EQ(file.dwgPath.has_value(), local == 0) << d;
            // chair, door and table hold their drawing in model space and no named block.
            const bool holdsBlocks = std::string(d) == "dining.dwg" || std::string(d) == "furniture.dwg";
            EXPECT_EQ(file.blocks.empty(), !holdsBlocks) << d;
            for (const TsString& svg : tsPalListFolder(TsString(indexFolder + "/SVG"))) {
                std::string path = indexFolder + "/SVG/" + svg.toUtf8();
                EXPECT_EQ(tsTestRun("/usr/bin/xmllint", {"--noout", path}).exitCode, 0) << path;
                TsTestProcessResult png = tsTestRun("/usr/bin/rsvg-convert", {"-o", folder + "/out.png", path});
                EXPECT_EQ(png.exitCode, 0) << path << png.output;
            }
            if (holdsBlocks) {
                EXPECT_TRUE(tsPalIsFile(TsString(indexFolder + "/SVG/CHAIR.svg"))) << indexFolder;
            }
        }
    }
}
