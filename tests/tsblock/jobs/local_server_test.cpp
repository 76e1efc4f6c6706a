/*
 * Exercises the static functions of TsLocalServer: the results folder of the process, the console
 * line that announces an output, and the readers that turn a returned envelope into block lists
 * and previews. The folder tests work on one real tree below tsPalTempRoot(), so a test that
 * plants a link there takes it away again before it ends. The announcement tests queue tokens in
 * the single TsEdInput instance first and then compare the captured output. The reader tests wrap
 * a result in an envelope, either behind data.url or inside data.json, and check what each reader
 * accepts, skips or leaves at its default. The helpers that build these inputs also store them as
 * fuzz seeds.
 */
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// The last level is the process id, so two hosts running at once do not share a folder.
TEST(ResultFolder, IsCreatedPerProcessBelowThePrivateTempRoot) {
    TsString folder = TsLocalServer::getBlockResultsProcessFolder();
    TsString expected = tsPalTempRoot() + u"/.kel.local.jobsroot/BlockResults/" +
                        TsString::format(u"%d", tsPalProcessId());
    EXPECT_EQ(folder, expected);
    EXPECT_TRUE(tsPalIsFolder(folder));
    // Every level is private to the user, as the root is.
    for (TsString level = folder; level.length() >= tsPalTempRoot().length(); level = tsPalParentFolder(level)) {
        struct stat st;
        // lstat reports a link as a link, so a level replaced by a link to a folder would fail the
        // S_ISDIR check, where stat would follow it and pass. The walk ends once the parent's path
        // is shorter than the temp root's, so the root itself is still checked.
        ASSERT_EQ(lstat(level.toUtf8().c_str(), &st), 0) << level.toUtf8();
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << level.toUtf8();
        // The mode has to match exactly: any bit for group or others fails, and so does a missing
        // owner bit.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << level.toUtf8();
        EXPECT_EQ(st.st_uid, getuid()) << level.toUtf8();
    }
    EXPECT_EQ(TsLocalServer::getBlockResultsProcessFolder(), folder);  // stable
}

// The link stands first at the upper level and then one level down, because a check of only one of
// them would let the other through.
TEST(ResultFolder, NoFolderIsMadeThroughALink) {
    // A level inside the private root replaced by a link to a folder outside it: nothing is made
    // out there, and no path is handed out.
    const TsString root = tsPalTempRoot();
    for (const char* level : {"/.kel.local.jobsroot", "/.kel.local.jobsroot/BlockResults"}) {
        // Clears the name for symlink(), which fails when something already exists there. In the
        // second round this also takes away the link of the first.
        ASSERT_TRUE(tsPalRemoveAll(root + u"/.kel.local.jobsroot"));
        // The length of the level makes the folder names differ: "outside20" in the first round,
        // "outside33" in the second.
        std::string outside = tsTestMakeFolder(std::string("outside") + std::to_string(std::string(level).size()));
        if (std::string(level) != "/.kel.local.jobsroot") {
            // For the lower link the level above it has to be a real folder; for the upper link it
            // must not exist, since the link takes its name.
            ASSERT_TRUE(tsPalCreateFolders(root + u"/.kel.local.jobsroot"));
        }
        ASSERT_EQ(symlink(outside.c_str(), (root.toUtf8() + level).c_str()), 0);
        // An empty string is the refusal, so callers have to test for it before they append a file
        // name.
        EXPECT_EQ(TsLocalServer::getBlockResultsProcessFolder(), TsString()) << level;
        EXPECT_TRUE(tsPalListFolder(TsString(outside)).empty()) << level;
        EXPECT_FALSE(TsLocalServer::cleanBlockResultsProcessFolder()) << level;  // it is in the way
        EXPECT_TRUE(tsPalListFolder(TsString(outside)).empty()) << level;
    }
    // With the link gone the next call succeeds, so an earlier refusal is not remembered.
    ASSERT_TRUE(tsPalRemoveAll(root + u"/.kel.local.jobsroot"));
    EXPECT_FALSE(TsLocalServer::getBlockResultsProcessFolder().isEmpty());
}

TEST(ResultFolder, CleanRemovesTheFolderWithItsContents) {
    TsString folder = TsLocalServer::getBlockResultsProcessFolder();
    // Two levels with a file at the bottom, so that removing only an empty folder or its direct
    // entries would not be enough.
    ASSERT_TRUE(tsPalCreateFolders(folder + u"/job1/nested"));
    tsTestWriteFile((folder + u"/job1/nested/result.json").toUtf8(), "{}");
    EXPECT_TRUE(TsLocalServer::cleanBlockResultsProcessFolder());
    EXPECT_FALSE(tsPalExists(folder));
    // The clean re-creates the empty folder first, as taking its path does, then removes it.
    EXPECT_TRUE(TsLocalServer::cleanBlockResultsProcessFolder());
    EXPECT_FALSE(tsPalExists(folder));
}

TEST(ResultFolder, CleanNeverFollowsALinkOutOfTheTempRoot) {
    // The per-process level replaced by a link to a folder outside: the outside stays intact.
    std::string outside = tsTestMakeFolder("outside");
    tsTestWriteFile(outside + "/keep.txt", "precious");
    TsString folder = TsLocalServer::getBlockResultsProcessFolder();
    // The real folder has to go first, because the link takes over its exact path.
    ASSERT_TRUE(tsPalRemoveAll(folder));
    ASSERT_EQ(symlink(outside.c_str(), folder.toUtf8().c_str()), 0);
    EXPECT_FALSE(TsLocalServer::cleanBlockResultsProcessFolder());
    EXPECT_EQ(tsTestReadFile(outside + "/keep.txt"), "precious");

    // The same with a link higher up the chain.
    ASSERT_EQ(unlink(folder.toUtf8().c_str()), 0);
    // unlink above removed only the link, and the real chain is now replaced from its top level.
    TsString jobsRoot = tsPalTempRoot() + u"/.kel.local.jobsroot";
    ASSERT_TRUE(tsPalRemoveAll(jobsRoot));
    std::string outside2 = tsTestMakeFolder("outside2");
    // The outside folder repeats the layout BlockResults/<process id>, so through the link the
    // full path leads to a real folder holding a file. A check of the last level alone would find
    // nothing wrong and delete keep.txt.
    std::string pidFolder = outside2 + "/BlockResults/" + std::to_string(getpid());
    tsPalCreateFolders(TsString(pidFolder));
    tsTestWriteFile(pidFolder + "/keep.txt", "precious");
    ASSERT_EQ(symlink(outside2.c_str(), jobsRoot.toUtf8().c_str()), 0);
    EXPECT_FALSE(TsLocalServer::cleanBlockResultsProcessFolder());
    EXPECT_EQ(tsTestReadFile(pidFolder + "/keep.txt"), "precious");
    // A link left here would make getBlockResultsProcessFolder() return an empty path for later
    // users of the same temp root.
    unlink(jobsRoot.toUtf8().c_str());
}

TEST(ResultFolder, ExistsWhileTheModuleIsLoaded) {
    ASSERT_TRUE(tsTestLoadModule());
    // The path is spelled out instead of being asked for, because getBlockResultsProcessFolder()
    // creates the folder and would hide that loading the module had not done so. After the unload
    // it would bring the folder back.
    TsString folder = tsPalTempRoot() + u"/.kel.local.jobsroot/BlockResults/" +
                      TsString::format(u"%d", tsPalProcessId());
    EXPECT_TRUE(tsPalIsFolder(folder));
    ASSERT_TRUE(tsTestUnloadModule());
    EXPECT_FALSE(tsPalExists(folder));
}

// ---- the console line of an output ----

namespace {
// The input queue is one instance for the whole process, so it is emptied on both sides of a test:
// leftover answers would be taken as tokens, here or in the next test. The capture lasts as long
// as the object.
struct Console {
    Console() { TsEdInput::instance().clear(); }
    ~Console() { TsEdInput::instance().clear(); }
    TsOutputCapture out;
};
}  // namespace

TEST(OutputReady, AnnouncesEachOutputOnItsOwnLineAndWaitsForTheToken) {
    Console console;
    TsEdInput& in = TsEdInput::instance();
    // The tokens are queued ahead because OnOutputReady asks for one before it returns; each call
    // takes one, in order, which leaves none pending after two calls.
    in.pushAnswer(u"tok1");
    in.pushAnswer(u"tok2");
    // The value goes out unescaped even with a comma and brackets in it, so a reader of the line
    // has to cut it between the first comma and the last one. The third argument becomes the
    // closing True or False.
    TsLocalServer::OnOutputReady(u"AllBlockPreviewsJsonStrResult", u"/r/a,b)(c.json", true);
    TsLocalServer::OnOutputReady(u"AllBlockPreviewJsonUrlResult", u"/r/a,b)(c.json", false);
    EXPECT_EQ(console.out.utf8(),
              "!TSESAPI:onOutputReady(AllBlockPreviewsJsonStrResult,/r/a,b)(c.json,True)\n"
              "\nContinued from servertok1\nContinue token:tok1"
              "!TSESAPI:onOutputReady(AllBlockPreviewJsonUrlResult,/r/a,b)(c.json,False)\n"
              "\nContinued from servertok2\nContinue token:tok2");
    EXPECT_EQ(in.pending(), 0u);
    // No token (the end of input): the command goes on all the same.
    console.out.clear();
    TsLocalServer::OnOutputReady(u"BlockList", u"/t/x.json", false);
    EXPECT_NE(console.out.utf8().find("Continue token:"), std::string::npos);
}

TEST(OutputReady, ANameOrValueThatWouldEndTheLineIsNotAnnounced) {
    Console console;
    TsEdInput& in = TsEdInput::instance();
    in.pushAnswer(u"token");
    // The length 6 is given because the text holds a NUL at index 4; read as a terminated string
    // it would end at "/t/a" and the case would test nothing.
    for (const TsString& v : {TsString(u"/t/a\nb.json"), TsString(u"/t/a\rb.json"), TsString(u"/t/a\0b", 6)}) {
        TsLocalServer::OnOutputReady(u"BlockList", v, false);
        // The name is held to the same rule as the value. Six refused calls meet one queued token,
        // and it is still there afterwards, so the refusal comes before the prompt.
        TsLocalServer::OnOutputReady(u"Block\nList", u"/t/x.json", false);
    }
    EXPECT_EQ(console.out.utf8(), "");
    EXPECT_EQ(in.pending(), 1u) << "nothing waited for a token";
}

// ---- readers of envelopes and result files ----

namespace {

// The name defaults to a filler for readers that look only at the url; readNamedResultEnvelope
// compares it.
std::string envelopeWithUrl(const std::string& path, const std::string& name = "x") {
    Json::Value root;
    root["data"]["name"] = name;
    root["data"]["url"] = path;
    std::string text = jsonToString(root);
    tsTestSaveFuzzSeed("result_envelope", text);
    return text;
}

// The text is pasted in without quotes, so "[1,2]" becomes an array and not a string. Passing text
// that is not valid JSON breaks the whole envelope.
std::string envelopeWithJson(const std::string& jsonText) {
    std::string text = "{\"data\":{\"name\":\"n\",\"json\":" + jsonText + "}}";
    tsTestSaveFuzzSeed("result_envelope", text);
    return text;
}

// Each name gets a folder of its own, so the files of different tests do not overwrite each other.
// The bytes are written as given, including a byte order mark.
std::string writeResultFile(const std::string& name, const std::string& bytes) {
    std::string path = tsTestMakeFolder("results-" + name) + "/r.json";
    tsTestWriteFile(path, bytes);
    tsTestSaveFuzzSeed("result_file", bytes);
    return path;
}

}  // namespace

TEST(ResultEnvelope, TheTextOfItsUrlFileOrItsJsonMember) {
    TsOutputCapture out;
    // The byte order mark does not come back in the text either. The carriage return that stays
    // sits between two JSON tokens, where it is plain white space, so the text still parses.
    std::string file = writeResultFile("url", "\xEF\xBB\xBF{\"a\":\r\n\"x\\\\y\"}\n");
    EXPECT_EQ(TsLocalServer::readResultEnvelope(TsString(envelopeWithUrl(file))), TsString(u"{\"a\":\r\"x\\\\y\"}"))
        << "line feeds dropped, carriage returns kept, backslashes kept";
    // Both: the file wins.
    Json::Value both;
    both["data"]["url"] = file;
    both["data"]["json"] = "ignored";
    EXPECT_EQ(TsLocalServer::readResultEnvelope(TsString(jsonToString(both))).toUtf8(), "{\"a\":\r\"x\\\\y\"}");
    // A "json" member is written compactly; its escapes stay JSON.
    TsString json = TsLocalServer::readResultEnvelope(TsString(envelopeWithJson("{\"N\":\"q\\\"uote\\\\ T\\u00fcr\"}")));
    Json::Value back;
    ASSERT_TRUE(TsLocalServer::parseResultJsonText(json, back)) << json;
    EXPECT_EQ(back["N"].asString(), "q\"uote\\ T\xC3\xBCr");
    // A "url" that is no string counts as absent; without "data" there is nothing.
    EXPECT_EQ(TsLocalServer::readResultEnvelope(u"{\"data\":{\"url\":5,\"json\":[1]}}"), TsString(u"[1]"));
    for (const char16_t* bad : {u"", u"{}", u"{\"data\":[]}", u"{\"data\":{}}", u"not json"})
        EXPECT_EQ(TsLocalServer::readResultEnvelope(bad), TsString()) << TsString(bad);
    // A malformed envelope gives an empty text silently; only a url file that cannot be opened
    // prints a message, as the next test shows.
    EXPECT_EQ(out.utf8(), "");
}

TEST(ResultEnvelope, AFileThatCannotBeReadIsNotWaitedOn) {
    TsOutputCapture out;
    std::string folder = tsTestMakeFolder("unreadable");
    // Opening a FIFO for reading blocks until a writer comes, and none does here, so a reader that
    // simply opened the path would hang the test.
    ASSERT_EQ(mkfifo((folder + "/fifo").c_str(), 0600), 0);
    for (const std::string& path : {folder + "/fifo", folder, folder + "/missing.json"}) {
        // Cleared for each path, so the message checked below belongs to this one and not to the
        // path before it.
        out.clear();
        EXPECT_EQ(TsLocalServer::readUtf8FileToString(TsString(path)), TsString()) << path;
        EXPECT_NE(out.utf8().find("Cannot open " + path), std::string::npos) << out.utf8();
    }
}

TEST(ResultEnvelope, NamedEnvelopesGiveTheirUrl) {
    // Names are compared without regard to case: "blocklist" in the envelope answers to BlockList.
    EXPECT_EQ(TsLocalServer::readNamedResultEnvelope(u"BlockList", TsString(envelopeWithUrl("/t/a.json", "blocklist"))),
              TsString(u"/t/a.json"));
    EXPECT_EQ(TsLocalServer::readNamedResultEnvelope(u"BlockList", TsString(envelopeWithUrl("/t/a.json", "BlockPreview"))),
              TsString());
    // An empty name matches nothing, not even an envelope whose name is empty too.
    EXPECT_EQ(TsLocalServer::readNamedResultEnvelope(u"", TsString(envelopeWithUrl("/t/a.json", ""))), TsString());
    // In turn: no name, a name that is a number, a url that is an array, and data that is a
    // string. Each gives an empty path.
    for (const char16_t* e : {u"{\"data\":{\"url\":\"/t\"}}", u"{\"data\":{\"name\":5,\"url\":\"/t\"}}",
                              u"{\"data\":{\"name\":\"BlockList\",\"url\":[\"/t\"]}}", u"{\"data\":\"BlockList\"}"})
        EXPECT_EQ(TsLocalServer::readNamedResultEnvelope(u"BlockList", e), TsString()) << TsString(e);
    EXPECT_EQ(TsLocalServer::readNamedResultEnvelope(u"BlockList", u"{\"data\":{\"name\":\"BlockList\"}}"), TsString());
}

TEST(ResultEnvelope, BlockPreviewsFromTheJsonMember) {
    struct Case {
        const char* json;
        bool result;
        size_t records;
    };
    // The call succeeds when FileName is a string and Results an array, even an empty one. Entries
    // without a string PngFilePath are skipped without failing the call, so the first case has
    // three entries but two records.
    const Case cases[] = {
        {"{\"FileName\":\"C:\\\\L\\\\d.dwg\",\"Results\":[{\"BlockName\":\"A\",\"PngFilePath\":\"p/a.png\"},"
         "{\"BlockName\":\"B\"},{\"BlockName\":\"C\",\"PngFilePath\":\"p/c.png\"}]}",
         true, 2},
        {"{\"FileName\":\"d.dwg\"}", false, 0},
        {"{\"FileName\":\"d.dwg\",\"Results\":[]}", true, 0},
        {"{\"Results\":[]}", false, 0},
        {"{\"FileName\":7,\"Results\":[]}", false, 0},
        {"{\"FileName\":\"d.dwg\",\"Results\":{\"a\":1}}", false, 0},
        {"{\"FileName\":\"d.dwg\",\"Results\":[5,\"x\",null,{\"PngFilePath\":3},{\"PngFilePath\":\"ok.png\"}]}", true, 1},
        {"[1,2]", false, 0},
    };
    for (const Case& c : cases) {
        std::vector<TsBlockPreviewInfo> infos;
        EXPECT_EQ(TsLocalServer::parseJsonBlockPreviews(TsString(envelopeWithJson(c.json)), infos), c.result) << c.json;
        EXPECT_EQ(infos.size(), c.records) << c.json;
    }
    std::vector<TsBlockPreviewInfo> infos;
    ASSERT_TRUE(TsLocalServer::parseJsonBlockPreviews(TsString(envelopeWithJson(cases[0].json)), infos));
    // Backslashes in FileName are turned into forward slashes.
    EXPECT_EQ(infos[0].fileName, TsString(u"C:/L/d.dwg"));
    // B has no picture and was skipped, so C moves up to index 1: positions in the output do not
    // match those in Results.
    EXPECT_EQ(infos[1].blockName, TsString(u"C"));
    EXPECT_EQ(infos[1].pngFilePath, TsString(u"p/c.png"));
    // The entry holds no width, so the record keeps its default of 64.
    EXPECT_EQ(infos[1].width, 64);
}

TEST(ResultEnvelope, APreviewEntrySetsOnlyWhatItHoldsInTheRightKind) {
    struct Case {
        const char* entry;
        const char* name;
        int width;
        int red;
        bool black;
        bool tooltip;
    };
    // The defaults are width 64, red 59 and both flags false, and a member of the wrong kind
    // leaves them alone: "32" is a string, 1.5 is no whole number and 1e12 does not fit an int. In
    // names %0044% stands for a comma. bUseBlackForWhite accepts the string "TRUE" but not "yes",
    // and bForTooltip accepts true as well as 1.
    const Case cases[] = {
        {"{\"BlockName\":\"a%0044%b\",\"width\":32,\"bkColorRed\":0}", "a,b", 32, 0, false, false},
        {"{\"BlockName\":5,\"width\":\"32\",\"bkColorRed\":1.5}", "", 64, 59, false, false},
        {"{\"bUseBlackForWhite\":\"TRUE\",\"bForTooltip\":true}", "", 64, 59, true, true},
        {"{\"bUseBlackForWhite\":\"yes\",\"bForTooltip\":1}", "", 64, 59, false, true},
        {"{\"bUseBlackForWhite\":[true],\"bForTooltip\":{}}", "", 64, 59, false, false},
        {"{\"width\":1e12}", "", 64, 59, false, false},
    };
    for (const Case& c : cases) {
        Json::Value entry;
        ASSERT_TRUE(parseJsonString(c.entry, entry)) << c.entry;
        // A fresh record for each case, since the parser does not reset members that the entry
        // lacks.
        TsBlockPreviewInfo info;
        TsLocalServer::parseBlockPreviewEntry(entry, info);
        EXPECT_EQ(info.blockName, TsString(c.name)) << c.entry;
        EXPECT_EQ(info.width, c.width) << c.entry;
        EXPECT_EQ(info.bkColorRed, c.red) << c.entry;
        EXPECT_EQ(info.bUseBlackForWhite, c.black) << c.entry;
        EXPECT_EQ(info.bForTooltip, c.tooltip) << c.entry;
    }
    // Not an object: nothing is set, nothing thrown.
    TsBlockPreviewInfo info;
    TsLocalServer::parseBlockPreviewEntry(Json::Value(5), info);
    EXPECT_EQ(info.width, 64);
}

TEST(ResultEnvelope, PreviewInfosFromAJsonText) {
    struct Case {
        const char16_t* text;
        std::vector<const char*> names;
    };
    // Objects separated by commas are read even without the enclosing brackets. In the second case
    // the 5 is no string, and B after it is not taken either. A string that holds an object is
    // parsed as an entry, with %0044% decoded; any other string is the name as it stands, so
    // "plain%0044%" stays encoded and "5" or "null" is a block name.
    const Case cases[] = {
        {u"{\"BlockName\":\"A\"},{\"BlockName\":\"B\"}", {"A", "B"}},
        {u"[\"A\",5,\"B\"]", {"A"}},
        {u"[\"{\\\"BlockName\\\":\\\"In%0044%side\\\"}\",\"plain%0044%\"]", {"In,side", "plain%0044%"}},
        {u"[\"5\",\"null\",\"true\"]", {"5", "null", "true"}},
        {u"not json", {}},
        {u"", {}},
    };
    for (const Case& c : cases) {
        std::vector<TsBlockPreviewInfo> infos;
        TsLocalServer::getBlockPreviewInfosFromJsonStr(c.text, infos);
        ASSERT_EQ(infos.size(), c.names.size()) << TsString(c.text);
        for (size_t i = 0; i < infos.size(); ++i) EXPECT_EQ(infos[i].blockName, TsString(c.names[i]));
    }
}

TEST(ResultEnvelope, BlockListsComeBackWithTheirNamesUnchanged) {
    // The last name looks like the end of a string followed by an isExplodable member. If it were
    // written or read without proper escaping, the block would come back explodable, which the
    // loop below rules out.
    const std::string names[] = {"q\"uote", "back\\slash", "T\xC3\xBCr", "tab\there", "line\nbreak", "x\",\"isExplodable\":\"true"};
    Json::Value root;
    root["FileName"] = "C:\\Lib\\d.dwg";
    root["Results"] = Json::arrayValue;
    for (const std::string& n : names) {
        Json::Value e;
        e["BlockName"] = n;
        e["isDynamic"] = "TRUE";
        e["insUnit"] = 4;
        root["Results"].append(e);
    }
    // Malformed elements are skipped, members of the wrong kind count as absent.
    root["Results"].append(5);
    root["Results"].append(Json::Value(Json::objectValue));
    Json::Value wrong;
    wrong["BlockName"] = "wrong kinds";
    // The flags of a block list are strings, so a JSON true counts as absent here, unlike
    // bForTooltip in a preview entry. The insUnit "4" is a string where a number is needed and
    // leaves 0.
    wrong["isExplodable"] = true;
    wrong["insUnit"] = "4";
    root["Results"].append(wrong);
    std::string text = jsonToString(root);
    std::string file = writeResultFile("list", text);
    // Both routes have to give the same list. The file reader drops raw line feeds, but the one in
    // "line\nbreak" is written as an escape in the JSON and so survives.
    for (const std::string& envelope : {envelopeWithUrl(file), envelopeWithJson(text)}) {
        TsString fileName;
        std::vector<TsBlockDisplayItemData> items;
        ASSERT_TRUE(TsLocalServer::parseJsonBlockList(TsString(envelope), fileName, items));
        // Only the file name has its backslashes turned; the block named back\slash keeps its own.
        EXPECT_EQ(fileName, TsString(u"C:/Lib/d.dwg"));
        // Six names and the entry with the wrong kinds make seven; the bare 5 and the empty object
        // are gone.
        ASSERT_EQ(items.size(), std::size(names) + 1);
        for (size_t i = 0; i < std::size(names); ++i) {
            EXPECT_EQ(items[i].blockName().toUtf8(), names[i]);
            EXPECT_TRUE(items[i].isDynamic());
            EXPECT_FALSE(items[i].explodable());
            EXPECT_EQ(items[i].insUnit(), 4);
        }
        EXPECT_EQ(items.back().blockName(), TsString(u"wrong kinds"));
        EXPECT_FALSE(items.back().explodable());
        EXPECT_EQ(items.back().insUnit(), 0);
    }
    for (const char* bad : {"{\"Results\":[]}", "{\"FileName\":\"d\"}", "{\"FileName\":\"d\",\"Results\":\"x\"}", "[]"}) {
        TsString fileName;
        std::vector<TsBlockDisplayItemData> items;
        EXPECT_FALSE(TsLocalServer::parseJsonBlockList(TsString(envelopeWithJson(bad)), fileName, items)) << bad;
    }
}

TEST(LocalServerConversions, ColoursAndFlags) {
    struct Case {
        const char16_t* text;
        int r, g, b;
    };
    // The 99 marks a channel that was not written. Without an opening bracket at the start all
    // three become 0, but a text that breaks off leaves the rest as the caller had it: "(1,2" sets
    // 1 and 2 and keeps 99. Callers therefore have to initialise all three.
    const Case cases[] = {{u"(10,20,30)", 10, 20, 30}, {u"(1,2", 1, 2, 99}, {u"(7", 7, 99, 99}, {u"x(1,2,3)", 0, 0, 0},
                          {u"", 0, 0, 0}};
    for (const Case& c : cases) {
        int r = 99, g = 99, b = 99;
        TsLocalServer::parseRGBColorStr(c.text, r, g, b);
        EXPECT_EQ(r, c.r) << TsString(c.text);
        EXPECT_EQ(g, c.g) << TsString(c.text);
        EXPECT_EQ(b, c.b) << TsString(c.text);
    }
    EXPECT_TRUE(TsLocalServer::strToBool("TRUE"));
    EXPECT_TRUE(TsLocalServer::strToBool("true"));
    // Only the word itself counts, in upper or lower case; numbers are not accepted and blanks are
    // not trimmed.
    EXPECT_FALSE(TsLocalServer::strToBool("1"));
    EXPECT_FALSE(TsLocalServer::strToBool(" true"));
    EXPECT_TRUE(TsLocalServer::useLocalServer());
    TsOutputCapture out;
    // The message is printed as text and not used as a format, so its percent signs come out
    // unchanged.
    TsLocalServer::writeLogMsg(u"100% %s done");
    EXPECT_EQ(out.utf8(), "100% %s done");
}
