// The command-line insertion through tessaro as a user runs it: commands on standard input, dialog
// answers from --answers, the drawings of samples/library, and what was saved read back by an
// independent reader.

#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Feeds whole command scripts to the real program and judges the result by reading the saved
// drawing with Python's ezdxf. The fixture first builds a base drawing holding one CHAIR and keeps
// its view as text; tests then work on copies of it or on a new drawing. Comparing two views shows
// whether the definition, the references or their placement changed. All input is prepared before
// the program starts, so every prompt needs its line in the right order.
std::string library(const char* name) { return tsTestSourceDir() + "/samples/library/" + name; }

TsTestProcessResult tessaro(const std::vector<std::string>& args, const std::string& input) {
    return tsTestRun(tsTestBinDir() + "/tessaro", args, input);
}

// The drawing's blocks, the handles of CHAIR's entities (a definition replaced has new ones) and
// the references of model space with their placement.
std::string view(const std::string& path) {
    // Names starting with an asterisk are left out of the block list. Only the insertion point is
    // rounded, to six decimals; scale and rotation print as stored. The bar after the name marks
    // its end, since a block name may contain spaces.
    const char* program = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
print('errors', len(doc.audit().errors))
print('blocks', sorted(b.name for b in doc.blocks if not b.name.startswith('*')))
if 'CHAIR' in doc.blocks: print('chair', sorted(e.dxf.handle for e in doc.blocks['CHAIR']))
for e in doc.modelspace().query('INSERT'):
    print('insert ' + e.dxf.name + '|', round(e.dxf.insert.x, 6), round(e.dxf.insert.y, 6), e.dxf.xscale, e.dxf.yscale, e.dxf.rotation)
)";
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", {"-c", program, path});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    return r.output;
}

// Returns the text from the key to the end of its line. The added space keeps "chair" from
// matching a longer word, and the search is case-sensitive, so CHAIR in the block list does not
// match. A missing key gives an empty string.
std::string line(const std::string& text, const char* key) {
    size_t at = text.find(std::string(key) + " ");
    return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

class ShellInsert : public ::testing::Test {
protected:
    void SetUp() override {
        folder = tsTestMakeFolder("shell-insertcontent");
        // The drawing before: CHAIR from chair.dwg, referenced once.
        base = folder + "/base.dwg";
        // The three empty lines after the point accept the defaults for both scales and the
        // rotation.
        TsTestProcessResult r = tessaro(
            {}, "-INSERT\nCHAIR=" + library("chair.dwg") + "\n50,50\n\n\n\nSAVEAS\n" + base + "\nQUIT\n");
        ASSERT_EQ(r.exitCode, 0) << r.output;
        before = view(base);
    }
    // Gives each case a drawing of its own, so one case's save cannot affect the next.
    std::string copyOfBase(const std::string& name) {
        std::string path = folder + "/" + name + ".dwg";
        tsTestWriteFile(path, tsTestReadFile(base));
        return path;
    }
    std::string answers(const std::string& name, const std::string& text) {
        std::string path = folder + "/" + name + ".answers";
        tsTestWriteFile(path, text);
        return path;
    }
    std::string folder, base, before;
};

}  // namespace

TEST_F(ShellInsert, ALibraryBlockAtATypedPointScaleAndRotationIsSavedAndReadBack) {
    const std::string out = folder + "/placed.dwg";
    // The answers are point 10,20, X scale 2, an empty line for the Y scale and rotation 45. The
    // empty Y answer takes the X value, which is why 2.0 is expected twice.
    TsTestProcessResult r =
        tessaro({}, "-INSERTCONTENT\n" + library("furniture.dwg") + "\nCHAIR\n10,20\n2\n\n45\nSAVEAS\n" + out + "\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    std::string seen = view(out);
    EXPECT_NE(seen.find("errors 0"), std::string::npos) << seen;
    EXPECT_NE(seen.find("blocks ['CHAIR']"), std::string::npos) << seen;
    EXPECT_NE(seen.find("insert CHAIR| 10.0 20.0 2.0 2.0 45.0"), std::string::npos) << seen;
}

TEST_F(ShellInsert, ANameTheDrawingHasIsSettledByBlockRedefineMode) {
    const std::string furniture = library("furniture.dwg");
    const std::string beforeChair = line(before, "chair");
    // One row is a mode, the lines typed, the dialog's answer and the outcome. The inserts list
    // starts with the reference already in the base drawing, followed by the new one if there is
    // any.
    struct Case {
        const char* name;
        const char* mode;
        std::string typed;    // after the block name
        std::string answer;   // of the dialog
        const char* printed;  // in the output
        bool replaced;
        std::vector<std::string> inserts;
    };
    // The typed text must match the prompts each mode brings. The cancel row types nothing,
    // because no point is asked after the dialog is cancelled; the mode 2 rows start with Yes or
    // No, because the question comes on the command line.
    const Case cases[] = {
        {"redefine", "1", "10,20\n\n\n\n", "1001\n", "Regenerating the references", true, {"CHAIR", "CHAIR"}},
        {"keep", "1", "10,20\n\n\n\n", "1002\n", "1002: Keep", false, {"CHAIR", "CHAIR"}},
        {"new name", "1", "10,20\n\n\n\n", "1003\n", "Insert it as CHAIR (1)", false, {"CHAIR", "CHAIR (1)"}},
        {"cancel", "1", "", "cancel\n", "Answer: 2", false, {"CHAIR"}},
        {"typed yes", "2", "Yes\n10,20\n\n\n\n", "", "Redefine it? [Yes/No]", true, {"CHAIR", "CHAIR"}},
        {"typed no", "2", "No\n10,20\n\n\n\n", "", "Redefine it? [Yes/No]", false, {"CHAIR", "CHAIR"}},
        {"never asked", "0", "10,20\n\n\n\n", "", "already exists; the existing definition is inserted", false,
         {"CHAIR", "CHAIR"}},
    };
    for (const Case& c : cases) {
        const std::string drawing = copyOfBase(c.name);
        TsTestProcessResult r = tessaro({"--answers", answers(c.name, c.answer), drawing},
                                        std::string("BLOCKREDEFINEMODE\n") + c.mode + "\n-INSERTCONTENT\n" + furniture +
                                            "\nCHAIR\n" + c.typed + "QSAVE\nQUIT\n");
        ASSERT_EQ(r.exitCode, 0) << c.name << r.output;
        EXPECT_NE(r.output.find(c.printed), std::string::npos) << c.name << r.output;
        // Catches answers out of step with the prompts: a line left over after the command ends
        // would be taken as a command name.
        EXPECT_EQ(r.output.find("Unknown command"), std::string::npos) << c.name << r.output;
        std::string seen = view(drawing);
        EXPECT_NE(seen.find("errors 0"), std::string::npos) << c.name << seen;
        // The old reference follows the definition: replaced, CHAIR's entities are new ones.
        EXPECT_EQ(line(seen, "chair") != beforeChair, c.replaced) << c.name << seen;
        std::vector<std::string> inserts;
        // Skips the seven characters of "insert " and reads up to the bar, so "insert CHAIR (1)|
        // 10.0" gives "CHAIR (1)".
        for (size_t at = seen.find("insert "); at != std::string::npos; at = seen.find("insert ", at + 1))
            inserts.push_back(seen.substr(at + 7, seen.find('|', at) - at - 7));
        EXPECT_EQ(inserts, c.inserts) << c.name << seen;
    }
}

TEST_F(ShellInsert, TheSameUnchangedFileAsksNothingAndAScriptShowsNoDialog) {
    const std::string furniture = library("furniture.dwg");
    const std::string twice = folder + "/twice.dwg";
    // Starts without a drawing, so the first insertion brings CHAIR in and the second meets that
    // same definition from the same file.
    TsTestProcessResult r = tessaro({"--answers", answers("none", "")},
                                    "-INSERTCONTENT\n" + furniture + "\nCHAIR\n1,1\n\n\n\n-INSERTCONTENT\n" + furniture +
                                        "\nCHAIR\n2,2\n\n\n\nSAVEAS\n" + twice + "\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("[Duplicate block name]"), std::string::npos) << r.output;
    std::string seen = view(twice);
    EXPECT_NE(seen.find("insert CHAIR| 1.0 1.0"), std::string::npos) << seen;
    EXPECT_NE(seen.find("insert CHAIR| 2.0 2.0"), std::string::npos) << seen;

    // Under a script no dialog shows: mode 1 cancels, and the drawing keeps its one reference.
    const std::string drawing = copyOfBase("scripted");
    const std::string script = folder + "/insert.scr";
    // No point follows CHAIR, because the cancelled command must leave QSAVE to be read as the
    // next command.
    tsTestWriteFile(script, "-INSERTCONTENT\n" + furniture + "\nCHAIR\nQSAVE\nQUIT\n");
    r = tessaro({"--script", script, drawing}, "");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("[Duplicate block name]"), std::string::npos) << r.output;
    EXPECT_EQ(view(drawing), before);
}

TEST_F(ShellInsert, ACancelAtThePointPromptLeavesTheSavedDrawingAsItWas) {
    const std::string drawing = copyOfBase("cancelled");
    // The cancel is sent as the two characters ^ and C on a line of their own. Equal views then
    // mean no DINING block, no new reference and unchanged CHAIR handles.
    TsTestProcessResult r = tessaro(
        {drawing}, "-INSERTCONTENT\n" + library("furniture.dwg") + "\nDINING\n^C\nQSAVE\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(view(drawing), before);
    // The palette's whole-file road too: -INSERTDRAWINGASBLOCK of dining.dwg, cancelled.
    r = tessaro({drawing}, "-INSERTDRAWINGASBLOCK\n" + library("dining.dwg") + "\n\n^C\nQSAVE\nQUIT\n");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(view(drawing), before);
}
