// The cache folder and the names of its files, on texts and on real folders, and the file functions
// every reader and writer of the cache uses.

#include "host/pal/fs.h"
#include "host/pal/sha1.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/metadata/metadata_test_util.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <type_traits>

namespace {

struct Names {
    std::string root, json, drawing, sized, block;
};

// Asks for each name through the function that makes it. The folder comes back with its trailing
// separator, so a full path has to be exactly folder plus name, which is checked for the drawing
// and block pictures. The default preview parameter is what puts 144_64_64_0 into the names.
Names namesOf(const std::string& r, const std::string& d, const std::string& clientId = "",
              const std::string& block = "Hinge") {
    TsTestMetadataProbe probe{TsString(d), TsString(r), TsBlockPreviewParameter(), TsString(clientId)};
    Names n;
    TsString full, name;
    n.root = probe.root().toUtf8();
    n.json = metadataJsonFileName(TsString(r), TsString(d), TsString(clientId)).toUtf8();
    probe.drawingPreview(full, name);
    n.drawing = name.toUtf8();
    EXPECT_EQ(full.toUtf8(), n.root + n.drawing);
    probe.sizedDrawingPreview(full, name);
    n.sized = name.toUtf8();
    probe.blockPreview(TsString(block), full, name);
    n.block = name.toUtf8();
    EXPECT_EQ(full.toUtf8(), n.root + n.block);
    return n;
}

}  // namespace

TEST(MetadataNames, TheExamplesAsTexts) {
    // Windows-style texts name no folder here: the names follow from the texts alone.
    Names n = namesOf("C:\\Lib", "C:\\Lib\\Doors\\Int\\D1.dwg");
    // The root is a prefix of the drawing's path, so .blocksMetadata is added to it. What remains,
    // Doors\Int\D1.dwg, becomes Doors.Int.D1.dwg, with dots for the separators.
    EXPECT_EQ(n.root, "C:\\Lib/.blocksMetadata/");
    EXPECT_EQ(n.json, "Doors.Int.D1.dwg.json");
    EXPECT_EQ(n.drawing, "Doors.Int.D1.dwg.png");
    EXPECT_EQ(n.sized, "Doors.Int.D1.dwg.144_64_64_0.png");
    EXPECT_EQ(n.block, "Doors.Int.D1.dwg.Hinge.144_64_64_0.png");
    // A client id goes directly before the extension, after the size part where there is one, so
    // files for different clients do not share a name.
    n = namesOf("C:\\Lib", "C:\\Lib\\Doors\\Int\\D1.dwg", "X");
    EXPECT_EQ(n.json, "Doors.Int.D1.dwg.X.json");
    EXPECT_EQ(n.drawing, "Doors.Int.D1.dwg.X.png");
    EXPECT_EQ(n.sized, "Doors.Int.D1.dwg.144_64_64_0.X.png");
    EXPECT_EQ(n.block, "Doors.Int.D1.dwg.Hinge.144_64_64_0.X.png");
    // A drawing outside the root: the files go straight into it, with no folder part.
    n = namesOf("C:\\Out", "C:\\Lib\\Doors\\D1.dwg");
    // A root that is no prefix of the drawing's path is taken as the cache folder itself, and no
    // .blocksMetadata is added.
    EXPECT_EQ(n.root, "C:\\Out/");
    EXPECT_EQ(n.block, "D1.dwg.Hinge.144_64_64_0.png");
    // The last argument is appended as it stands, so the caller supplies the dot.
    EXPECT_EQ(makeBlockPreviewFileName(u"C:\\Lib", u"C:\\Lib\\Doors\\D1.dwg", TsString(), u".metadata"),
              TsString(u"Doors.D1.dwg.metadata"));
    // An empty root: every path begins with it.
    EXPECT_EQ(namesOf("", "D1.dwg").root, "/.blocksMetadata/");
    // Without a drawing there is no base name, and only the extension is left.
    EXPECT_EQ(namesOf("C:\\Lib", "").drawing, ".png");
}

TEST(MetadataNames, OnRealFolders) {
    const std::string lib = tsTestMakeFolder("Lib");
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/Doors/Int")));
    const std::string d = lib + "/Doors/Int/D1.dwg";
    // The target is relative, so it resolves inside the library to the real Doors folder.
    ASSERT_EQ(symlink("Doors", (lib + "/Linked").c_str()), 0);
    const std::string out = tsTestMakeFolder("out");
    // Two separate tests decide the result. A plain text prefix decides whether .blocksMetadata is
    // added to the root; a walk over whole folders decides whether the name gets a folder part.
    // With root Lib/Do and drawing Lib/Doors/Int/D1.dwg the text matches, so the folder is
    // Do/.blocksMetadata, but no parent folder is Do, so the name is just D1.dwg. Links are not
    // resolved: through Linked the same drawing gets names that begin with "Linked.". The root
    // need not exist.
    struct Case {
        const char* what;
        std::string root, drawing, clientId;
        std::string metadataRoot, json, block;
    } cases[] = {
        {"the example", lib, d, "", lib + "/.blocksMetadata/", "Doors.Int.D1.dwg.json",
         "Doors.Int.D1.dwg.Hinge.144_64_64_0.png"},
        {"with a client id", lib, d, "4f1c", lib + "/.blocksMetadata/", "Doors.Int.D1.dwg.4f1c.json",
         "Doors.Int.D1.dwg.Hinge.144_64_64_0.4f1c.png"},
        {"R with a trailing separator", lib + "/", d, "", lib + "//.blocksMetadata/", "Doors.Int.D1.dwg.json",
         "Doors.Int.D1.dwg.Hinge.144_64_64_0.png"},
        {"a drawing reached through a link to a sub-folder", lib, lib + "/Linked/Int/D1.dwg", "",
         lib + "/.blocksMetadata/", "Linked.Int.D1.dwg.json", "Linked.Int.D1.dwg.Hinge.144_64_64_0.png"},
        {"a drawing in R itself", lib, lib + "/D1.dwg", "", lib + "/.blocksMetadata/", "D1.dwg.json",
         "D1.dwg.Hinge.144_64_64_0.png"},
        {"R not among the drawing's folders", lib + "/Do", d, "", lib + "/Do/.blocksMetadata/", "D1.dwg.json",
         "D1.dwg.Hinge.144_64_64_0.png"},
        {"R missing, the drawing below it", lib + "/Gone", lib + "/Gone/A/D1.dwg", "", lib + "/Gone/.blocksMetadata/",
         "A.D1.dwg.json", "A.D1.dwg.Hinge.144_64_64_0.png"},
        {"R in another case (case is told apart here)", lib + "/DOORS", d, "", lib + "/DOORS/", "D1.dwg.json",
         "D1.dwg.Hinge.144_64_64_0.png"},
        {"the library's metadata folder as R", lib + "/.blocksMetadata", d, "", lib + "/.blocksMetadata/",
         "Doors.Int.D1.dwg.json", "Doors.Int.D1.dwg.Hinge.144_64_64_0.png"},
        {"an output folder as R", out, d, "", out + "/", "D1.dwg.json", "D1.dwg.Hinge.144_64_64_0.png"},
    };
    for (const Case& c : cases) {
        Names n = namesOf(c.root, c.drawing, c.clientId);
        EXPECT_EQ(n.root, c.metadataRoot) << c.what;
        EXPECT_EQ(n.json, c.json) << c.what;
        EXPECT_EQ(n.block, c.block) << c.what;
    }
}

TEST(MetadataNames, SameNamedDrawingsInSubFoldersKeepApart) {
    const std::string lib = tsTestMakeFolder("Lib");
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/A")));
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/B")));
    const std::string metadata = lib + "/.blocksMetadata";
    // The library and its metadata folder are both accepted as root. For the latter the folder
    // part is still counted from the library, so a writer given one and a reader given the other
    // meet at the same files.
    for (const std::string& root : {lib, metadata}) {
        const Names a = namesOf(root, lib + "/A/door.dwg"), b = namesOf(root, lib + "/B/door.dwg");
        EXPECT_EQ(a.json, "A.door.dwg.json");
        EXPECT_EQ(b.json, "B.door.dwg.json");
        EXPECT_NE(a.drawing, b.drawing);
        EXPECT_NE(a.sized, b.sized);
        EXPECT_NE(a.block, b.block);
        // Both routes lead to one folder.
        EXPECT_EQ(a.root, metadata + "/");
    }
    // A drawing directly in the library keeps its name, which one folder down meets too.
    EXPECT_EQ(namesOf(lib, lib + "/A.door.dwg").json, namesOf(lib, lib + "/A/door.dwg").json);
}

TEST(MetadataNames, BlockNamesStayInsideTheCacheFolder) {
    // Only separators need encoding to keep a name in one piece. Dots may stay, because the
    // drawing's name comes first: the block ".." gives "d.dwg" followed by four dots and the size,
    // which is a file name and not a step upwards.
    struct Case {
        const char16_t* block;
        const char16_t* name;
    } cases[] = {
        {u"../x", u"d.dwg...%0047%x.144_64_64_0.png"},
        {u"a\\b", u"d.dwg.a%0092%b.144_64_64_0.png"},
        {u"/abs", u"d.dwg.%0047%abs.144_64_64_0.png"},
        {u"Tür mit Griff", u"d.dwg.Tür mit Griff.144_64_64_0.png"},  // verbatim, blanks and all
        {u"..", u"d.dwg....144_64_64_0.png"},
    };
    const std::string lib = tsTestMakeFolder("Lib");
    for (const Case& c : cases) {
        TsTestMetadataProbe probe{TsString(lib + "/d.dwg"), TsString(lib), TsBlockPreviewParameter(), TsString()};
        TsString full, name;
        probe.blockPreview(c.block, full, name);
        EXPECT_EQ(name, TsString(c.name)) << TsString(c.block).toUtf8();
        // A separator left in the name would make the parent some other folder.
        EXPECT_EQ(tsPalParentFolder(full), TsString(lib + "/.blocksMetadata"));
        // Names made by the writer also have to pass the test for plain names, or its own pictures
        // would be refused.
        EXPECT_TRUE(isPlainMetadataFileName(name));
    }
}

TEST(MetadataNames, ThePrefixTestAndWhatLiesBelowAFolder) {
    const std::string lib = tsTestMakeFolder("Lib");
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/A")));
    // The prefix test compares characters and knows nothing of folders. The walk tested further
    // down compares whole folders and so is the stricter one.
    EXPECT_TRUE(startsWithNoCase(TsString(lib + "/A/d.dwg"), TsString(lib)));
    EXPECT_TRUE(startsWithNoCase(TsString(lib + "rary/d.dwg"), TsString(lib)));  // no separator needed
    EXPECT_FALSE(startsWithNoCase(TsString(lib + "/A/d.dwg"), TsString(lib + "/a")));  // case counts here
    // The prefix is longer than the text, which has to give false without reading past the end.
    EXPECT_FALSE(startsWithNoCase(u"C:\\Lib", u"C:\\Lib\\x"));
    // Every text starts with an empty one, which agrees with an empty root getting .blocksMetadata
    // added.
    EXPECT_TRUE(startsWithNoCase(u"anything", TsString()));
    EXPECT_TRUE(isPathBelowFolder(TsString(lib + "/A/d.dwg"), TsString(lib)));
    // A separator at the end of the folder makes no difference to the walk, though it does stay in
    // the paths built from such a root.
    EXPECT_TRUE(isPathBelowFolder(TsString(lib + "/A/d.dwg"), TsString(lib + "/A/")));
    EXPECT_FALSE(isPathBelowFolder(TsString(lib + "/A/d.dwg"), TsString(lib + "/B")));
    EXPECT_FALSE(isPathBelowFolder(TsString(lib + "/d.dwg"), TsString(lib + "/A")));
    // The top folder is the last one the walk reaches, so it has to be compared before the walk
    // stops.
    EXPECT_TRUE(isPathBelowFolder(u"/x/d.dwg", u"/"));
    EXPECT_FALSE(isPathBelowFolder(u"d.dwg", u"/elsewhere"));  // the walk ends at the top
}

TEST(MetadataFiles, RegularFilesAreReadWholeAndNothingElseIsWaitedFor) {
    // Settled at build time, and the call inside decltype is never run. A narrower return type
    // could not hold the size of a very large file.
    static_assert(std::is_same_v<decltype(readFileBytes(TsString(), std::declval<std::string&>())), std::int64_t>);
    const std::string folder = tsTestMakeFolder("files");
    tsTestWriteFile(folder + "/ten", "0123456789");
    std::string bytes;
    EXPECT_EQ(readFileBytes(TsString(folder + "/ten"), bytes), 10);
    EXPECT_EQ(bytes, "0123456789");
    ASSERT_EQ(mkfifo((folder + "/pipe").c_str(), 0600), 0);
    // The name refers to itself, so following it fails, while the link as an entry in the folder
    // is there.
    ASSERT_EQ(symlink("loop", (folder + "/loop").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (folder + "/dangling").c_str()), 0);
    struct Case {
        const char* what;
        std::string path;
        // Existence is asked of the entry itself, not of what it leads to, so a dangling link and
        // a looping one both count as existing. A path that has to pass through the loop or
        // through a regular file does not.
        bool exists;
    } cases[] = {
        {"a FIFO", folder + "/pipe", true},
        {"a folder", folder, true},
        {"a link to itself", folder + "/loop", true},
        {"a dangling link", folder + "/dangling", true},
        {"below a link to itself", folder + "/loop/x", false},
        {"below a file", folder + "/ten/x", false},
        {"a name too long", folder + "/" + std::string(5000, 'n'), false},
        {"nothing", folder + "/none", false},
        {"no path", "", false},
    };
    for (const Case& c : cases) {
        // Filled beforehand so that a failed read has to clear it; a caller would otherwise go on
        // with the bytes of an earlier file.
        bytes = "left over";
        // Failure gives 0 and not a negative number, the same answer as for an empty file. Whoever
        // needs to know the difference has to ask pathExists as well.
        EXPECT_EQ(readFileBytes(TsString(c.path), bytes), 0) << c.what;
        EXPECT_TRUE(bytes.empty()) << c.what;
        EXPECT_EQ(pathExists(TsString(c.path)), c.exists) << c.what;
        // Follows from the empty read: whatever cannot be read has the checksum of no bytes, so
        // this value does not prove that a file is there.
        EXPECT_EQ(fileChecksum(TsString(c.path)), Morvane::Tessaro::PAL::sha1FromStringView("")) << c.what;
    }
    EXPECT_EQ(fileChecksum(TsString(folder + "/ten")), Morvane::Tessaro::PAL::sha1FromStringView("0123456789"));
}

TEST(MetadataFiles, JsonFilesAreReadWholeAndWrittenWholeOrNotAtAll) {
    const std::string folder = tsTestMakeFolder("json");
    const std::string path = folder + "/d.dwg.json";
    Json::Value value(Json::objectValue);
    value["Header"]["Checksum"] = "c1";
    ASSERT_TRUE(saveJsonToFile(value, TsString(path)));
    // The text is compact and has no line break at the end.
    EXPECT_EQ(tsTestReadFile(path), R"({"Header":{"Checksum":"c1"}})");
    Json::Value read;
    ASSERT_TRUE(loadJsonFromFile(TsString(path), read));
    EXPECT_EQ(read, value);

    // A failing write answers false and leaves the old file whole, with nothing beside it.
    value["Header"]["Checksum"] = "c2";
    // The value was changed first because an unchanged text is not written at all, and the fault
    // would then never be met.
    tsPalInjectWriteFault(TsPalWriteStage::Write, ENOSPC);
    EXPECT_FALSE(saveJsonToFile(value, TsString(path)));
    tsPalClearWriteFaults();
    EXPECT_EQ(tsTestReadFile(path), R"({"Header":{"Checksum":"c1"}})");
    // A single entry means that no partly written file was left in the folder.
    EXPECT_EQ(tsPalListFolder(TsString(folder)).size(), 1u);
    // The same text again writes nothing: the file stays the one it was.
    value["Header"]["Checksum"] = "c1";
    struct stat before, after;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    // Here the fault serves as a tripwire: any attempt to write would fail, so true means that
    // none was made.
    tsPalInjectWriteFault(TsPalWriteStage::Write, ENOSPC);
    EXPECT_TRUE(saveJsonToFile(value, TsString(path)));
    tsPalClearWriteFaults();
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    // The same inode shows that the file was not replaced by a new one with equal content.
    EXPECT_EQ(before.st_ino, after.st_ino);
    value["Header"]["Checksum"] = "c2";
    // A missing folder is not created for the caller; the save just fails.
    EXPECT_FALSE(saveJsonToFile(value, TsString(folder + "/none/d.json")));
    // A link at the path is replaced, not followed to what it names.
    tsTestWriteFile(folder + "/elsewhere", "kept");
    ASSERT_EQ(symlink("elsewhere", (folder + "/linked.json").c_str()), 0);
    ASSERT_TRUE(saveJsonToFile(value, TsString(folder + "/linked.json")));
    EXPECT_EQ(tsTestReadFile(folder + "/elsewhere"), "kept");
    EXPECT_FALSE(tsPalIsSymlink(TsString(folder + "/linked.json")));

    std::string nestedObjects;
    // Gives 2000 openings around a 1 and as many closings, so the text is well formed and only its
    // depth can make the reader refuse it. JsonCpp reports too much depth by throwing, which both
    // readers have to turn into false.
    for (int i = 0; i < 2000; ++i) nestedObjects += "{\"a\":";
    nestedObjects += "1" + std::string(2000, '}');
    // True means only that the text could be parsed: a lone 7 is accepted, so a caller that needs
    // an object has to check for one. Comments in the text are accepted too.
    struct Case {
        const char* what;
        std::string text;
        bool parsed;
    } cases[] = {
        {"comments", "/* cache */ {\"a\": 1} // end", true},
        {"a number at the root", "7", true},
        {"cut", "{\"a\": [1, 2", false},
        {"empty", "", false},
        {"nesting past the reader's limit", std::string(5000, '[') + std::string(5000, ']'), false},
        {"nested objects past the limit", nestedObjects, false},
    };
    for (const Case& c : cases) {
        // Overwrites the file of the earlier steps, so each text is read from disk by one reader
        // and from memory by the other.
        tsTestWriteFile(path, c.text);
        Json::Value v;
        EXPECT_EQ(loadJsonFromFile(TsString(path), v), c.parsed) << c.what;
        // The module's string reader gives the same answer and does not throw either.
        Json::Value s;
        EXPECT_EQ(parseJsonString(c.text, s), c.parsed) << c.what;
    }
    // A folder reads as no bytes, and an empty text does not parse, so the answer is false as in
    // the "empty" case.
    EXPECT_FALSE(loadJsonFromFile(TsString(folder), read));
}
