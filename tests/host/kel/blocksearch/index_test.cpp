// The search stand-in's block index: where a drawing's index lies by the host's settings, its SVG
// pictures and its encode file, and the walk over library folders.

#include "host/kel/blocksearch/index.h"

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/pal/fs.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>

namespace {

// Each text as python3's hashlib hashes its UTF-8 bytes.
std::string pythonSha1Upper(const std::string& text) {
    // The text goes to Python by way of a file opened in binary mode, so non-ASCII bytes and the
    // empty text reach the hash unchanged. The end='' keeps a newline out of the output, which is
    // compared as it stands.
    std::string folder = tsTestMakeFolder("py");
    tsTestWriteFile(folder + "/in.txt", text);
    TsTestProcessResult r = tsTestRun("/usr/bin/python3",
                                      {"-c", "import hashlib,sys; print(hashlib.sha1(open(sys.argv[1],'rb').read()).hexdigest().upper(), end='')",
                                       folder + "/in.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// Sets a variable whatever type it has now, or adds it when it is missing. The ASSERT in here
// returns from this helper only, and the calling test runs on after a failure.
void setVar(const TsString& name, const TsVarValue& v) {
    TsRxVariablesDictionary* d = TsRxVariablesDictionary::get();
    ASSERT_NE(d, nullptr);
    // A value of the same type is set in place. For another type, such as a real where a short
    // stood, the variable is removed and added anew, so that it really takes the new type.
    if (TsRxVariable* var = d->getVariable(name); var && var->type() == v.type) ASSERT_EQ(var->setValue(v, nullptr, true), Tsro::eOk);
    else {
        d->removeVariable(name);
        d->addVariable(name, v);
    }
}

// A drawing of three named blocks (one a square, one a circle, one named with a slash) and what the
// index leaves out: the layouts.
std::string makeLibraryDrawing(const std::string& folder, const std::string& name) {
    // The order in which the blocks are made matters: the index test expects SQUARE, ROUND, A/B in
    // the encode file. The path is returned even when saving fails, as EXPECT does not stop the
    // helper.
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId square = b.block(u"SQUARE");
    // Four separate lines, not one closed outline, are why the square's picture is expected to
    // read back as four runs.
    b.line({0, 0, 0}, {10, 0, 0}, square);
    b.line({10, 0, 0}, {10, 10, 0}, square);
    b.line({10, 10, 0}, {0, 10, 0}, square);
    b.line({0, 10, 0}, {0, 0, 0}, square);
    b.text({1, 1, 0}, u"label", 2.5, square);
    TsDbObjectId round = b.block(u"ROUND");
    b.circle({0, 0, 0}, 5, round);
    TsDbObjectId slash = b.block(u"A/B");
    b.line({0, 0, 0}, {1, 1, 0}, slash);
    std::string path = folder + "/" + name;
    EXPECT_EQ(db.saveAs(TsString(path)), Tsro::eOk);
    return path;
}

}  // namespace

TEST(BlockIndexPaths, HashIsSha1OfThePathAsGiven) {
    // The paths differ in case and in separators, and hold UTF-8 letters of two and three bytes.
    // The empty path has a hash as well.
    for (std::string path : {"/lib/doors.dwg", "/LIB/doors.dwg", "C:\\lib\\doors.dwg", "C:/lib/doors.dwg",
                             "/lib/T\xc3\xbcr\xe2\x82\xac.dwg", ""}) {
        std::string hash = tsBlockIndexPathHash(TsString(path));
        EXPECT_EQ(hash, pythonSha1Upper(path)) << path;
        // SHA-1 gives 20 bytes, two hex digits each.
        EXPECT_EQ(hash.size(), 40u);
    }
    // Nothing is normalized before hashing, so one drawing reached under two spellings has two
    // different folders in the cache.
    EXPECT_NE(tsBlockIndexPathHash(u"/lib/a.dwg"), tsBlockIndexPathHash(u"/LIB/a.dwg"));
    EXPECT_NE(tsBlockIndexPathHash(u"C:\\a.dwg"), tsBlockIndexPathHash(u"C:/a.dwg"));
}

TEST(BlockIndexPaths, FolderRules) {
    const std::string h = tsBlockIndexPathHash(u"/lib/doors.dwg");
    struct Case {
        const char16_t* drawing;
        bool local;
        const char16_t* root;
        std::string expect;
    };
    // Beside the drawing, a backslash counts as a separator, but what is appended uses forward
    // slashes. Doubled slashes shrink to one, and a bare file name gives a relative folder. In the
    // cache, a slash ending the root is not doubled. An empty root yields a relative folder here,
    // so refusing an empty root is left to tsBlockIndexDrawing, which a later test checks.
    const Case cases[] = {
        {u"/lib/doors.dwg", false, u"", "/lib/.blocksMetadata/2.2/doors.dwg"},
        {u"C:\\lib\\doors.dwg", false, u"", "C:\\lib/.blocksMetadata/2.2/doors.dwg"},
        {u"/lib//doors.dwg", false, u"", "/lib/.blocksMetadata/2.2/doors.dwg"},
        {u"/doors.dwg", false, u"", "/.blocksMetadata/2.2/doors.dwg"},
        {u"doors.dwg", false, u"", ".blocksMetadata/2.2/doors.dwg"},
        {u"/lib/doors.dwg", true, u"/home/u/BlockIndexCache", "/home/u/BlockIndexCache/2.2/" + h},
        {u"/lib/doors.dwg", true, u"/home/u/BlockIndexCache/", "/home/u/BlockIndexCache/2.2/" + h},
        {u"/lib/doors.dwg", true, u"", "2.2/" + h},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tsBlockIndexFolderOf(c.drawing, c.local, c.root, u"2.2").toUtf8(), c.expect) << TsString(c.drawing).toUtf8();
}

TEST(BlockIndexPaths, SettingsChooseTheFolder) {
    const TsString root = tsBlockIndexCacheRoot();
    EXPECT_EQ(root.toUtf8(), tsPalAbsolutePath(TsString(getenv("TESSARO_HOME"))).toUtf8() + "/BlockIndexCache");
    // The version joins the two settings with a dot, "10" and "0" to "10.0". The text "0" counts
    // as a value, while an empty text counts as none.
    setVar(u"BLOCKEXTRACTORVERSION", TsVarValue::ofString(u"10"));
    setVar(u"BLOCKSUGGESTIONMLVERSION", TsVarValue::ofString(u"0"));
    EXPECT_EQ(tsBlockIndexVersion().toUtf8(), "10.0");
    // This has to stay ahead of the loop below: it brings the version back to 2.2, which the
    // expected folders there spell out.
    setVar(u"BLOCKSUGGESTIONMLVERSION", TsVarValue::ofString(u""));
    EXPECT_EQ(tsBlockIndexVersion().toUtf8(), "2.2") << "one part alone gives the default";
    struct Case {
        const char* what;
        std::optional<TsVarValue> value;
        bool local;
    };
    // Of these values, only the shorts other than 1 lead away from the cache. A variable of
    // another type is not read as a number, so the real 0.0 gives the cache just as a missing
    // variable does.
    const Case cases[] = {
        {"a short 1", TsVarValue::ofShort(1), true},       {"a short 0", TsVarValue::ofShort(0), false},
        {"a short 2", TsVarValue::ofShort(2), false},      {"a real", TsVarValue::ofReal(0.0), true},
        {"missing", std::nullopt, true},
    };
    for (const Case& c : cases) {
        // The last case leaves the variable removed. Tests that need it afterwards go through
        // setVar, which adds it again.
        if (c.value) setVar(u"BLOCKINDEXINGLOCAL", *c.value);
        else TsRxVariablesDictionary::get()->removeVariable(u"BLOCKINDEXINGLOCAL");
        EXPECT_EQ(tsBlockIndexUsesLocalCache(), c.local) << c.what;
        TsString folder = tsBlockIndexFolder(u"/lib/doors.dwg");
        EXPECT_EQ(folder.toUtf8(), c.local ? (root + u"/2.2/" + TsString(tsBlockIndexPathHash(u"/lib/doors.dwg"))).toUtf8()
                                           : "/lib/.blocksMetadata/2.2/doors.dwg")
            << c.what;
    }
}

TEST(BlockIndexPaths, AFailingRootQueryGivesNoCache) {
    TsString folder;
    // The working query comes first, so that folder holds a text and the later check for emptiness
    // shows that a failing query clears it.
    EXPECT_EQ(tsdbHostApplicationServices()->getRootFolder(folder), 0);
    EXPECT_EQ(folder.toUtf8(), getenv("TESSARO_HOME"));
    // The number set here comes back unchanged as the query's result, and 0 means success.
    tsdbHostApplicationServices()->setRootFolderFailure(5);
    EXPECT_EQ(tsdbHostApplicationServices()->getRootFolder(folder), 5);
    EXPECT_TRUE(folder.isEmpty());
    EXPECT_TRUE(tsBlockIndexCacheRoot().isEmpty());
    // The cache has to be chosen here, since an index beside the drawing does not depend on the
    // host's root folder.
    setVar(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(1));
    std::string lib = tsTestMakeFolder("lib");
    std::string drawing = makeLibraryDrawing(lib, "a.dwg");
    TsBlockIndexOutcome outcome;
    TsString error;
    // The drawing itself is sound, so the missing root is the one thing left to refuse.
    EXPECT_FALSE(tsBlockIndexDrawing(TsString(drawing), outcome, error));
    EXPECT_EQ(error.toUtf8(), "the host names no root folder for the block index cache");
    // The failure stays set in the host services, and later tests in the same process would get no
    // cache root without this reset. The checks above are EXPECTs, so a failed one does not skip
    // this line.
    tsdbHostApplicationServices()->setRootFolderFailure(0);
}

TEST(BlockIndexPaths, SvgNames) {
    // The last name is refused for the slash in its closing tag, not for its markup: the allowed
    // names below hold angle brackets, quotes and an ampersand too.
    for (const char16_t* bad : {u"", u".", u"..", u"a/b", u"a\\b", u"/", u"<script>alert(1)</script>\"'"})
        EXPECT_FALSE(tsBlockIndexSvgNameAllowed(bad));
    // The length is passed because the text would otherwise end at the zero character, leaving the
    // allowed name "a".
    EXPECT_FALSE(tsBlockIndexSvgNameAllowed(TsString(u"a\0b", 3)));
    // Only the exact names "." and ".." are special, so three dots or a leading dot pass.
    for (const char16_t* good : {u"CHAIR", u"...", u".a", u"<b a=\"1\">&amp;'", u"T\u00fcr"})
        EXPECT_TRUE(tsBlockIndexSvgNameAllowed(good));
}

TEST(BlockIndex, ADrawingsBlocksBesideIt) {
    // A short 0 puts the index beside the drawing, which the folder spelled out below relies on.
    setVar(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0));
    std::string lib = tsTestMakeFolder("lib");
    std::string drawing = makeLibraryDrawing(lib, "doors.dwg");
    TsBlockIndexOutcome outcome;
    TsString error;
    ASSERT_TRUE(tsBlockIndexDrawing(TsString(drawing), outcome, error)) << error.toUtf8();
    const std::string folder = lib + "/.blocksMetadata/" + tsBlockIndexVersion().toUtf8() + "/doors.dwg";
    EXPECT_EQ(outcome.folder.toUtf8(), folder);
    EXPECT_EQ(outcome.blocks, 3);
    EXPECT_EQ(outcome.svgs, 2) << "no SVG for a name with a slash";
    // A/B is missing from the pictures but still has its entry in the encode file, so the two
    // lists cannot be matched by count or position.
    EXPECT_EQ(tsPalListFolder(TsString(folder + "/SVG")), (std::vector<TsString>{u"ROUND.svg", u"SQUARE.svg"}));

    TsBlockEncodeFile file;
    ASSERT_TRUE(tsBlockReadEncodeFile(TsString(folder + "/encode.cbor"), file, error)) << error.toUtf8();
    EXPECT_EQ(file.version, tsBlockIndexVersion().toUtf8());
    EXPECT_EQ(file.pathHash, tsBlockIndexPathHash(TsString(drawing)));
    EXPECT_EQ(file.dwgPath, drawing) << "an index beside the drawing names it";
    ASSERT_EQ(file.blocks.size(), 3u);
    std::vector<std::string> names;
    for (const auto& b : file.blocks) names.push_back(b.name);
    // The blocks keep the order of their making and are not sorted by name, and index counts along
    // with that order.
    EXPECT_EQ(names, (std::vector<std::string>{"SQUARE", "ROUND", "A/B"}));
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(file.blocks[i].index, i);
        EXPECT_EQ(file.blocks[i].code, file.blocks[i].grid.code());
        EXPECT_FALSE(file.blocks[i].handle.empty());
    }
    // The square's picture: its outline only (the text is left out), fitted in 220 by 220, y down.
    std::string svg = tsTestReadFile(folder + "/SVG/SQUARE.svg");
    // The side of 10 fits 220, so the scale is 22. The bottom line from (0,0) to (10,0) lands at y
    // = 220 - 0 * 22 = 220, giving "0,220 220,220".
    EXPECT_NE(svg.find("points=\"0,220 220,220\""), std::string::npos) << svg;
    EXPECT_EQ(svg.find("label"), std::string::npos);
    std::vector<TsBlockShapeRun> runs;
    // Reading the written picture back and gridding it again ties the two outputs together: the
    // grid must come from the picture as written, with its rounding, not from the drawing's exact
    // geometry.
    ASSERT_TRUE(tsBlockShapeReadSvg(svg, runs, error));
    EXPECT_EQ(runs.size(), 4u);
    EXPECT_EQ(tsBlockShapeGridOf(runs), file.blocks[0].grid) << "the code is the one of the SVG the index holds";
    // The circle: one polyline of 17 samples.
    std::string circle = tsTestReadFile(folder + "/SVG/ROUND.svg");
    ASSERT_TRUE(tsBlockShapeReadSvg(circle, runs, error));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].size(), 17u);
    // Independent readers take both.
    for (const char* name : {"SQUARE", "ROUND"}) {
        std::string f = folder + "/SVG/" + name + ".svg";
        EXPECT_EQ(tsTestRun("/usr/bin/xmllint", {"--noout", f}).exitCode, 0) << name;
        // The PNG goes to the library folder, not into the index folder, whose listing is compared
        // below.
        TsTestProcessResult r = tsTestRun("/usr/bin/rsvg-convert", {"-o", lib + "/" + name + ".png", f});
        EXPECT_EQ(r.exitCode, 0) << r.output;
    }
    // Again: the same files, nothing left beside them.
    ASSERT_TRUE(tsBlockIndexDrawing(TsString(drawing), outcome, error));
    EXPECT_EQ(tsPalListFolder(TsString(folder)), (std::vector<TsString>{u"SVG", u"encode.cbor"}));
}

TEST(BlockIndex, InTheHostsCache) {
    // With a short 1 the index goes to the host's cache, and nothing may be created beside the
    // drawing.
    setVar(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(1));
    std::string lib = tsTestMakeFolder("lib");
    std::string drawing = makeLibraryDrawing(lib, "doors.dwg");
    TsBlockIndexOutcome outcome;
    TsString error;
    ASSERT_TRUE(tsBlockIndexDrawing(TsString(drawing), outcome, error)) << error.toUtf8();
    EXPECT_EQ(outcome.folder, tsBlockIndexCacheRoot() + u"/" + tsBlockIndexVersion() + u"/" +
                                  TsString(tsBlockIndexPathHash(TsString(drawing))));
    TsBlockEncodeFile file;
    ASSERT_TRUE(tsBlockReadEncodeFile(outcome.folder + u"/encode.cbor", file, error));
    EXPECT_FALSE(file.dwgPath) << "the cache names drawings by hash only";
    EXPECT_FALSE(tsPalExists(TsString(lib + "/.blocksMetadata")));
    // A drawing that does not read: a reason, no index.
    std::string bad = lib + "/bad.dwg";
    tsTestWriteFile(bad, "not a drawing");
    EXPECT_FALSE(tsBlockIndexDrawing(TsString(bad), outcome, error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(BlockIndex, LibraryWalk) {
    std::string lib = tsTestMakeFolder("walk");
    tsPalCreateFolders(TsString(lib + "/sub/deeper"));
    // The files hold just an "x", so the walk has to choose by the ending of the name, in either
    // case, without opening the drawings.
    for (const char* f : {"/b.dwg", "/a.DWG", "/note.txt", "/sub/c.dwg", "/sub/deeper/d.dwg"}) tsTestWriteFile(lib + f, "x");
    // Both links lead back to a folder above them. A walk that followed them would run in circles
    // or list the same drawings again under longer paths.
    ASSERT_EQ(::symlink((lib + "/sub").c_str(), (lib + "/sub/deeper/loop").c_str()), 0);
    ASSERT_EQ(::symlink(lib.c_str(), (lib + "/self").c_str()), 0);
    // The same folder is given twice in two spellings. Each drawing must still be listed once, and
    // without the "/./" in its path.
    std::vector<TsString> found = tsBlockIndexDrawingsBelow({TsString(lib + "/./"), TsString(lib)});
    std::vector<std::string> names;
    for (const auto& f : found) names.push_back(f.toUtf8());
    EXPECT_EQ(names, (std::vector<std::string>{lib + "/a.DWG", lib + "/b.dwg", lib + "/sub/c.dwg", lib + "/sub/deeper/d.dwg"}));
}

TEST(BlockIndex, APictureTheFileSystemRefusesLeavesTheBlockIndexed) {
    setVar(u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0));
    std::string lib = tsTestMakeFolder("lib");
    // With ".svg" added, the name takes 304 bytes, more than the 255 that common Linux file
    // systems allow for one name. The name rules let it through, so the failure comes only when
    // the file is written.
    const TsString longName(300, u'L');
    {
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        b.line({0, 0, 0}, {1, 0, 0}, b.block(longName));
        b.line({0, 0, 0}, {1, 1, 0}, b.block(u"SHORT"));
        ASSERT_EQ(db.saveAs(TsString(lib + "/long.dwg")), Tsro::eOk);
    }
    TsBlockIndexOutcome outcome;
    TsString error;
    ASSERT_TRUE(tsBlockIndexDrawing(TsString(lib + "/long.dwg"), outcome, error)) << error.toUtf8();
    // A failed picture costs the SVG and adds one problem, but the call still succeeds and the
    // block stays in the encode file, so a search can find it.
    EXPECT_EQ(outcome.blocks, 2);
    EXPECT_EQ(outcome.svgs, 1);
    ASSERT_EQ(outcome.problems.size(), 1u);
    EXPECT_NE(outcome.problems[0].toUtf8().find("cannot be written"), std::string::npos);
    TsBlockEncodeFile file;
    ASSERT_TRUE(tsBlockReadEncodeFile(outcome.folder + u"/encode.cbor", file, error));
    EXPECT_EQ(file.blocks.size(), 2u);
}
