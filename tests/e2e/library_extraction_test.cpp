// A library the host writes, with names that quote, escape and separate, indexed by
// "ExtractFileMetaData" from a tessaro script: each drawing's JSON and PNGs are checked by independent
// readers (python3's json, hashlib for the recorded checksums, PIL), every block name coming back
// exactly. A metadata item whose drawing name the console could not be given fails naming "HostDwg"
// before any child starts.

#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/shell.h"
#include "host/kel/clientcontext.h"
#include "host/pal/fs.h"
#include "tests/support/kel_test_items.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

void writeDrawing(const std::string& path, const std::vector<std::string>& blocks) {
    TsDbDatabase db(true, true);
    TsDbDrawingBuilder b(&db);
    double x = 0;
    for (const std::string& name : blocks) {
        TsDbObjectId id = b.block(TsString(name));
        b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0), id);
        b.circle(TsGePoint3d(5, 5, 0), 3, id);
        b.reference(TsString(name), TsGePoint3d(x, 0, 0));
        x += 20;
    }
    ASSERT_EQ(db.saveAs(TsString(path)), Tsro::eOk) << path;
}

// Checks one drawing's cache with readers of its own: prints the block names (one JSON text a line)
// and "ok", or what is wrong.
const char* kCheck = R"PY(
import hashlib, json, os, sys
from PIL import Image
dwg, folder, name = sys.argv[1], sys.argv[2], sys.argv[3]
sha = lambda p: hashlib.sha1(open(p, 'rb').read()).hexdigest()
m = json.load(open(os.path.join(folder, name), encoding='utf-8'))
problems = []
if m['Header']['Checksum'] != sha(dwg): problems.append('drawing checksum')
pngs = [m['Header']['Preview']]
for block, b in m.get('Blocks', {}).items():
    print(json.dumps(block))
    for key, p in (b['Previews'] or {}).items(): pngs.append(p)
for p in pngs:
    path = os.path.join(folder, p['URL'])
    if os.path.dirname(p['URL']) or sha(path) != p['Checksum']: problems.append('png ' + p['URL'])
    Image.open(path).load()
print('ok' if not problems else ' '.join(problems))
)PY";

const std::vector<std::string> kBlocks = {"q\"uote", "back\\slash", "a,b{c}", "x\",\"isExplodable\":\"true"};

// What kCheck prints for a drawing of kBlocks: json.dumps of each name in the file's order, then "ok".
std::string expectedCheck() {
    std::string names;
    for (std::string b : {"a,b{c}", "back\\\\slash", "q\\\"uote", "x\\\",\\\"isExplodable\\\":\\\"true"})
        names += "\"" + b + "\"\n";
    return names + "ok\n";
}

}  // namespace

TEST(LibraryExtractionEndToEnd, ExtractFileMetaDataFromAScriptOverNamesThatQuoteAndEscape) {
    const std::string lib = tsTestMakeFolder("Library");
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/Sub Folder")));
    const std::vector<std::string> drawings = {lib + "/a\"b.dwg", lib + "/Sub Folder/t,)(.dwg",
                                               lib + "/Sub Folder/T\xC3\xBCr.dwg"};
    std::string script;
    for (const std::string& d : drawings) {
        writeDrawing(d, kBlocks);
        script += "ExtractFileMetaData\n  \"" + d + "\"  \n{\"Width\":48,\"Height\":32,\"DPI\":96,\"Theme\":1}\n" +
                  lib + "/.blocksMetadata\n";
    }
    script += "QUIT\n";
    tsTestWriteFile(lib + "/../extract.scr", script);
    TsTestProcessResult run = tsTestRun(tessaro(), {"--script", lib + "/../extract.scr"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("Parse error"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Unknown command"), std::string::npos) << run.output;

    const std::vector<std::string> jsons = {"a\"b.dwg.json", "Sub Folder.t,)(.dwg.json",
                                            "Sub Folder.T\xC3\xBCr.dwg.json"};
    for (size_t i = 0; i < drawings.size(); ++i) {
        TsTestProcessResult check =
            tsTestRun("/usr/bin/python3", {"-c", kCheck, drawings[i], lib + "/.blocksMetadata", jsons[i]});
        ASSERT_EQ(check.exitCode, 0) << check.output << run.output;
        EXPECT_EQ(check.output, expectedCheck()) << drawings[i];
    }
    // A second run finds every picture current: none is drawn again.
    const TsPalFileVersion png =
        tsPalFileVersion(TsString(lib + "/.blocksMetadata/a\"b.dwg.q\"uote.96_48_32_1.png"));
    ASSERT_TRUE(png.exists);
    run = tsTestRun(tessaro(), {"--script", lib + "/../extract.scr"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(tsPalFileVersion(TsString(lib + "/.blocksMetadata/a\"b.dwg.q\"uote.96_48_32_1.png")), png);
}

TEST(LibraryExtractionEndToEnd, AMetadataItemWhoseDrawingNameTheConsoleCannotBeGivenFailsNamingHostDwg) {
    const std::string lib = tsTestMakeFolder("Library");
    // A line break would end the answer; the command trims blanks, so another file would be read.
    tsHostShell().startup(TsHostRole::Shell);
    TsKelNativeClientContext ctx;
    ctx.setConsolePath(TsString(tsTestBinDir() + "/tscoreconsole"));
    for (const std::string& name : {lib + "/line\nbreak.dwg", lib + "/trailing.dwg "}) {
        auto item = std::make_shared<TsTestWorkItem>(
            u"Tessaro.ExtractBlockFileMetadata+prod",
            std::vector<TsKelWorkItemArgument>{
                {u"MetadataParam", u"value", u"read", u"{\"DPI\":96,\"Width\":64,\"Height\":64,\"Theme\":0}"},
                {u"HostDwg", u"url", TsString(), TsString(name)},
                {u"Results", u"url", u"put", TsString(lib + "/.blocksMetadata")}});
        ctx.submitWorkItem(item);
        ASSERT_TRUE(tsTestPollUntil(ctx, [&] { return item->completed(); }, 60));
        EXPECT_EQ(item->count("progress"), 0) << "no child: " << name;
        ASSERT_EQ(item->count("failure"), 1) << name;
        EXPECT_NE(item->outcome()["reason"].asString().find("HostDwg"), std::string::npos) << item->outcome();
    }
}
