// The metadata work item and "sendworkitem": its id, its folder beside the drawing, its arguments,
// what it prints of the engine's callbacks, and a mistyped path that makes no folders.

#include "host/kel/activity.h"
#include "host/pal/devicecaps.h"
#include "host/pal/fs.h"
#include "tests/support/host_commands.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"
#include "tests/tsblock/module_harness.h"
#include "tsblock/jobs/metadata_work_item.h"
#include "tsblock/jobs/on_idle_polling.h"

#include <gtest/gtest.h>

TEST(MetadataWorkItem, TheIdIsTheFnvHashOfThePathsUtf16Bytes) {
    EXPECT_EQ(fnv1aOfUtf16(u"abc"), 14899682270663221853ull);
    // With no bytes to hash, the result is the 64-bit FNV offset basis itself.
    EXPECT_EQ(fnv1aOfUtf16(TsString()), 14695981039346656037ull);
    const std::string folder = tsTestMakeFolder("ids");
    TsBlockFileMetadataWorkItem item(TsString(folder + "/abc.dwg"));
    EXPECT_EQ(item.workItemId(),
              TsString::format(u"%llu", static_cast<unsigned long long>(fnv1aOfUtf16(TsString(folder + "/abc.dwg")))));
    // Two ways of writing one file give two ids.
    TsBlockFileMetadataWorkItem other(TsString(folder + "//abc.dwg"));
    EXPECT_NE(other.workItemId(), item.workItemId());
    // The id is hashed from the path as typed, while the folder is normalised, so two items with
    // different ids can write to the same folder.
    EXPECT_EQ(other.resultsFolder(), item.resultsFolder());
}

TEST(MetadataWorkItem, ItsArgumentsNameTheFolderBesideTheDrawing) {
    const std::string folder = tsTestMakeFolder("args");
    // Backslashes count as separators as they do in the drawing paths other hosts type.
    struct Case {
        // An empty results text means that no folder could be made; the item then has neither a
        // folder nor an id.
        std::string typed;
        std::string results;
    } cases[] = {
        {folder + "/plan.dwg", folder + "/.blocksMetadata"},
        {folder + "\\plan.dwg", folder + "/.blocksMetadata"},
        {folder + "/sub/../plan.dwg", ""},  // "sub" does not exist: nothing is made through it
    };
    // The setting holds for the whole process and ends up as DPI in MetadataParam. It is set back
    // to 0 at the end, which makes the getter fall back to 96; otherwise later tests would see
    // 120.
    Morvane::Tessaro::PAL::DeviceCaps::setLogicalPixelsX(120);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TsBlockFileMetadataWorkItem item{TsString(c.typed)};
        EXPECT_EQ(item.resultsFolder(), TsString(c.results));
        EXPECT_EQ(item.workItemActivityId(), TsString(u"Tessaro.ExtractBlockFileMetadata+prod"));
        auto args = item.workItemArguments();
        ASSERT_EQ(args.size(), 3u);
        EXPECT_EQ(args[0].name, TsString(u"MetadataParam"));
        EXPECT_EQ(args[0].kind, TsString(u"value"));
        EXPECT_EQ(args[0].verb, TsString(u"read"));
        EXPECT_EQ(args[0].value,
                  TsString(u"{\"DPI\":120,\"Width\":64,\"Height\":64,\"Theme\":0,\"ForFileSnapshot\":0}"));
        EXPECT_EQ(args[1].name, TsString(u"HostDwg"));
        EXPECT_EQ(args[1].kind, TsString(u"url"));
        EXPECT_TRUE(args[1].verb.isEmpty());
        // With backslashes typed, the drawing goes on unchanged while Results has forward slashes,
        // so the two arguments may spell the same folder differently.
        EXPECT_EQ(args[1].value, TsString(c.typed)) << "the path as typed";
        EXPECT_EQ(args[2].name, TsString(u"Results"));
        EXPECT_EQ(args[2].verb, TsString(u"put"));
        EXPECT_EQ(args[2].value, TsString(c.results));
        EXPECT_EQ(item.workItemId().isEmpty(), c.results.empty());
    }
    // Building an item creates folders on disk, so this checks that resolving "sub/.." did not
    // create sub on the way.
    EXPECT_FALSE(tsPalExists(TsString(folder + "/sub")));
    Morvane::Tessaro::PAL::DeviceCaps::setLogicalPixelsX(0);
    EXPECT_EQ(Morvane::Tessaro::PAL::DeviceCaps::getLogicalPixelsX(), 96);
}

TEST(MetadataWorkItem, AnExistingFolderIsUsedAsItIsAndAFileInItsPlaceGivesNone) {
    const std::string folder = tsTestMakeFolder("existing");
    ASSERT_TRUE(tsPalCreateFolders(TsString(folder + "/.blocksMetadata")));
    // Stands for an earlier cache: building the item must neither empty the folder nor touch its
    // files.
    tsTestWriteFile(folder + "/.blocksMetadata/plan.dwg.json", "{}");
    TsBlockFileMetadataWorkItem item(TsString(folder + "/plan.dwg"));
    EXPECT_EQ(item.resultsFolder(), TsString(folder + "/.blocksMetadata"));
    EXPECT_EQ(tsTestReadFile(folder + "/.blocksMetadata/plan.dwg.json"), "{}");

    // A plain file occupies the folder's name. It is not replaced, and the item is left without a
    // folder and an id.
    const std::string blocked = tsTestMakeFolder("blocked");
    tsTestWriteFile(blocked + "/.blocksMetadata", "a file");
    TsBlockFileMetadataWorkItem none(TsString(blocked + "/plan.dwg"));
    EXPECT_TRUE(none.resultsFolder().isEmpty());
    EXPECT_TRUE(none.workItemId().isEmpty());
    EXPECT_TRUE(TsBlockFileMetadataWorkItem(u"plan.dwg").resultsFolder().isEmpty()) << "no folder named";
}

TEST(SendWorkItem, AQuotedPathWithBlanksIsSubmittedAndEachCallbackIsPrinted) {
    ASSERT_TRUE(tsTestLoadModule());
    const std::string folder = tsTestMakeFolder("send");
    // A console that announces one output and ends well: what the item prints of each callback.
    tsKelAddActivity({u"Tessaro.ExtractBlockFileMetadata+prod", u"ExtractFileMetaData", u"HostDwg",
                      {u"HostDwg", u"MetadataParam", u"Results"}});
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    // The script reads the command and then three answers in the order of the activity's
    // parameters, so c holds the Results folder. It announces the file on descriptor 3 and waits
    // for the token before it exits with 0, which counts as success.
    ctx->setConsolePath(TsString(tsTestConsoleScript(
        "announcing", "read cmd; read a; read b; read c\n"
                      "echo '{\"k\":1}' > \"$c/out.json\"\n"
                      "printf '!TSESAPI:onOutputReady(BlockList,%s/out.json,True)\\n' \"$c\" >&3\n"
                      "read token\nexit 0\n")));
    std::string out = tsTestRunCommand(u"sendworkitem", TsString("  \"" + folder + "/my plan.dwg\"  "));
    EXPECT_NE(out.find("Input a DWG file to extract metadata:"), std::string::npos) << out;
    ASSERT_EQ(ctx->jobCount(), 1u);
    // Capturing starts only after the command has returned, and onPending is still found in the
    // text, so the callbacks arrive during the polling and not inside the command.
    TsOutputCapture printed;
    ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return ctx->jobCount() == 0; }));
    std::string text = printed.utf8();
    size_t pending = text.find("\n onPending: {\"data\":");
    size_t progress = text.find("\n onProgress: {\"data\":");
    // The announcement ended in True, so one output brings two callbacks: first the path of the
    // file, then its content wrapped in an envelope. With False there would be no reason to expect
    // the second.
    size_t file = text.find("\n onOutputFileReady: " + folder + "/.blocksMetadata/out.json");
    size_t json = text.find("\n onOutputJsonReady: {\"data\":{\"json\":{\"k\":1}");
    size_t success = text.find("\n onSuccess: {\"data\":");
    size_t complete = text.find("\n onComplete");
    ASSERT_NE(pending, std::string::npos) << text;
    EXPECT_LT(pending, progress) << text;
    EXPECT_LT(progress, file) << text;
    EXPECT_LT(file, json) << text;
    EXPECT_LT(json, success) << text;
    EXPECT_LT(success, complete) << text;
    EXPECT_NE(text.find("my plan.dwg"), std::string::npos) << "the drawing without blanks and quotes: " << text;
    EXPECT_TRUE(tsPalIsFolder(TsString(folder + "/.blocksMetadata")));
}

TEST(SendWorkItem, EmptyCancelledAndOverlongAnswersSendNothing) {
    ASSERT_TRUE(tsTestLoadModule());
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    // The quotes enclose nothing, so the answer is empty once blanks and quotes are off. The next
    // answer is a cancel, and the last has a file name of more than 1100 characters.
    tsTestRunCommand(u"sendworkitem", u"  \"\"  ");
    tsTestRunCommand(u"sendworkitem", u"^C");
    const std::string folder = tsTestMakeFolder("long");
    tsTestRunCommand(u"sendworkitem", TsString(folder + "/" + std::string(1100, 'x') + ".dwg"));
    EXPECT_EQ(ctx->jobCount(), 0u);
}

TEST(SendWorkItem, ADrawingInAMissingFolderMakesNoFolderAndItsJobFailsNamingResults) {
    ASSERT_TRUE(tsTestLoadModule());
    const std::string folder = tsTestMakeFolder("missing");
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    // Only the last level, .blocksMetadata, is ever made, so with its parent missing the item has
    // no Results folder. The job is submitted all the same and fails when its arguments are
    // checked.
    tsTestRunCommand(u"sendworkitem", TsString(folder + "/no such folder/plan.dwg"));
    TsOutputCapture printed;
    ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return ctx->jobCount() == 0; }));
    EXPECT_FALSE(tsPalExists(TsString(folder + "/no such folder")));
    std::string text = printed.utf8();
    EXPECT_NE(text.find("\n onFailure: "), std::string::npos) << text;
    EXPECT_NE(text.find("refused argument Results"), std::string::npos) << text;
    EXPECT_NE(text.find("\n onComplete"), std::string::npos) << text;
    // onProgress belongs to a started console, so its absence shows that the job ended before a
    // child was run.
    EXPECT_EQ(text.find("onProgress"), std::string::npos) << "no child: " << text;
}

TEST(MetadataWorkItem, ANameNoConsoleDialogueCanCarryFailsNamingHostDwgWithoutAChild) {
    ASSERT_TRUE(tsTestLoadModule());
    const std::string folder = tsTestMakeFolder("unsendable");
    TsKelNativeClientContext* ctx = kelNativeClientContext();
    // The console takes its answers line by line, so a line feed or carriage return in the path
    // would cut the answer short and shift the ones after it. The name ending in a blank is
    // refused as well.
    for (const std::string& name : {std::string("line\nbreak.dwg"), std::string("trailing.dwg "),
                                    std::string("cr\rreturn.dwg")}) {
        SCOPED_TRACE(name);
        // The item is submitted directly because "sendworkitem" strips blanks around its answer,
        // and the trailing one would be lost before the check.
        auto item = std::make_shared<TsBlockFileMetadataWorkItem>(TsString(folder + "/" + name));
        // The folder is valid, so the refusal below can only be about the drawing's name and not
        // about Results.
        ASSERT_FALSE(item->resultsFolder().isEmpty());
        TsOutputCapture printed;
        ctx->submitWorkItem(item);
        ASSERT_TRUE(tsTestPollUntil(*ctx, [&] { return ctx->jobCount() == 0; }));
        std::string text = printed.utf8();
        EXPECT_NE(text.find("refused argument HostDwg"), std::string::npos) << text;
        EXPECT_EQ(text.find("onProgress"), std::string::npos) << text;
        EXPECT_NE(text.find("\n onComplete"), std::string::npos) << text;
    }
}
