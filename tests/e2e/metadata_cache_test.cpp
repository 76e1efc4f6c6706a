// The metadata cache of a library a user made: tessaro's scripts draw and save the drawings (two of
// them named alike in two sub-folders); the blocks module, loaded as TsBlock.cmx is by the host and
// driven by its exported classes as the palette's module drives them, extracts, validates and lists
// them; after tessaro edits one drawing, only that one is stale and read again. The JSON is checked
// with python's json module and the PNGs with the independent imaging library.

#include "host/db/database.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "tests/support/image_check.h"
#include "tests/support/test_env.h"
#include "tsblock/metadata/metadata_query.h"
#include "tsblock/metadata/metadata_validator.h"

#include <gtest/gtest.h>

#include <set>

namespace {

std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

void* symbol(const char* name) {
    void* p = tsrxDynamicLinker()->getSymbolAddress(u"TsBlock.cmx", name);
    EXPECT_NE(p, nullptr) << name;
    return p;
}

// The module's exported classes, reached by their linker names: this process is not linked with them.
struct Module {
    using ParameterCtor = void (*)(void*);
    using ExtractorCtor = void (*)(void*, const TsString&, const TsString&, const void*, const TsString&, bool);
    using Call = bool (*)(void*);
    using Dtor = void (*)(void*);
    using BlockList = std::vector<TsString> (*)(void*, const TsString&, const TsString&);

    ParameterCtor parameterCtor = reinterpret_cast<ParameterCtor>(symbol("_ZN23TsBlockPreviewParameterC1Ev"));
    ExtractorCtor extractorCtor = reinterpret_cast<ExtractorCtor>(
        symbol("_ZN28TsBlockFileMetadataExtractorC1ERK8TsStringS2_RK23TsBlockPreviewParameterS2_b"));
    Call extract = reinterpret_cast<Call>(symbol("_ZN28TsBlockFileMetadataExtractor15extractMetadataEv"));
    Call valid = reinterpret_cast<Call>(symbol("_ZN28TsBlockFileMetadataExtractor15isMetadataValidEv"));
    Dtor extractorDtor = reinterpret_cast<Dtor>(symbol("_ZN28TsBlockFileMetadataExtractorD1Ev"));
    BlockList blockList = reinterpret_cast<BlockList>(symbol("_ZN20TsBlockMetadataQuery12getBlockListERK8TsStringS2_"));

    bool ready() const { return parameterCtor && extractorCtor && extract && valid && extractorDtor && blockList; }
};

// One extractor of the default parameter (64 x 64) into the library's metadata folder.
class Extractor {
public:
    Extractor(const Module& m, const TsString& dwg, const TsString& metadataFolder) : m_module(m) {
        m.parameterCtor(m_parameter);
        m.extractorCtor(m_extractor, dwg, metadataFolder, m_parameter, TsString(), false);
    }
    ~Extractor() { m_module.extractorDtor(m_extractor); }
    bool extract() { return m_module.extract(m_extractor); }
    bool valid() { return m_module.valid(m_extractor); }

private:
    const Module& m_module;
    alignas(TsBlockPreviewParameter) unsigned char m_parameter[sizeof(TsBlockPreviewParameter)];
    alignas(TsBlockFileMetadataExtractor) unsigned char m_extractor[sizeof(TsBlockFileMetadataExtractor)];
};

std::vector<std::string> utf8(const std::vector<TsString>& names) {
    std::vector<std::string> out;
    for (const TsString& n : names) out.push_back(n.toUtf8());
    return out;
}

std::string run(const std::string& folder, const std::string& name, const std::string& script,
                const std::vector<std::string>& drawing = {}) {
    tsTestWriteFile(folder + "/" + name, script);
    std::vector<std::string> args{"--script", folder + "/" + name};
    args.insert(args.end(), drawing.begin(), drawing.end());
    TsTestProcessResult r = tsTestRun(tessaro(), args);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

}  // namespace

TEST(MetadataCacheEndToEnd, ALibraryTessaroMadeIsExtractedCheckedListedAndOnlyAnEditedDrawingReadAgain) {
    const std::string lib = tsTestMakeFolder("Library"), parts = tsTestMakeFolder("parts");
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/Doors")));
    ASSERT_TRUE(tsPalCreateFolders(TsString(lib + "/Windows")));
    const std::string doors = lib + "/Doors/door.dwg", windows = lib + "/Windows/door.dwg";
    // Two parts, then two drawings of one name that hold them as blocks.
    run(parts, "parts.scr",
        "LINE\n0,0\n10,0\n10,20\n0,20\n\n-WBLOCK\n" + parts + "/Leaf.dwg\n\n0,0\nALL\n\nERASE\nALL\n\n"
        "CIRCLE\n5,5\n3\n-WBLOCK\n" + parts + "/Pane.dwg\n\n0,0\nALL\n\nERASE\nALL\n\nQUIT\n");
    run(parts, "doors.scr",
        "-INSERT\n" + parts + "/Leaf.dwg\n0,0\n\n\n\n-INSERT\n" + parts + "/Pane.dwg\n20,0\n\n\n\nSAVEAS\n" + doors +
            "\nQUIT\n");
    run(parts, "windows.scr", "-INSERT\n" + parts + "/Pane.dwg\n0,0\n\n\n\nLINE\n30,0\n40,0\n\nSAVEAS\n" + windows + "\nQUIT\n");

    tsHostShell().startup(TsHostRole::Shell);
    tsrxDynamicLinker()->addSearchPath(TsString(tsTestBinDir()));
    ASSERT_TRUE(tsrxLoadModule(u"TsBlock.cmx", false));
    {
        Module module;
        ASSERT_TRUE(module.ready());
        const TsString metadata(lib + "/.blocksMetadata");
        const std::vector<TsString> drawings{TsString(doors), TsString(windows)};
        for (const TsString& dwg : drawings) {
            Extractor e(module, dwg, metadata);
            EXPECT_FALSE(e.valid());
            ASSERT_TRUE(e.extract());
            EXPECT_TRUE(e.valid()) << dwg;
        }

        // The files, by programs that know nothing of the module.
        const std::string meta = metadata.toUtf8();
        std::set<std::string> names;
        for (const TsString& n : tsPalListFolder(metadata)) names.insert(n.toUtf8());
        EXPECT_EQ(names, (std::set<std::string>{"Doors.door.dwg.json", "Doors.door.dwg.png",
                                                "Doors.door.dwg.Leaf.144_64_64_0.png", "Doors.door.dwg.Pane.144_64_64_0.png",
                                                "Windows.door.dwg.json", "Windows.door.dwg.png",
                                                "Windows.door.dwg.Pane.144_64_64_0.png"}));
        const std::string check =
            "import json, sys, hashlib\n"
            "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
            "folder = sys.argv[1].rsplit('/', 1)[0]\n"
            "ok = d['Header']['Checksum'] == hashlib.sha1(open(sys.argv[2], 'rb').read()).hexdigest()\n"
            "pngs = [d['Header']['Preview']] + [p for b in d['Blocks'].values() for p in b['Previews'].values()]\n"
            "ok = ok and all(hashlib.sha1(open(folder + '/' + p['URL'], 'rb').read()).hexdigest() == p['Checksum'] for p in pngs)\n"
            "print(' '.join(sorted(d['Blocks'])), ok)\n";
        TsTestProcessResult py = tsTestRun("/usr/bin/python3", {"-c", check, meta + "/Doors.door.dwg.json", doors});
        EXPECT_EQ(py.output, "Leaf Pane True\n");
        py = tsTestRun("/usr/bin/python3", {"-c", check, meta + "/Windows.door.dwg.json", windows});
        EXPECT_EQ(py.output, "Pane True\n");
        for (const std::string& name : names) {
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) continue;
            TsTestPilImage image = tsTestReadImageWithPil(meta + "/" + name);
            ASSERT_TRUE(image.opened) << name << ": " << image.error;
            EXPECT_EQ(image.format, "PNG") << name;
            EXPECT_GT(image.histogram().size(), 1u) << name << ": something is drawn";
            if (name.find(".144_64_64_0.") != std::string::npos) {
                EXPECT_EQ(image.width, 64) << name;
                EXPECT_EQ(image.height, 64) << name;
            }
        }

        // The palette lists each drawing's own blocks, finding the library above them.
        TsBlockMetadataQuery query;
        EXPECT_EQ(utf8(module.blockList(&query, TsString(doors), TsString())), (std::vector<std::string>{"Leaf", "Pane"}));
        EXPECT_EQ(utf8(module.blockList(&query, TsString(windows), TsString())), (std::vector<std::string>{"Pane"}));

        // tessaro draws a line in one drawing and saves it.
        const std::string windowsJson = tsTestReadFile(meta + "/Windows.door.dwg.json");
        run(parts, "edit.scr", "LINE\n50,50\n60,60\n\nQSAVE\nQUIT\n", {doors});

        // The palette's round: only what is stale is extracted, and only it is read.
        const std::uint64_t read0 = tsdbCounters().filesRead;
        std::vector<std::string> stale;
        for (const TsString& dwg : drawings) {
            Extractor e(module, dwg, metadata);
            if (e.valid()) continue;
            stale.push_back(dwg.toUtf8());
        }
        EXPECT_EQ(tsdbCounters().filesRead, read0) << "validation reads no drawing";
        EXPECT_EQ(stale, (std::vector<std::string>{doors}));
        for (const std::string& dwg : stale) {
            Extractor e(module, TsString(dwg), metadata);
            ASSERT_TRUE(e.extract());
            EXPECT_TRUE(e.valid());
        }
        EXPECT_GE(tsdbCounters().filesRead, read0 + 1) << "the edited drawing is read again";
        EXPECT_EQ(tsTestReadFile(meta + "/Windows.door.dwg.json"), windowsJson);
        py = tsTestRun("/usr/bin/python3", {"-c", check, meta + "/Doors.door.dwg.json", doors});
        EXPECT_EQ(py.output, "Leaf Pane True\n");
        for (const TsString& dwg : drawings) EXPECT_TRUE(Extractor(module, dwg, metadata).valid()) << dwg;
    }
    EXPECT_TRUE(tsrxDynamicLinker()->unloadModule(u"TsBlock.cmx"));
}
