/*
 * Runs the functions that prepare a drawing search and tidy up after it: building encode-file
 * paths, writing filelist.json, putting drawing paths into a result file and copying a job's
 * report to the work folder. The tests use real files in folders made by the test helpers and
 * compare exact text, so the spacing and key order of the written JSON are checked too. The report
 * tests share a fixture that makes a job folder below the local server's result folder, because a
 * report from elsewhere is refused.
 */
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "tests/support/test_env.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/module/json_utils.h"
#include "tsblock/suggest/search_files.h"
#include "tsblock/suggest/suggest_utils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

Json::Value parse(const std::string& text) {
    Json::Value v;
    // A parse failure is recorded with its text but does not stop the test, so the caller goes on
    // with whatever v holds.
    EXPECT_TRUE(parseJsonString(text, v)) << text;
    return v;
}

}  // namespace

TEST(SearchFiles, EncodePathsOfBothKinds) {
    struct Case {
        const char16_t* drawing;
        const char16_t* encode;
    };
    // The index folder lies beside the drawing. A doubled slash is folded, a root keeps its own
    // separator ("/" and "C:\"), and "C:\lib" keeps its backslash while a forward slash follows
    // it. A bare "doors.dwg" must give a relative path, not one at the root.
    const Case beside[] = {
        {u"/lib/doors.dwg", u"/lib/.blocksMetadata/2.2/doors.dwg/encode.cbor"},
        {u"/lib//doors.dwg", u"/lib/.blocksMetadata/2.2/doors.dwg/encode.cbor"},
        {u"/doors.dwg", u"/.blocksMetadata/2.2/doors.dwg/encode.cbor"},
        {u"doors.dwg", u".blocksMetadata/2.2/doors.dwg/encode.cbor"},
        {u"C:\\lib\\doors.dwg", u"C:\\lib/.blocksMetadata/2.2/doors.dwg/encode.cbor"},
        {u"C:\\doors.dwg", u"C:\\.blocksMetadata/2.2/doors.dwg/encode.cbor"},
        {u"a b/T\u00fcr.dwg", u"a b/.blocksMetadata/2.2/T\u00fcr.dwg/encode.cbor"},
    };
    for (const Case& c : beside)
        EXPECT_EQ(joinSearchPath({drawingIndexFolder(c.drawing, u"2.2"), kEncodeFileName}), TsString(c.encode))
            << TsString(c.drawing).toUtf8();

    // In the cache the folder is named by the hash of the drawing's full path and not by its file
    // name, so doors.dwg in two libraries gets two folders.
    std::string hash = TsBlockSuggestUtils::getPathHash(u"/lib/doors.dwg");
    TsString h = TsString::fromUtf8(hash);
    EXPECT_EQ(joinSearchPath({cachedIndexFolder(u"", u"2.2", hash), kEncodeFileName}), u"2.2/" + h + u"/encode.cbor")
        << "an empty root gives a relative path";
    // A trailing slash on the root makes no difference: "/c/" and "/c" both lead to "/c/3.1/" and
    // the hash, without a doubled separator.
    EXPECT_EQ(joinSearchPath({cachedIndexFolder(u"/c/", u"3.1", hash), kEncodeFileName}), u"/c/3.1/" + h + u"/encode.cbor");
    EXPECT_EQ(joinSearchPath({cachedIndexFolder(u"/c", u"3.1", hash), kEncodeFileName}), u"/c/3.1/" + h + u"/encode.cbor");
}

TEST(SearchFiles, TheFileListAndItsDebugLine) {
    std::string work = tsTestMakeFolder("work");
    TsOutputCapture out;
    // The flag is global to the process, so it is set before each part and put back to false at
    // the end; left on, it could add output to later tests.
    gDebugLogging = false;
    // The explicit array type is what gives [] in the file; a default Json::Value would be null.
    TsString path = writeSearchFileList(Json::Value(Json::arrayValue), TsString(work));
    EXPECT_EQ(path, TsString(work + "/filelist.json"));
    EXPECT_EQ(tsTestReadFile(work + "/filelist.json"), "{\"files\":[]}");
    EXPECT_EQ(out.utf8(), "") << "nothing printed while the debug log is off";

    gDebugLogging = true;
    Json::Value files(Json::arrayValue);
    files.append("/a/encode.cbor");
    files.append("/b/encode.cbor");
    path = writeSearchFileList(files, TsString(work));
    EXPECT_EQ(parse(tsTestReadFile(work + "/filelist.json"))["files"].size(), 2u) << "an earlier list is replaced";
    EXPECT_NE(out.utf8().find("2 dwg encode json files found. Dwg result json list file created in " + work +
                              "/filelist.json: "),
              std::string::npos)
        << out.utf8();
    out.clear();
    writeSearchFileList(Json::Value(Json::arrayValue), TsString(work));
    EXPECT_NE(out.utf8().find("0 dwg encode json files found."), std::string::npos);

    // The capture accumulates, so without this the line of the previous call would still be there
    // and the check for no output would fail.
    out.clear();
    EXPECT_EQ(writeSearchFileList(files, TsString(work + "/missing")), TsString()) << "a folder that is not there";
    EXPECT_EQ(out.utf8(), "");
    gDebugLogging = false;
}

TEST(SearchFiles, TheResultRewriteNamesEachResultsDrawing) {
    std::string work = tsTestMakeFolder("rewrite");
    // The keys are hash texts. "7" and "true" serve the results whose dwgPathHash is a number or a
    // bool.
    TsBlockSearchDrawingMap map{{"AAA", u"/lib/T\u00fcr.dwg"}, {"7", u"/lib/seven.dwg"}, {"true", u"/lib/bool.dwg"}};
    struct Case {
        const char* name;
        std::string before;  // empty: no file
        std::string after;   // the file's text afterwards
    };
    const Case cases[] = {
        {"matched, an earlier path replaced",
         R"({"blocks":[{"dwgPathHash":"AAA","dwgPath":"old","name":"CHAIR"}]})",
         R"({"blocks":[{"dwgPath":"/lib/T\u00fcr.dwg","dwgPathHash":"AAA","name":"CHAIR"}]})"},
        {"unmatched and missing hashes stay",
         R"({"blocks":[{"dwgPathHash":"BBB","dwgPath":"kept"},{"name":"x"},{"dwgPathHash":null}]})",
         R"({"blocks":[{"dwgPath":"kept","dwgPathHash":"BBB"},{"name":"x"},{"dwgPathHash":null}]})"},
        {"a number and a bool by their text", R"({"blocks":[{"dwgPathHash":7},{"dwgPathHash":true}]})",
         R"({"blocks":[{"dwgPath":"/lib/seven.dwg","dwgPathHash":7},{"dwgPath":"/lib/bool.dwg","dwgPathHash":true}]})"},
        {"elements that are no objects and hashes that are containers stay",
         R"({"blocks":[1,"s",{"dwgPathHash":["AAA"]},{"dwgPathHash":{"a":1}}]})",
         R"({"blocks":[1,"s",{"dwgPathHash":["AAA"]},{"dwgPathHash":{"a":1}}]})"},
        {"no blocks member", R"({"other":1})", R"({"blocks":null,"other":1})"},
        {"no file", "", R"({"blocks":null})"},
        {"an empty file", "\n", R"({"blocks":null})"},
        {"not an object: left as written", "[1,2]", "[1,2]"},
        {"not JSON: left as written", "{\"blocks\":[", "{\"blocks\":["},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each case keeps one result from feeding the next, and lets the "no file"
        // case start with none.
        std::string path = work + "/result" + std::to_string(++n) + ".json";
        if (!c.before.empty()) tsTestWriteFile(path, c.before);
        rewriteSearchResult(TsString(path), map);
        EXPECT_EQ(tsTestReadFile(path), c.after);
    }
}

TEST(SearchFiles, TheReportPathOfThePayload) {
    EXPECT_EQ(searchReportPath(u"{\"data\":{\"reportUrl\":\"/r/x\"}}"), TsString(u"/r/x"));
    // Each text breaks at another step: nothing to parse, broken JSON, an array at the root or
    // under data, no key, the key at the wrong level, a value that is no string.
    for (const char16_t* bad : {u"", u"{", u"[]", u"{\"data\":[]}", u"{\"data\":{}}", u"{\"reportUrl\":\"/r\"}",
                                u"{\"data\":{\"reportUrl\":5}}"})
        EXPECT_EQ(searchReportPath(bad), TsString()) << TsString(bad).toUtf8();
}

class ReportCopy : public ::testing::Test {
protected:
    void SetUp() override {
        results = TsLocalServer::getBlockResultsProcessFolder().toUtf8();
        // With an empty folder the job path would become "/job1" at the root of the file system,
        // so the test stops here.
        ASSERT_FALSE(results.empty());
        job = results + "/job1";
        mkdir(job.c_str(), 0700);
        work = tsTestMakeFolder("work");
    }
    static TsString payload(const std::string& report) {
        Json::Value root;
        root["data"]["reportUrl"] = report;
        return TsString(jsonToString(root));
    }
    std::string results, job, work;
};

TEST_F(ReportCopy, AFileUnderItsOwnNameAndNothingReplaced) {
    tsTestWriteFile(job + "/report.txt", "new");
    tsTestWriteFile(work + "/kept.txt", "old");
    copySearchReport(payload(job + "/report.txt"), TsString(work));
    EXPECT_EQ(tsTestReadFile(work + "/report.txt"), "new");

    tsTestWriteFile(job + "/kept.txt", "new");
    copySearchReport(payload(job + "/kept.txt"), TsString(work));
    EXPECT_EQ(tsTestReadFile(work + "/kept.txt"), "old") << "an existing file is not replaced";

    // A work folder that is no folder is the copy's own path.
    copySearchReport(payload(job + "/report.txt"), TsString(work + "/as-file.txt"));
    EXPECT_EQ(tsTestReadFile(work + "/as-file.txt"), "new");
}

TEST_F(ReportCopy, AFoldersFilesButNotItsSubFoldersLinksOrFifos) {
    tsTestWriteFile(job + "/a.txt", "a");
    tsTestWriteFile(job + "/b.png", "b");
    mkdir((job + "/sub").c_str(), 0700);
    tsTestWriteFile(job + "/sub/c.txt", "c");
    std::string secret = tsTestMakeFolder("secret") + "/secret.txt";
    tsTestWriteFile(secret, "secret");
    // The link's target lies outside the job folder, so a copy that followed it would bring the
    // secret text into the work folder.
    ASSERT_EQ(symlink(secret.c_str(), (job + "/link.txt").c_str()), 0);
    // Opening a FIFO for reading normally waits for a writer, so a copy that failed to skip it
    // could hang here.
    ASSERT_EQ(mkfifo((job + "/fifo").c_str(), 0600), 0);
    // This folder does not exist yet; the copy has to make it.
    std::string target = work + "/made";
    copySearchReport(payload(job), TsString(target));
    EXPECT_EQ(tsTestReadFile(target + "/a.txt"), "a");
    EXPECT_EQ(tsTestReadFile(target + "/b.png"), "b");
    EXPECT_FALSE(tsPalExists(TsString(target + "/sub")));
    EXPECT_FALSE(tsPalExists(TsString(target + "/link.txt"))) << "no link is followed";
    EXPECT_FALSE(tsPalExists(TsString(target + "/fifo")));
}

TEST_F(ReportCopy, OnlyFromBelowTheJobResultFolderWithNoLinkOnTheWay) {
    std::string outside = tsTestMakeFolder("outside");
    tsTestWriteFile(outside + "/report.txt", "outside");
    std::string linkedJob = results + "/linked";
    // As text, the path through this link lies below the result folder, so comparing prefixes
    // alone would let it pass.
    ASSERT_EQ(symlink(outside.c_str(), linkedJob.c_str()), 0);
    tsTestWriteFile(job + "/r.txt", "r");
    // The link points to a file that may be copied, so only the rule against links can refuse it,
    // not the rule about place.
    ASSERT_EQ(symlink((job + "/r.txt").c_str(), (job + "/r-link.txt").c_str()), 0);
    const std::string refused[] = {
        outside + "/report.txt",        // elsewhere
        linkedJob + "/report.txt",      // through a link below the folder
        job + "/../../" + "x",          // out again by ".."
        job + "/r-link.txt",            // a link itself, even to a file below
        results,                        // the result folder itself
        "",
    };
    for (const std::string& r : refused) {
        copySearchReport(payload(r), TsString(work));
        // Listing the folder after each path, and not once at the end, ties an unwanted copy to
        // the path that caused it.
        EXPECT_EQ(tsPalListFolder(TsString(work)).size(), 0u) << r;
    }
    copySearchReport(u"not json", TsString(work));
    EXPECT_EQ(tsPalListFolder(TsString(work)).size(), 0u);
}
