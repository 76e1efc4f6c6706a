// "sendworkitem" as a user types it in tessaro's script: one metadata job per drawing, each drawing's
// engine lines printed as its job runs, and JOBWAIT waiting for them all.

#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "tests/support/drawing_files.h"
#include "tests/support/test_env.h"
#include "tsblock/metadata/metadata_validator.h"

#include <gtest/gtest.h>

namespace {

// Runs tessaro as a separate process on scripts of "sendworkitem" and judges it by the lines it
// prints and the files it leaves. The first test then loads TsBlock.cmx into this process, so that
// the module's own validator and a python reader can both check the caches. The second counts the
// lines of good and refused jobs, and the third reads the command table. cacheValidates looks its
// functions up in the loaded module, so the host must be started and the module loaded before it
// is called.
std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

// The module's validator, reached by its linker names: this process is not linked with the module.
bool cacheValidates(const std::string& drawing) {
    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    using ParameterCtor = void (*)(void*, int, int, int, bool);
    using ValidatorCtor = void (*)(void*, const TsString&, const TsString&, const TsString&, bool);
    using IsValid = bool (*)(void*, const void*, TsBlockMetadataValidator::Content);
    // Under the Itanium C++ ABI a constructor can be called as a plain function that takes the
    // object's storage first, hence the leading void* of each alias.
    auto parameterCtor =
        reinterpret_cast<ParameterCtor>(linker->getSymbolAddress(u"TsBlock.cmx", "_ZN23TsBlockPreviewParameterC1Eiiib"));
    auto validatorCtor = reinterpret_cast<ValidatorCtor>(
        linker->getSymbolAddress(u"TsBlock.cmx", "_ZN24TsBlockMetadataValidatorC1ERK8TsStringS2_S2_b"));
    auto isValid = reinterpret_cast<IsValid>(linker->getSymbolAddress(
        u"TsBlock.cmx", "_ZN24TsBlockMetadataValidator7isValidERK23TsBlockPreviewParameterNS_7ContentE"));
    EXPECT_TRUE(parameterCtor && validatorCtor && isValid);
    // EXPECT_TRUE records a failure but carries on, so this return is what keeps a null pointer
    // from being called.
    if (!parameterCtor || !validatorCtor || !isValid) return false;
    // Plain aligned bytes, because declaring the objects normally would make this program link to
    // the module's constructors.
    alignas(TsBlockPreviewParameter) unsigned char parameter[sizeof(TsBlockPreviewParameter)];
    alignas(TsBlockMetadataValidator) unsigned char validator[sizeof(TsBlockMetadataValidator)];
    // What "sendworkitem" asks for: 64 x 64 at the display's 96 dpi, theme 0 (dark).
    parameterCtor(parameter, 64, 64, 96, true);
    TsString dwg(drawing);
    validatorCtor(validator, dwg, tsPalParentFolder(dwg) + u"/.blocksMetadata", TsString(), false);
    bool valid = isValid(validator, parameter, TsBlockMetadataValidator::kAll);
    // Nothing destroys objects built in raw bytes, so both are ended by hand, in reverse order of
    // construction and after the result has been taken.
    reinterpret_cast<TsBlockMetadataValidator*>(validator)->~TsBlockMetadataValidator();
    reinterpret_cast<TsBlockPreviewParameter*>(parameter)->~TsBlockPreviewParameter();
    return valid;
}

// python3 reads a drawing's metadata JSON and every PNG it names: the block names, one JSON text a
// line, then the count of pictures PIL decoded.
const char* kRead = R"PY(
import json, os, sys
from PIL import Image
folder, name = sys.argv[1], sys.argv[2]
m = json.load(open(os.path.join(folder, name), encoding='utf-8'))
pngs = [m['Header']['Preview']['URL']]
for block in sorted(m.get('Blocks', {})):
    print(json.dumps(block))
    pngs += [p['URL'] for p in (m['Blocks'][block]['Previews'] or {}).values()]
for p in pngs: Image.open(os.path.join(folder, p)).load()
print(len(pngs), 'pictures')
)PY";

}  // namespace

TEST(SendWorkItemScript, ALibraryIndexedJobByJobValidatesAndNamesComeBackExactly) {
    const std::string library = tsTestMakeFolder("odd-library");
    ASSERT_TRUE(tsPalCreateFolders(TsString(library + "/sub")));
    const std::vector<std::string> blocks = {"q\"uote", "back\\slash", "a,b{c}", "x\",\"isExplodable\":\"true"};
    const std::vector<std::string> drawings = {library + "/a\"b.dwg", library + "/sub/t,)(.dwg",
                                               library + "/sub/T\xC3\xBCr.dwg"};
    std::string script;
    // The path is typed bare and ends at the line break, so quotes, commas and parentheses in it
    // must reach the command as part of the name.
    for (const std::string& d : drawings) {
        tsTestWriteDrawingWithBlocks(d, blocks);
        script += "sendworkitem\n" + d + "\n";
    }
    tsTestWriteFile(library + "/../odd.scr", script + "JOBWAIT\nQUIT\n");
    TsTestProcessResult r = tsTestRun(tessaro(), {"--script", library + "/../odd.scr"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The leading line break ties each count to the start of a line, so the same words inside
    // another message are not counted.
    EXPECT_EQ(tsTestCountOf(r.output, "\n onSuccess: "), 3u) << r.output;
    EXPECT_EQ(tsTestCountOf(r.output, "\n onComplete"), 3u) << r.output;
    EXPECT_GE(tsTestCountOf(r.output, "\n onOutputFileReady: "), 3u * 5u) << "a block list and each preview: " << r.output;

    tsHostShell().startup(TsHostRole::Shell);
    tsrxDynamicLinker()->addSearchPath(TsString(tsTestBinDir()));
    ASSERT_TRUE(tsrxLoadModule(u"TsBlock.cmx", false));
    // python prints the names sorted, not in the order they were created, and in JSON form: the
    // block back\slash comes back as "back\\slash", which needs four backslashes in this source.
    std::string names;
    for (std::string b : {"a,b{c}", "back\\\\slash", "q\\\"uote", "x\\\",\\\"isExplodable\\\":\\\"true"})
        names += "\"" + b + "\"\n";
    for (const std::string& d : drawings) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(cacheValidates(d));
        // Each cache lies beside its drawing, so the three drawings fill two folders, the
        // library's and that of "sub", and the JSON's name needs no folder prefix.
        const std::string folder = tsPalParentFolder(TsString(d)).toUtf8() + "/.blocksMetadata";
        TsTestProcessResult read =
            tsTestRun("/usr/bin/python3", {"-c", kRead, folder, tsPalFileName(TsString(d)).toUtf8() + ".json"});
        // Five pictures are the drawing's own preview plus one for each of the four blocks.
        EXPECT_EQ(read.output, names + "5 pictures\n");
    }
    // The check can tell: a picture changed behind the cache's back makes it stale.
    tsTestWriteFile(library + "/.blocksMetadata/a\"b.dwg.q\"uote.96_64_64_0.png", "changed");
    // The drawing and its JSON are untouched since the check above passed, so only the overwritten
    // picture can turn the answer to false.
    EXPECT_FALSE(cacheValidates(drawings[0]));
    tsHostShell().shutdown();
}

TEST(SendWorkItemScript, EachDrawingsJobIsHeardFromPendingToCompleteAndAMistypedOneMakesNoFolder) {
    const std::string library = tsTestMakeFolder("library");
    ASSERT_TRUE(tsPalCreateFolders(TsString(library + "/sub")));
    const std::vector<std::string> drawings = {library + "/a\"b.dwg", library + "/sub/t,)(.dwg",
                                               library + "/sub/T\xC3\xBCr.dwg"};
    for (const std::string& d : drawings) tsTestWriteDrawingWithBlocks(d, {"A", "q\"uote"});
    std::string script;
    for (const std::string& d : drawings) script += "sendworkitem\n" + d + "\n";
    // The fourth job names a folder that does not exist. JOBWAIT has to come before QUIT, or the
    // run could end with jobs unfinished.
    script += "sendworkitem\n\"" + library + "/missing/plan.dwg\"\nJOBWAIT\nQUIT\n";
    tsTestWriteFile(library + "/index.scr", script);

    TsTestProcessResult r = tsTestRun(tessaro(), {"--script", library + "/index.scr"});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(tsTestCountOf(r.output, "\n onPending: "), 4u) << r.output;
    // One fewer than the pending and complete lines: the refused job is announced and completed
    // but never reports progress.
    EXPECT_EQ(tsTestCountOf(r.output, "\n onProgress: "), 3u) << r.output;
    EXPECT_EQ(tsTestCountOf(r.output, "\n onComplete"), 4u) << r.output;
    // The sum shows that four outcomes were reported for four jobs, without fixing how many
    // succeeded.
    EXPECT_EQ(tsTestCountOf(r.output, "\n onSuccess: ") + tsTestCountOf(r.output, "\n onFailure: "), 4u) << r.output;
    for (const std::string& d : drawings) {
        SCOPED_TRACE(d);
        EXPECT_TRUE(tsPalIsFolder(TsString(tsPalParentFolder(TsString(d)) + u"/.blocksMetadata")));
        // The drawing's path as a JSON text in its lines.
        std::string quoted = d;
        // Puts a backslash before each quote. In a"b the quote is at 1; the insertion moves it to
        // 2, and the search resumes at 3. Resuming any earlier would find the same quote again and
        // never end.
        for (size_t at = quoted.find('"'); at != std::string::npos; at = quoted.find('"', at + 2)) quoted.insert(at, "\\");
        EXPECT_GE(tsTestCountOf(r.output, "\"drawing\":\"" + quoted + "\""), 3u) << r.output;
    }
    EXPECT_NE(r.output.find("refused argument Results: it names no output folder"), std::string::npos) << r.output;
    // The refusal must come before any folder is made, or a mistyped path would leave an empty
    // folder behind.
    EXPECT_FALSE(tsPalExists(TsString(library + "/missing")));
}

// The commands go in as typed input here, with no script file. Each row is matched as one piece of
// text, so a changed name or flag value fails it; the three extraction commands carry 0x800000 on
// top of the 0x400000 that "sendworkitem" has.
TEST(SendWorkItemScript, TheExtractionCommandsAreInTheBlockGroupWithTheirFlags) {
    TsTestProcessResult r = tsTestRun(tessaro(), {}, "COMMANDS\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    for (const char* row : {"ExtractAllBlockPreviews (ExtractAllBlockPreviews) flags 0xC00000",
                            "ExtractBlockPreview (ExtractBlockPreview) flags 0xC00000",
                            "ExtractBlockNameList (ExtractBlockNameList) flags 0xC00000",
                            "sendworkitem (sendworkitem) flags 0x400000"})
        EXPECT_NE(r.output.find(row), std::string::npos) << row << "\n" << r.output;
}
