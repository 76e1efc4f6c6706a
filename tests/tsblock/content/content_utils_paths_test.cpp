// Content utilities: names, paths and file types, as tables of cases; Windows-style examples
// go through the same rules, which take '\' and '/' alike.

#include "host/ap/docman.h"
#include "host/ap/findfile.h"
#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/pal/filesource.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/content/content_utils.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

// reformatPathStr() edits the text in place and returns whether it is a path. For a path, blanks
// and quotes around it go and ".dwg" is added unless a drawing extension is there: the first case
// loses its blanks and quotes and becomes C:\\Blocks\\Door.dwg. A backslash that starts a
// character escape does not count as a separator, but a second, real one still makes the text a
// path.
TEST(ContentUtilsPaths, ReformatPathStr) {
    struct Case {
        const char16_t* in;
        bool isPath;
        const char16_t* out;
    } cases[] = {
        {u"  \"C:\\Blocks\\Door\" ", true, u"C:\\Blocks\\Door.dwg"},
        {u"C:\\Blocks\\Door.DXF", true, u"C:\\Blocks\\Door.DXF"},
        {u"Door.dxf", true, u"Door.dxf"},  // the extension alone makes a path
        {u"door.Dwg", true, u"door.Dwg"},
        {u" Chair.5 ", false, u"Chair.5"},  // trimmed although not a path
        {u" Chair ", false, u" Chair "},     // no ':', '.' or separator: untouched
        {u"\"Chair\"", false, u"\"Chair\""},
        {u"AB\\U+00C4X", false, u"AB\\U+00C4X"},  // a character escape, not a folder
        {u"AB\\m+1234", false, u"AB\\m+1234"},
        {u"AB\\U+00C4X\\door", true, u"AB\\U+00C4X\\door.dwg"},
        {u"a\\b", true, u"a\\b.dwg"},
        {u"x:y", true, u"x:y.dwg"},
        {u"/home/user/blocks/Door", true, u"/home/user/blocks/Door.dwg"},
        {u"blocks/Door.dwg", true, u"blocks/Door.dwg"},
        {u"", false, u""},
    };
    for (const Case& c : cases) {
        TsString text(c.in);
        // Must run before the next check, since it is this call that changes text.
        EXPECT_EQ(TsContentUtils::reformatPathStr(text), c.isPath) << TsString(c.in);
        EXPECT_EQ(text, TsString(c.out)) << TsString(c.in);
    }
}

// The dot belongs to the four characters compared, and case does not matter. So ".dwg" alone
// counts, "dwg" is too short, and "part.dwgx" fails because it ends in "dwgx".
TEST(ContentUtilsPaths, FileTypesByTheLastFourCharacters) {
    struct Case {
        const char16_t* path;
        bool dwg, dws, dwt, dxf, dwgOrDxf;
    } cases[] = {
        {u"x.DWG", true, false, false, false, true},
        {u".dwg", true, false, false, false, true},
        {u"dwg", false, false, false, false, false},
        {u"C:\\a\\plan.Dws", false, true, false, false, false},
        {u"/lib/template.dwt", false, false, true, false, false},
        {u"part.dXf", false, false, false, true, true},
        {u"part.dwgx", false, false, false, false, false},
        {u"", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        TsString p(c.path);
        EXPECT_EQ(TsContentUtils::isDwg(p), c.dwg) << p;
        EXPECT_EQ(TsContentUtils::isDws(p), c.dws) << p;
        EXPECT_EQ(TsContentUtils::isDwt(p), c.dwt) << p;
        EXPECT_EQ(TsContentUtils::isDxf(p), c.dxf) << p;
        EXPECT_EQ(TsContentUtils::isDwgOrDxf(p), c.dwgOrDxf) << p;
    }
}

TEST(ContentUtilsPaths, InsertDrawingsAndBlockNames) {
    struct Case {
        const char16_t* text;
        bool drawing;
    } drawings[] = {
        {u"door.DWG", true}, {u"doordwg", false}, {u"C:\\a.b\\door", false}, {u"/lib/x.dxf", true},
        {u"a.dwg.bak", false}, {u"C:\\lib\\Door.dwg", true},
    };
    // The text has to end in a drawing extension: "doordwg" lacks the dot, "a.dwg.bak" ends in
    // another one, and the dot in "C:\\a.b\\door" belongs to a folder.
    for (const Case& c : drawings) EXPECT_EQ(TsContentUtils::isInsertDrawing(c.text), c.drawing) << TsString(c.text);

    // Just the last extension is removed, so wheel.front.dwg gives wheel.front. A drive colon ends
    // the folder part as a separator does: C:door.dxf gives door.
    struct Name {
        const char16_t* path;
        const char16_t* name;
    } names[] = {
        {u"C:\\x\\Door.dwg", u"Door"},
        {u"/lib/wheel.front.dwg", u"wheel.front"},
        {u"/lib/ Door .dwg", u"Door"},  // the host's pre-validation trims, keeping case
        {u"C:door.dxf", u"door"},
        {u"/lib/", u""},
    };
    for (const Name& n : names) {
        // Starts with some text so that the "/lib/" case proves the output is overwritten with an
        // empty name and not left alone.
        TsString out = u"unchanged";
        TsContentUtils::GetBlockNameFromPathName(n.path, out);
        EXPECT_EQ(out, TsString(n.name)) << TsString(n.path);
    }

    struct Valid {
        const char16_t* name;
        bool valid;
    } valid[] = {{u"Door", true}, {u"Door 2", true}, {u"Do<or", false}, {u"A|B", false}, {u"*U1", false},
                 {u"", false},    {u" Door", false}, {u"T\u00fcr", true}};
    // Validation judges the name as it stands: " Door" is refused here, although taking a name
    // from a path trims such blanks.
    for (const Valid& v : valid) EXPECT_EQ(TsContentUtils::validateBlockName(v.name), v.valid) << TsString(v.name);
    // A null pointer is refused like an empty name.
    EXPECT_FALSE(TsContentUtils::validateBlockName(nullptr));
}

TEST(ContentUtilsPaths, InsnameAndTheRecentListSize) {
    tsTestStartHost();
    struct Case {
        const char16_t* insname;
        const char16_t* name;
        bool exploded;
    } cases[] = {{u"*DOOR", u"DOOR", true}, {u"*", u"*", true}, {u"DOOR", u"DOOR", false}, {u"", u"", false}};
    // A leading '*' asks for an exploded insert and is taken off the name: "*DOOR" gives DOOR and
    // true. A lone "*" leaves no name behind it, so it is kept as the name, still with true.
    for (const Case& c : cases) {
        tsedSetVar(u"INSNAME", TsVarValue::ofString(c.insname));
        // Both start values are tried because the function sets the flag but does not clear it:
        // "DOOR" with true going in gives true coming out. Callers have to start with false to
        // learn what INSNAME says.
        for (bool start : {false, true}) {
            TsString name;
            bool exploded = start;
            TsContentUtils::getINSNAMEInfo(name, exploded);
            EXPECT_EQ(name, TsString(c.name));
            EXPECT_EQ(exploded, c.exploded || start);  // never cleared
        }
    }
    // The size that applies before the test sets the variable; afterwards the value follows it.
    EXPECT_EQ(TsContentUtils::getBlockMRUListCount(), 50);
    tsedSetVar(u"BLOCKMRULIST", TsVarValue::ofShort(7));
    EXPECT_EQ(TsContentUtils::getBlockMRUListCount(), 7);
    EXPECT_FALSE(TsContentUtils::isInBEdit());
    TsRxVariablesDictionary::get()->getVariable(u"BLOCKEDITOR")->setValue(TsVarValue::ofShort(1), nullptr, true);
    EXPECT_TRUE(TsContentUtils::isInBEdit());
}

TEST(ContentUtilsPaths, TheHostsFileSearch) {
    tsTestStartHost();
    std::string lib = tsTestMakeFolder("support");
    // The content is no valid drawing, and need not be: the search finds a file without reading
    // it.
    tsTestWriteFile(lib + "/Door.dwg", "x");
    tsTestMakeFolder("support/Blocks");
    // Makes lib the place where bare names such as "Door.dwg" are looked for.
    tsapSetSupportPath({TsString(lib)});
    TsString found;
    EXPECT_TRUE(TsContentUtils::FindFile(u"Door.dwg", found));
    EXPECT_EQ(found, TsString(lib + "/Door.dwg"));
    EXPECT_TRUE(TsContentUtils::FindFile(u"DOOR.DWG", found));  // letter case does not matter
    EXPECT_FALSE(TsContentUtils::FindFile(u"Window.dwg", found));
    // The path from the search before must not survive a failed one.
    EXPECT_TRUE(found.isEmpty());
    EXPECT_FALSE(TsContentUtils::FindFile(nullptr, found));

    // A found path of 260 characters or more does not fit.
    std::string deep = lib;
    while (deep.size() < 280) deep += "/nested-folder-name";
    std::filesystem::create_directories(deep);
    // The file really exists and is asked for by its full path, so the failure below is due to the
    // length: the folder alone has at least 280 characters.
    tsTestWriteFile(deep + "/far.dwg", "x");
    EXPECT_FALSE(TsContentUtils::FindFile(TsString(deep + "/far.dwg").c_str(), found));
    EXPECT_TRUE(found.isEmpty());

    // BLOCKNAVIGATE: a lone full stop stays; a folder on the search path gives its full path.
    tsedSetVar(u"BLOCKNAVIGATE", TsVarValue::ofString(u" \".\" "));
    // Blanks and quotes are stripped first, leaving "."; it is not turned into the path of a
    // folder.
    EXPECT_EQ(TsContentUtils::getBlockNavigateFile(), u".");
    tsedSetVar(u"BLOCKNAVIGATE", TsVarValue::ofString(u" \"Blocks\""));
    // "Blocks" is found below lib, the one folder on the support path, and so comes back as a full
    // path.
    EXPECT_EQ(TsContentUtils::getBlockNavigateFile(), TsString(lib + "/Blocks"));
    tsedSetVar(u"BLOCKNAVIGATE", TsVarValue::ofString(u"Elsewhere"));
    // A name the search does not find is returned as it was set, so the result is not sure to be
    // an existing folder.
    EXPECT_EQ(TsContentUtils::getBlockNavigateFile(), u"Elsewhere");
}

TEST(ContentUtilsPaths, DocumentsAndBlocksToTrack) {
    tsTestStartHost();
    std::string folder = tsTestMakeFolder("named");
    TsDbDatabase saved;
    // The drawing has to be on disk first, because the document is then opened from that file.
    ASSERT_EQ(saved.saveAs(TsString(folder + "/plan.dwg")), Tsro::eOk);
    TsApDocument* named = tsDocManagerPtr()->openDocument(TsString(folder + "/plan.dwg"));
    ASSERT_NE(named, nullptr);
    TsApDocument* unnamed = tsDocManagerPtr()->newDocument();
    // Known by the file itself: another name of it is the document's, a name that differs only in
    // case names no file here.
    EXPECT_TRUE(TsContentUtils::isDocNamed(TsString(folder + "/plan.dwg")));
    // The text differs from the document's path, but it leads to the same file, as does the link
    // below.
    EXPECT_TRUE(TsContentUtils::isDocNamed(TsString(folder + "/./plan.dwg")));
    ASSERT_EQ(symlink((folder + "/plan.dwg").c_str(), (folder + "/alias.dwg").c_str()), 0);
    EXPECT_TRUE(TsContentUtils::isDocNamed(TsString(folder + "/alias.dwg")));
    EXPECT_FALSE(TsContentUtils::isDocNamed(TsString(folder + "/PLAN.dwg")));
    // An unsaved document does have a file name to ask about, but no file behind it, so it does
    // not count as named.
    EXPECT_FALSE(TsContentUtils::isDocNamed(unnamed->fileName()));
    EXPECT_FALSE(TsContentUtils::isDocNamed(TsString(folder + "/other.dwg")));

    TsDbDatabase* db = unnamed->database();
    TsDbDrawingBuilder b(db);
    TsDbObjectId plain = b.block(u"Door");
    TsDbObjectId anonymous = b.block(u"*U");
    TsDbObjectId xref = b.block(u"Site");
    TsDbObjectId overlay = b.block(u"Survey");
    TsDbObjectId dependent = b.block(u"Site|Tree");
    TsDbObjectId erased = b.block(u"Gone");
    {
        TsDbObjectPointer<TsDbBlockTableRecord> r(xref, TsDb::kForWrite);
        r->setIsFromExternalReference(true);
    }
    {
        TsDbObjectPointer<TsDbBlockTableRecord> r(overlay, TsDb::kForWrite);
        // An overlay is marked as an external reference too, so both flags are set on it.
        r->setIsFromExternalReference(true);
        r->setIsFromOverlayReference(true);
    }
    {
        TsDbObjectPointer<TsDbBlockTableRecord> r(erased, TsDb::kForWrite);
        r->erase();
    }
    // An erased block may still be tracked as recent; erasing is not a reason to refuse. Anonymous
    // blocks, references, their dependent blocks, layouts and the null id are refused.
    struct Case {
        TsDbObjectId id;
        bool track;
    } cases[] = {{plain, true},      {erased, true},     {anonymous, false}, {xref, false},
                 {overlay, false},   {dependent, false}, {db->modelSpaceId(), false},
                 {db->paperSpaceId(), false}, {TsDbObjectId(), false}};
    for (const Case& c : cases) EXPECT_EQ(TsContentUtils::isValidBTRToTrackRecent(c.id), c.track);
}

TEST(ContentUtilsPaths, AbsoluteAndTranslatedPathsThroughThePlatform) {
    const std::string folder = tsTestMakeFolder("paths");
    // Registers the Box folder under three keys. The look-ups below need all three to match, and
    // then join the relative path to this folder.
    tsPalRegisterFileSource(TsString(folder + "/Box"), u"Box", u"Business", u"box-1");
    // "x/.." cancels out although x was not created, and the trailing separator is kept.
    EXPECT_EQ(TsContentUtils::getAbsolutePath(TsString(folder + "/x/../Lib/")), TsString(folder + "/Lib/"));
    EXPECT_EQ(TsContentUtils::getAbsolutePath(TsString()), TsString());
    // A library the provider keeps: found again below the folder the platform registered for it.
    EXPECT_EQ(TsContentUtils::getAbsolutePath(u"Box", u"Business", u"box-1", u"Lib/Doors.dwg"),
              TsString(folder + "/Box/Lib/Doors.dwg"));
    // "Personal" differs from the registered "Business", so no folder is found and the path is
    // empty.
    EXPECT_EQ(TsContentUtils::getAbsolutePath(u"Box", u"Personal", u"box-1", u"Lib/Doors.dwg"), TsString());
    // The relative path would climb out of the registered folder, so it gives nothing.
    EXPECT_EQ(TsContentUtils::getAbsolutePath(u"Box", u"Business", u"box-1", u"../Doors.dwg"), TsString());
    // The way back: the registered folder at the front of the path is replaced by its three keys,
    // and the rest stays relative, joined with '|'.
    EXPECT_EQ(TsContentUtils::getTranslatedPath(TsString(folder + "/Box/Lib/Doors.dwg")),
              TsString(u"Box|Business|box-1|Lib/Doors.dwg"));
    EXPECT_EQ(TsContentUtils::getTranslatedPath(TsString()), TsString());
    EXPECT_EQ(TsContentUtils::getSecureTranslatedPath(TsString()), TsString());
    EXPECT_EQ(TsContentUtils::convertToSecureTranslatedPath(TsString(folder + "/Box/a.dwg")),
              TsString(u"Box|Business|box-1|a.dwg"));
    // The registration is not tied to an object of this test, so it is removed by hand before
    // other tests run.
    tsPalClearFileSources();
}
