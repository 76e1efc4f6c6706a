/*
 * Checks the suggestion settings against values put straight into the host's variable dictionary,
 * the path hash against Python's SHA-1, and the block lookup against a small database built in the
 * test. The variables and the root folder's failure code are shared by the process, so a settings
 * case sets its variables just before it reads them, and the forced failure is switched off again.
 */
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/pal/fs.h"
#include "host/rx/appservices.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"
#include "tsblock/suggest/suggest_utils.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Gives the variable a value of any type (or takes it away with a None value).
void setVariable(const char16_t* name, const TsVarValue& value) {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    // Removing the old entry first lets a case give the variable another type than the case before
    // it.
    vars->removeVariable(name);
    if (value.type != TsVarType::None) vars->addVariable(name, value);
}

TsVarValue none() { return TsVarValue(); }

std::string pythonSha1(const std::string& text) {
    // An independent SHA-1 to compare with, which needs Python 3 at this path. The text is passed
    // as its own argument, so quotes and backslashes in it cannot break the script, and nothing is
    // printed after the digest.
    TsTestProcessResult r = tsTestRun(
        "/usr/bin/python3",
        {"-c", "import hashlib,sys; sys.stdout.write(hashlib.sha1(sys.argv[1].encode('utf-8','surrogatepass')).hexdigest().upper())",
         text});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

}  // namespace

TEST(SuggestSettings, EachSettingByTheTypeTheHostHoldsItIn) {
    struct Case {
        const char16_t* variable;
        TsVarValue value;
        // The getters return different types (bool, real, integer, text), so each case brings its
        // own comparison.
        std::function<void()> check;
        const char* what;
    };
    // A value of the wrong type counts as missing and gives the default: true, 0.3, 5 or
    // "adaptive". One of the right type is taken without a range check, so -7.25, -3 and an empty
    // text come back unchanged. The local cache is on for a short of exactly 1, which is why 2
    // turns it off just as 0 does.
    const Case cases[] = {
        {u"BLOCKINDEXINGLOCAL", none(), [] { EXPECT_TRUE(TsBlockSuggestUtils::useLocalBlockIndexCache()); }, "missing"},
        {u"BLOCKINDEXINGLOCAL", TsVarValue::ofReal(0), [] { EXPECT_TRUE(TsBlockSuggestUtils::useLocalBlockIndexCache()); }, "a real"},
        {u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(1), [] { EXPECT_TRUE(TsBlockSuggestUtils::useLocalBlockIndexCache()); }, "short 1"},
        {u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(0), [] { EXPECT_FALSE(TsBlockSuggestUtils::useLocalBlockIndexCache()); }, "short 0"},
        {u"BLOCKINDEXINGLOCAL", TsVarValue::ofShort(2), [] { EXPECT_FALSE(TsBlockSuggestUtils::useLocalBlockIndexCache()); }, "short 2"},
        {u"BLOCKSUGGESTIONTHRESHOLD", TsVarValue::ofShort(1), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestThreshold(), 0.3); }, "a short"},
        {u"BLOCKSUGGESTIONTHRESHOLD", TsVarValue::ofReal(-7.25), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestThreshold(), -7.25); }, "a real, unchecked"},
        {u"BLOCKSUGGESTIONTHRESHOLD", none(), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestThreshold(), 0.3); }, "missing"},
        {u"BLOCKSUGGESTIONRESULTSCOUNT", TsVarValue::ofShort(-3), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestResultsCount(), -3); }, "-3"},
        {u"BLOCKSUGGESTIONRESULTSCOUNT", TsVarValue::ofShort(0), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestResultsCount(), 0); }, "0"},
        {u"BLOCKSUGGESTIONRESULTSCOUNT", TsVarValue::ofReal(9), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestResultsCount(), 5); }, "a real"},
        {u"BLOCKSUGGESTIONMETHOD", TsVarValue::ofString(u""), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestMethod(), TsString()); }, "empty text"},
        {u"BLOCKSUGGESTIONMETHOD", TsVarValue::ofString(u"shape"), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestMethod(), TsString(u"shape")); }, "shape"},
        {u"BLOCKSUGGESTIONMETHOD", TsVarValue::ofShort(0), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestMethod(), TsString(u"adaptive")); }, "a short"},
        {u"BLOCKSUGGESTIONMETHOD", none(), [] { EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestMethod(), TsString(u"adaptive")); }, "missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(TsString(c.variable).toUtf8() + ": " + c.what);
        setVariable(c.variable, c.value);
        c.check();
    }
}

TEST(SuggestSettings, TheIndexVersionNeedsBothParts) {
    struct Case {
        TsVarValue extractor, model;
        const char16_t* version;
    };
    // The parts are joined as text with a dot, so "10" and "0" give "10.0". One unusable part is
    // enough to drop both: "3" with an empty model gives "2.2", not a mix of the given part and a
    // default.
    const Case cases[] = {
        {TsVarValue::ofString(u"3"), TsVarValue::ofString(u"1"), u"3.1"},
        {TsVarValue::ofString(u"10"), TsVarValue::ofString(u"0"), u"10.0"},
        {TsVarValue::ofString(u"3"), TsVarValue::ofString(u""), u"2.2"},
        {none(), TsVarValue::ofString(u"1"), u"2.2"},
        {TsVarValue::ofShort(3), TsVarValue::ofString(u"1"), u"2.2"},
        {none(), none(), u"2.2"},
    };
    for (const Case& c : cases) {
        setVariable(u"BLOCKEXTRACTORVERSION", c.extractor);
        setVariable(u"BLOCKSUGGESTIONMLVERSION", c.model);
        EXPECT_EQ(TsBlockSuggestUtils::getBlockSuggestVersion(), TsString(c.version));
    }
}

TEST(SuggestSettings, ThePathHashIsTheUpperCaseSha1OfTheUtf8PathAsGiven) {
    // None of these files has to exist, as only the text of the path is hashed. The relative path
    // keeps its ".." for the same reason.
    const char16_t* paths[] = {
        u"/lib/doors.dwg", u"/Lib/Doors.dwg", u"C:\\lib\\doors.dwg", u"C:/lib/doors.dwg",
        u"/lib/M\u00f6bel/T\u00fcr \u6905\u5b50.dwg", u"", u"relative/../x.dwg",
    };
    std::vector<std::string> seen;
    for (const char16_t* p : paths) {
        std::string hash = TsBlockSuggestUtils::getPathHash(p);
        // SHA-1 gives 20 bytes, so 40 hex digits, for the empty path as well.
        EXPECT_EQ(hash.size(), 40u);
        EXPECT_EQ(hash, pythonSha1(TsString(p).toUtf8())) << TsString(p).toUtf8();
        for (const std::string& other : seen) EXPECT_NE(hash, other) << "case and separators are not normalised";
        seen.push_back(hash);
    }
}

TEST(SuggestSettings, TheCachePathLiesBelowTheRootFolder) {
    std::string root = tsTestMakeFolder("root");
    setenv("TESSARO_HOME", root.c_str(), 1);
    EXPECT_EQ(TsBlockSuggestUtils::getBlockIndexCachePath(), TsString(root + "/BlockIndexCache"));
    EXPECT_FALSE(tsPalExists(TsString(root + "/BlockIndexCache"))) << "nothing is made";
    tsdbHostApplicationServices()->setRootFolderFailure(5);
    // With the root unknown the result is empty and not "/BlockIndexCache", which would point to
    // the root of the file system.
    EXPECT_EQ(TsBlockSuggestUtils::getBlockIndexCachePath(), TsString()) << "a failing root query";
    // The failure stays set on the shared services object, so it is cleared for the tests that
    // follow.
    tsdbHostApplicationServices()->setRootFolderFailure(0);
}

TEST(SuggestSettings, FindBlockIdFoldsCaseAndSkipsErasedRecords) {
    EXPECT_TRUE(TsBlockSuggestUtils::findBlockId(nullptr, u"DOOR").isNull());
    TsDbDatabase db;
    TsDbObjectId door, gone;
    {
        TsDbBlockTable* table = nullptr;
        ASSERT_EQ(db.getBlockTable(table, TsDb::kForWrite), Tsro::eOk);
        for (auto [name, id] : {std::pair{u"Door", &door}, std::pair{u"Gone", &gone}}) {
            auto* rec = new TsDbBlockTableRecord();
            rec->setName(name);
            ASSERT_EQ(table->add(*id, rec), Tsro::eOk);
            // After the add the record belongs to the database, so it is closed here and not
            // deleted.
            rec->close();
        }
        table->close();
    }
    EXPECT_EQ(TsBlockSuggestUtils::findBlockId(&db, u"DOOR"), door);
    EXPECT_EQ(TsBlockSuggestUtils::findBlockId(&db, u"door"), door);
    // Case is folded, but the whole name has to match; "Door" is not found as the beginning of
    // "Doors".
    EXPECT_TRUE(TsBlockSuggestUtils::findBlockId(&db, u"Doors").isNull());
    {
        // The pointer closes the record at the end of this scope, so the erase is complete before
        // the next lookup.
        TsDbObjectPointer<TsDbBlockTableRecord> rec(gone, TsDb::kForWrite);
        ASSERT_EQ(rec->erase(), Tsro::eOk);
    }
    // The name is spelled just as it was stored, so only the erased state can make this lookup
    // fail.
    EXPECT_TRUE(TsBlockSuggestUtils::findBlockId(&db, u"Gone").isNull());
}
