// Filling the metadata cache: the library walk over drawings the host wrote (sub-folders, other
// files, folders that cannot be read, links, a cloud folder), the single-drawing extraction, and the
// command "ExtractFileMetaData" with its answers.

#include "host/ap/docman.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/gs/gs.h"
#include "host/pal/filesource.h"
#include "host/pal/fs.h"
#include "host/pal/platform.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/metadata/metadata_test_util.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/metadata/block_metadata.h"
#include "tsblock/metadata/library_extraction.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/metadata/metadata_utils.h"
#include "tsblock/metadata/metadata_validator.h"
#include "tsblock/module/palisade_repository.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace PAL = Morvane::Tessaro::PAL;
using namespace MetadataWrapper;

namespace {

// Each test gets a library folder of its own, while the preview switch, the target system, the
// file sources and the queue of typed answers are shared by the whole process. SetUp brings the
// switch and the queue to a known state, and TearDown puts back what a test may have changed.
class LibraryExtraction : public ::testing::Test {
protected:
    void SetUp() override {
        tsTestStartHost();
        createPalisadeRegistryStores();
        lib = tsTestMakeFolder("Lib");
        // Saved first, because the next line changes it. With the switch off, previews come from
        // snapshots, and the tests can count those.
        glint = TsContentUtils::useGlintPreviewFlag();
        TsContentUtils::setUseGlintToGeneratePrview(false);
        TsEdInput::instance().clear();
    }
    void TearDown() override {
        TsContentUtils::useGlintPreviewFlag() = glint;
        PAL::Platform::resetTargetOS();
        // Removes the cloud folder that one test registers, so that later libraries are ordinary
        // folders again.
        tsPalClearFileSources();
        TsEdInput::instance().clear();
    }
    // Makes the folders on the way, so a test can name a drawing in a sub-folder directly. The
    // result is the full path.
    TsString drawing(const std::string& relative, const std::vector<std::string>& blocks = {"Door"}) {
        tsPalCreateFolders(tsPalParentFolder(TsString(lib + "/" + relative)));
        return tsTestWriteLibraryDrawing(lib + "/" + relative, blocks);
    }
    // The names in the library's cache folder.
    std::set<std::string> cache(const std::string& folder = std::string()) const {
        std::set<std::string> out;
        // With no folder given the library itself is meant. The set makes the result independent
        // of the order in which the system lists files.
        for (const TsString& n : tsPalListFolder(TsString((folder.empty() ? lib : folder) + "/.blocksMetadata")))
            out.insert(n.toUtf8());
        return out;
    }
    static Metadata readJson(const std::string& path) {
        Json::Value v;
        // A file that cannot be loaded fails the test here but does not end it; the caller then
        // gets what an empty value yields.
        EXPECT_TRUE(loadJsonFromFile(TsString(path), v)) << path;
        return readBlockMetadataJson(v);
    }
    // The command with its three answers, as the metadata work item gives them.
    std::string command(const std::vector<TsString>& answers) {
        TsEdInput::instance().clear();
        for (const TsString& a : answers) TsEdInput::instance().pushAnswer(a);
        TsOutputCapture out;
        extractFileMetaDataCommand();
        // All answers must have been used. An answer left over means that the command stopped
        // before the prompt it was meant for.
        EXPECT_EQ(TsEdInput::instance().pending(), 0u);
        return out.utf8();
    }
    // Running totals, so a test reads them before and after a step and looks at the difference.
    std::uint64_t vectors() const { return tsgsCounters().vectorPreviews; }
    std::uint64_t snapshots() const { return tsgsCounters().snapshots; }

    TsTestGdiplus gdiplus;
    std::string lib;
    int glint = 0;
};

// A folder below parent whose full path is longer than the system takes: it exists, but nothing
// below it can be opened by its path.
void makeTooDeepFolder(const std::string& parent) {
    // Each level is made and opened relative to the handle of the one above, so no call is given
    // the long path. 25 names of 200 characters and their separators come to 5,025 characters,
    // more than the 4,096 that Linux takes for a path.
    int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const std::string name(200, 'd');
    for (int depth = 0; depth < 25; ++depth) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0777), 0);
        // The new folder is opened before its parent's handle is closed, since the name means
        // something only relative to that handle.
        int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
    }
    int file = openat(fd, "deep.dwg", O_CREAT | O_WRONLY, 0644);
    close(file);
    close(fd);
}

// A folder path of exactly that many characters below the folder, in names of at most 100.
TsString pathOfLength(const std::string& folder, size_t length) {
    std::string path = folder;
    while (path.size() < length) {
        // One character goes to the separator. From a folder of 30 characters to 1,023, nine names
        // of 100 lead to 939; then 84 are missing and the last name gets 83. Names of at most 100
        // stay below the system's limit for a single name.
        const size_t room = length - path.size() - 1;
        path += "/" + std::string(std::min<size_t>(room ? room : 1, 100), 'p');
    }
    return TsString(path);
}

}  // namespace

// The library mixes drawings with things the walk has to pass over: other file types, a locked
// folder, one too deep to open, and links and a pipe with a drawing's name. None of them may end
// the walk or be listed.
TEST_F(LibraryExtraction, TheWalkListsDrawingsBelowEveryFolderItCanReadAndGoesOn) {
    drawing("a.dwg");
    // The extension in capitals counts as a drawing too, while the template and the backup copy
    // below do not.
    drawing("Doors/B.DWG");
    drawing("Doors/Int/c.dxf");
    drawing("Doors/t.dwt");
    tsTestWriteFile(lib + "/notes.txt", "x");
    tsTestWriteFile(lib + "/Doors/a.dwg.bak", "x");
    drawing("Locked/hidden.dwg");
    ASSERT_EQ(chmod((lib + "/Locked").c_str(), 0), 0);
    makeTooDeepFolder(lib);
    // Leads from Doors back to the library. A walk that followed it would find a.dwg again and
    // again, each time by a longer path.
    ASSERT_EQ(symlink("..", (lib + "/Doors/loop").c_str()), 0);
    // A link to itself cannot be resolved, so it is neither a file nor a folder.
    ASSERT_EQ(symlink("self", (lib + "/self").c_str()), 0);
    // A link to a file is listed, under its own path, even though its target is listed as well.
    ASSERT_EQ(symlink((lib + "/a.dwg").c_str(), (lib + "/Doors/link.dwg").c_str()), 0);
    ASSERT_EQ(symlink("missing.dwg", (lib + "/dangling.dwg").c_str()), 0);
    // A pipe with a drawing's name. Opening one for reading normally waits for a writer, so the
    // walk must judge by the kind of file and not by the extension alone.
    ASSERT_EQ(mkfifo((lib + "/fifo.dwg").c_str(), 0644), 0);
    drawing("Tail/z.dwg");

    std::vector<TsString> files;
    listFolderDrawings(TsString(lib), files);
    // The rights come back before the checks, so that the folder can be removed afterwards even
    // when one of them fails.
    chmod((lib + "/Locked").c_str(), 0755);
    std::set<std::string> names;
    for (const TsString& f : files) names.insert(f.toUtf8().substr(lib.size() + 1));
    std::set<std::string> expected = {"a.dwg", "Doors/B.DWG", "Doors/Int/c.dxf", "Doors/link.dwg", "Tail/z.dwg"};
    // Read protection does not stop a privileged user.
    if (geteuid() == 0) expected.insert("Locked/hidden.dwg");
    EXPECT_EQ(names, expected);
    // The set swallows duplicates, so the number of paths is compared as well.
    EXPECT_EQ(files.size(), expected.size()) << "nothing twice, the loop not followed";
    // Depth first, in the folder's own order: a sub-folder's files follow it at once.
    auto at = [&](const char* n) { return std::find(files.begin(), files.end(), TsString(lib + "/" + n)) - files.begin(); };
    // The order within a folder is up to the system, so only the neighbourhood is checked: c.dxf
    // is the one file of Int and must stand right beside one of the two files of Doors, on either
    // side.
    EXPECT_EQ(at("Doors/Int/c.dxf") - at("Doors/B.DWG") == 1 || at("Doors/B.DWG") - at("Doors/Int/c.dxf") == 1 ||
                  at("Doors/link.dwg") - at("Doors/Int/c.dxf") == 1 || at("Doors/Int/c.dxf") - at("Doors/link.dwg") == 1,
              true);

    // No folder, a missing folder and a file in place of a folder. All three add to the same list,
    // so one check at the end covers them.
    files.clear();
    listFolderFiles(TsString(), files);
    listFolderFiles(TsString(lib + "/none"), files);
    listFolderFiles(TsString(lib + "/a.dwg"), files);
    EXPECT_TRUE(files.empty());
}

TEST_F(LibraryExtraction, TheWalkExtractsStaleDrawingsOnceAndKeepsSameNamedDrawingsApart) {
    const TsString a = drawing("a.dwg", {"Door", "Hinge"});
    const TsString one = drawing("One/same.dwg", {"Chair"});
    const TsString two = drawing("Two/same.dwg", {"Table"});
    drawing("t.dwt");
    std::uint64_t s0 = snapshots();
    // The numbers are width, height and DPI. The image names put the DPI first, 144_64_64, and end
    // in 0 for true as the last argument and in 1 for false.
    TsBlockMetadataUtils::ExtractBlocksMetadata(TsString(lib), 64, 64, 144, true);
    EXPECT_GT(snapshots(), s0);
    const std::set<std::string> names = cache();
    // The folder below the library becomes part of the name with a dot, One/same.dwg giving
    // One.same.dwg. Without it the two drawings called same.dwg would overwrite each other's
    // cache.
    for (const char* n : {"a.dwg.json", "One.same.dwg.json", "Two.same.dwg.json", "a.dwg.Door.144_64_64_0.png",
                          "One.same.dwg.Chair.144_64_64_0.png", "Two.same.dwg.Table.144_64_64_0.png"})
        EXPECT_TRUE(names.count(n)) << n;
    for (const std::string& n : names) EXPECT_EQ(n.find("t.dwt"), std::string::npos) << n;
    EXPECT_EQ(readJson(lib + "/.blocksMetadata/One.same.dwg.json").Blocks.count(u"Chair"), 1u);
    EXPECT_EQ(readJson(lib + "/.blocksMetadata/Two.same.dwg.json").Blocks.count(u"Table"), 1u);
    // The validator of the palette finds what the walk wrote.
    for (const TsString& d : {a, one, two})
        EXPECT_TRUE(TsBlockMetadataValidator(d, TsString(lib + "/.blocksMetadata"), TsString(), false)
                        .isValid(TsBlockPreviewParameter(), TsBlockMetadataValidator::kAll))
            << d;

    // Unchanged: nothing is rendered or written again. One drawing changed: only it.
    const TsPalFileVersion json = tsPalFileVersion(TsString(lib + "/.blocksMetadata/a.dwg.json"));
    // Read again after the first walk, so that the difference shows what the second one renders.
    // The file version taken above shows in the same way whether the JSON was written anew.
    s0 = snapshots();
    TsBlockMetadataUtils::ExtractBlocksMetadata(TsString(lib), 64, 64, 144, true);
    EXPECT_EQ(snapshots(), s0);
    EXPECT_EQ(tsPalFileVersion(TsString(lib + "/.blocksMetadata/a.dwg.json")), json);
    // Written again with one more block, which makes this drawing's cache stale and leaves the
    // other two fresh.
    tsTestWriteLibraryDrawing(lib + "/Two/same.dwg", {"Table", "Bench"}, 2);
    s0 = snapshots();
    TsBlockMetadataUtils::ExtractBlocksMetadata(TsString(lib), 64, 64, 144, true);
    EXPECT_EQ(tsPalFileVersion(TsString(lib + "/.blocksMetadata/a.dwg.json")), json);
    EXPECT_EQ(readJson(lib + "/.blocksMetadata/Two.same.dwg.json").Blocks.count(u"Bench"), 1u);
    // At least one snapshot for each of the two blocks the drawing now has.
    EXPECT_GE(snapshots() - s0, 2u);
}

TEST_F(LibraryExtraction, TheWalkMakesOnlyTheCacheFolderOfAFolderThatExists) {
    // Neither the missing folder nor its parent may appear: a typing error must not leave folders
    // behind.
    TsBlockMetadataUtils::ExtractBlocksMetadata(TsString(lib + "/Mistyped/Sub"), 64, 64, 144, true);
    EXPECT_FALSE(pathExists(TsString(lib + "/Mistyped")));
    tsTestWriteFile(lib + "/file.dwg", "x");
    TsBlockMetadataUtils::ExtractBlocksMetadata(TsString(lib + "/file.dwg"), 64, 64, 144, true);
    EXPECT_FALSE(pathExists(TsString(lib + "/file.dwg/.blocksMetadata")));
    // A cache folder that is a file: nothing is written beside it.
    drawing("Lib2/a.dwg");
    // The name of the cache folder is taken by a file, so no cache can be made; the file has to
    // keep its content.
    tsTestWriteFile(lib + "/Lib2/.blocksMetadata", "not a folder");
    TsBlockMetadataUtils::ExtractBlocksMetadata(TsString(lib + "/Lib2"), 64, 64, 144, true);
    EXPECT_EQ(tsTestReadFile(lib + "/Lib2/.blocksMetadata"), "not a folder");
    // A drawing that cannot be read is left without cache; the others get theirs.
    tsTestWriteFile(lib + "/broken.dwg", "AC1032 binary");
    drawing("good.dwg");
    TsBlockMetadataUtils::ExtractBlocksMetadata(TsString(lib), 64, 64, 144, true);
    EXPECT_TRUE(cache().count("good.dwg.json"));
    EXPECT_FALSE(cache().count("broken.dwg.json"));
}

TEST_F(LibraryExtraction, ACloudFolderNamesItsFilesWithTheClientIdWithTheSwitchOff) {
    // With the switch off, the id in the names below can come only from the folder being a cloud
    // folder.
    ASSERT_FALSE(TsBlockMetadataUtils::IsMetadataClientIdEnabled());
    const std::string cloud = lib + "/Dropbox/Blocks";
    // The registered root is the folder above the library, so the walk has to recognise a library
    // further down in it.
    tsPalRegisterFileSource(TsString(lib + "/Dropbox"), u"Dropbox", u"Personal", u"dbx");
    tsPalCreateFolders(TsString(cloud));
    const TsString d = tsTestWriteLibraryDrawing(cloud + "/door.dwg", {"Door"});
    const TsString id = TsContentUtils::GetClientId();
    ASSERT_FALSE(id.isEmpty());
    // The extractor is used directly here, so that it can be asked for its id and its file names
    // after the run.
    TsBlockLibraryMetadataExtractor walk{TsString(cloud), TsBlockPreviewParameter()};
    walk.run();
    EXPECT_EQ(walk.clientId(), id);
    // The id goes before the last extension, for the JSON and for the images alike.
    EXPECT_EQ(walk.metadataJsonFilePath(d), TsString(cloud + "/.blocksMetadata/door.dwg." + id.toUtf8() + ".json"));
    const std::set<std::string> names = cache(cloud);
    EXPECT_TRUE(names.count("door.dwg." + id.toUtf8() + ".json"));
    EXPECT_TRUE(names.count("door.dwg.Door.144_64_64_0." + id.toUtf8() + ".png"));
    EXPECT_FALSE(names.count("door.dwg.json"));
    // The walk looks for its files under the names with the id, so it finds what it has just
    // written and does not extract again.
    EXPECT_FALSE(walk.needsExtraction(d));
}

TEST_F(LibraryExtraction, OneDrawingIntoAnOutputFolder) {
    const TsString d = drawing("a.dwg", {"Door"});
    const std::string out = tsTestMakeFolder("Out");
    // The slash at the end of the folder must not disturb the names. False as the last argument is
    // the 1 at the end of the image's name.
    TsBlockMetadataUtils::ExtractBlocksMetadata(d, TsString(out + "/"), 32, 16, 96, false);
    EXPECT_TRUE(pathExists(TsString(out + "/a.dwg.json")));
    EXPECT_TRUE(pathExists(TsString(out + "/a.dwg.Door.96_32_16_1.png")));
    TsBlockMetadataUtils::ExtractBlocksMetadata(d, TsString(out), TsBlockPreviewParameter(20, 20, 72, true), true);
    const Metadata snapshot = readJson(out + "/a.dwg.json");
    // The header lists the sizes made, under a key in the same order as in the image names: DPI,
    // width, height, then 0 or 1.
    EXPECT_EQ(snapshot.Header.Previews.count(u"72_20_20_0"), 1u);
}

TEST_F(LibraryExtraction, TheCommandTakesAQuotedPathWithBlanksAndItsParameters) {
    const TsString d = drawing("With Blanks/a b.dwg", {"Door"});
    const std::string out = tsTestMakeFolder("Out");
    // Blanks around an answer and one outer pair of quotes are taken off, while the blanks inside
    // the path stay. The parameters have quotes of their own, so only the outermost pair may go or
    // the JSON would no longer parse.
    std::string printed = command({TsString("  \"" + d.toUtf8() + "\"  "),
                                   u"\"{\"Width\":32,\"Height\":24,\"DPI\":96,\"Theme\":1}\"",
                                   TsString(" \"" + out + "\" ")});
    EXPECT_EQ(printed.find("Parse error"), std::string::npos) << printed;
    const Metadata m = readJson(out + "/a b.dwg.json");
    ASSERT_EQ(m.Blocks.count(u"Door"), 1u);
    EXPECT_EQ(m.Blocks.at(u"Door").Previews.count(u"96_32_24_1"), 1u);
    // The image is opened and measured, since its name would read the same if the picture had
    // another size.
    TsTestPilImage image = tsTestReadImageWithPil(out + "/a b.dwg.Door.96_32_24_1.png");
    ASSERT_TRUE(image.opened) << image.error;
    EXPECT_EQ(image.width, 32);
    EXPECT_EQ(image.height, 24);
}

TEST_F(LibraryExtraction, TheCommandsParametersCountWhatIsNoWholeNumberAsMissing) {
    const TsString d = drawing("a.dwg", {"Door"});
    // A text "64" and the number 1e12 count as missing, which leaves the width at 0, and then no
    // preview is made. 48.0 is a whole number and gives 144_48_48_0. What does not parse at all is
    // reported, and the defaults of 64 x 64 at 144 DPI are used.
    struct Case {
        const char16_t* parameters;
        const char16_t* key;  // the block's only preview; null: none
        bool parseError;
    } cases[] = {
        {u"{\"Theme\":1}", nullptr, false},  // width and height 0: no sized previews
        {u"{\"Width\":\"64\",\"Height\":64,\"DPI\":144}", nullptr, false},
        {u"{\"Width\":1e12,\"Height\":64,\"DPI\":144}", nullptr, false},
        {u"{\"Width\":48.0,\"Height\":48,\"DPI\":144,\"Theme\":0}", u"144_48_48_0", false},
        {u"not json", u"144_64_64_0", true},
        {u"", u"144_64_64_0", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TsString(c.parameters).toUtf8());
        tsTestSaveFuzzSeed("extraction_parameters", TsString(c.parameters).toUtf8());
        // The case's index in the table names its folder. With one folder for all, the cache of
        // one case could pass for the result of the next.
        const std::string out = tsTestMakeFolder("Out" + std::to_string(&c - cases));
        std::string printed = command({d, c.parameters, TsString(out)});
        // The search is turned into a yes or no and compared with what the case expects, so a
        // message that should not be there fails too. It quotes the parameters as they were typed.
        EXPECT_EQ(printed.find("\nParse error: '" + TsString(c.parameters).toUtf8() + "'") != std::string::npos,
                  c.parseError)
            << printed;
        // The JSON is written in all six cases, even when there is no preview to go with it.
        const Metadata m = readJson(out + "/a.dwg.json");
        ASSERT_EQ(m.Blocks.count(u"Door"), 1u);
        const auto& previews = m.Blocks.at(u"Door").Previews;
        if (c.key) {
            EXPECT_EQ(previews.size(), 1u);
            EXPECT_EQ(previews.count(c.key), 1u);
        } else {
            EXPECT_TRUE(previews.empty());
        }
    }
}

TEST_F(LibraryExtraction, AnEmptyAnswerTakesTheCurrentDocumentByTheVectorPreviewAndRestoresTheSwitch) {
    const TsString d = drawing("current.dwg", {"Door"});
    ASSERT_NE(tsDocManagerPtr()->openDocument(d), nullptr);
    PAL::Platform::setTargetOS(1);  // a platform on which the vector preview may serve
    ASSERT_TRUE(TsContentUtils::isCurrentDwgValidFor2DGlintPreview());
    const std::string out = tsTestMakeFolder("Out");
    // The command switches the vector preview on for its own use and puts the switch back after
    // it: 1 stays 1, and both 0 and 7 end as 0.
    for (int before : {0, 1, 7}) {
        TsContentUtils::useGlintPreviewFlag() = before;
        // Removed so that the image found below is the one this round drew.
        tsPalRemoveAll(TsString(out + "/current.dwg.Door.144_64_64_0.png"));
        const std::uint64_t v0 = vectors();
        command({u"", u"{\"Width\":64,\"Height\":64,\"DPI\":144}", TsString(out)});
        EXPECT_GE(vectors() - v0, 1u) << before;
        EXPECT_TRUE(pathExists(TsString(out + "/current.dwg.Door.144_64_64_0.png")));
        EXPECT_EQ(TsContentUtils::useGlintPreviewFlag(), before == 1 ? 1 : 0);
    }
    // Another drawing is never drawn by the vector preview.
    const TsString other = drawing("other.dwg", {"Door"});
    // The switch is on and the platform still allows the vector preview, so the only thing against
    // it is that this drawing is not the current document.
    TsContentUtils::useGlintPreviewFlag() = 1;
    const std::uint64_t v0 = vectors();
    command({other, u"{\"Width\":64,\"Height\":64,\"DPI\":144}", TsString(out)});
    EXPECT_EQ(vectors(), v0);
    EXPECT_TRUE(pathExists(TsString(out + "/other.dwg.json")));
    EXPECT_EQ(TsContentUtils::useGlintPreviewFlag(), 1);
}

TEST_F(LibraryExtraction, AnAnswerTooLongOrACancelEndsTheCommandWithNothingChanged) {
    const TsString d = drawing("a.dwg", {"Door"});
    const std::string out = tsTestMakeFolder("Out");
    // Only the text of a path; no folder is made. That lets the loop check that the command did
    // not create it.
    const TsString longFolder = pathOfLength(out, 1100);
    ASSERT_EQ(longFolder.length(), 1100u);
    // Valid JSON padded with blanks, so nothing but its length can be the reason to refuse it.
    const TsString longParameters(u"{\"Width\":64}" + TsString(std::u16string(1100, u' ')));
    const TsString exact = pathOfLength(out, 1023);
    ASSERT_EQ(exact.length(), 1023u);
    struct Case {
        std::vector<TsString> answers;
        const char* what;
    } cases[] = {
        {{TsString(std::u16string(1100, u'a'))}, "a drawing answer too long"},
        {{d, longParameters}, "a parameters answer too long"},
        {{d, u"{}", longFolder}, "a folder answer too long"},
        {{u"^C"}, "a cancelled drawing prompt"},
    };
    for (const Case& c : cases) {
        // Set to 1 for each case, so that a switch left changed by an early end would show.
        TsContentUtils::useGlintPreviewFlag() = 1;
        command(c.answers);
        EXPECT_EQ(TsContentUtils::useGlintPreviewFlag(), 1) << c.what;
        // This must come before the accepted path below, which creates folders inside this same
        // one.
        EXPECT_TRUE(tsPalListFolder(TsString(out)).empty()) << c.what;
        EXPECT_FALSE(pathExists(longFolder)) << c.what;
    }
    // 1,023 characters are still a folder.
    command({d, u"{\"Width\":8,\"Height\":8,\"DPI\":72}", exact});
    EXPECT_TRUE(pathExists(exact + u"/a.dwg.json"));
    // Cancelled parameters and folder prompts give empty texts: the defaults, and the drawing's folder
    // is no output folder then (nothing is written in the working folder).
    TsEdInput::instance().clear();
    // Only the drawing is answered; the other two prompts find the queue empty, which acts as a
    // cancel.
    TsEdInput::instance().pushAnswer(d);
    TsOutputCapture capture;
    extractFileMetaDataCommand();
    EXPECT_NE(capture.utf8().find("Parse error: ''"), std::string::npos);
    // An empty folder joined with a slash and the name would point to the root, and the bare name
    // to the working folder. Neither may receive the file.
    EXPECT_FALSE(pathExists(u"/a.dwg.json"));
    EXPECT_FALSE(pathExists(u"a.dwg.json"));
}
