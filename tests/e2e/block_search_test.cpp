// The similar-block search as a developer tries it from the shell: a copy of the sample library
// registered as a block library, BLOCKINDEX, a new drawing with the library's chair inserted, and
// BlockReplaceTest picking it. The reports live in the module's temporary folders, which go when
// the shell ends, so the shell is driven line by line and the files are read while it runs.

#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

// Runs the real program as a child process and compares three views of one search: the lines it
// prints, the text report and HTML page it writes, and the result file behind them. A test first
// stores its library folders in the settings, then starts a Shell, sends commands and waits for
// the text report's line. pathAfter cuts each file's path out of the captured output, and
// checkHtml has Python parse the page into rows of cells. The files must be read before quit,
// because the folders holding them end with the shell.
extern char** environ;

namespace {

// tessaro reading its standard input from a pipe the test writes to.
class Shell {
public:
    // Starts the child with the pipe's read end as standard input and one fresh file for both
    // output streams. If the pipe cannot be made, m_pid and m_in keep -1, which the destructor
    // takes as nothing to clean up. The drawing is optional and becomes the only argument.
    explicit Shell(const std::string& drawing = std::string()) {
        int fds[2];
        if (pipe(fds) != 0) return;
        m_out = TsTestProcessFolder::path() + "/shell-" + std::to_string(++s_count) + ".out";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, m_out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        // Closes the child's inherited copy of the pipe's write end among the rest. If the child
        // kept it, closing m_in here would not bring end of file on its standard input.
        posix_spawn_file_actions_addclosefrom_np(&actions, 3);
        std::string program = tsTestBinDir() + "/tessaro";
        // A local copy, because argv needs writable character pointers; both strings have to live
        // until posix_spawn returns.
        std::string file = drawing;
        std::vector<char*> argv{program.data()};
        if (!file.empty()) argv.push_back(file.data());
        argv.push_back(nullptr);
        posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent keeps only the write end; the read end now belongs to the child.
        close(fds[0]);
        m_in = fds[1];
    }
    // Cleans up when a test stops before quit. WNOHANG returns 0 while the child still runs, and
    // only then is it killed and waited for, so no process is left behind. After quit both members
    // are -1 and nothing happens here.
    ~Shell() {
        if (m_in >= 0) close(m_in);
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // Adds the last line end itself, so "BLOCKINDEX\n" sends the command and then an empty line.
    // The assertion wants the whole text written in one call, and its failure ends only this
    // function, not the test.
    void send(const std::string& lines) {
        std::string text = lines + "\n";
        ASSERT_EQ(write(m_in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    std::string output() const { return tsTestReadFile(m_out); }
    // Waits until the output holds the text (false after the limit).
    bool waitFor(const std::string& text, double seconds = 120) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (output().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    // Closes the pipe after QUIT and then blocks until the child ends, with no time limit.
    // Resetting both members keeps the destructor from closing or waiting a second time. A child
    // ended by a signal gives -1 rather than an exit code.
    int quit() {
        send("QUIT");
        close(m_in);
        m_in = -1;
        int status = 0;
        waitpid(m_pid, &status, 0);
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    std::string m_out;
    static inline int s_count = 0;
};

// The libraries as the settings keep them (written into the store the shell shares with this
// process): each library's JSON with '&' and '"' written as entities.
void registerLibraries(const std::vector<std::string>& folders) {
    TsHostApplicationServices* app = TsHostApplicationServices::current();
    app->ensureCurrentProfile();
    TsString profile;
    ASSERT_TRUE(app->currentProfile(profile));
    TsString key = app->userProductRegistryKey() + u"\\Profiles\\" + profile + u"\\Dialogs\\Palisade\\BlockLibraries";
    int n = 0;
    for (const std::string& folder : folders) {
        std::string path;
        // Only the ampersand needs replacing in the path: a folder "a&b" is stored as "a&amp;b".
        // The quotes around keys and values are already written as entities in the text below.
        for (char c : folder) path += c == '&' ? std::string("&amp;") : std::string(1, c);
        std::string json = "{&quot;IsFolder&quot;:true,&quot;RelativePath&quot;:&quot;" + path +
                           "&quot;,&quot;TechnologyUtilized&quot;:&quot;Local&quot;}";
        // The values are numbered from 1, so the first folder is stored as Library1. A library
        // already stored under the same number is overwritten.
        ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, key, TsString::format(u"Library%d", ++n), TsString(json)), 0);
    }
}

// The value after "<label>" up to the line's end.
std::string pathAfter(const std::string& output, const std::string& label) {
    // Takes the last occurrence, so after repeated runs the newest path wins. If no line end
    // follows, the length becomes huge and substr stops at the end of the output. A missing label
    // gives an empty string.
    size_t at = output.rfind(label);
    if (at == std::string::npos) return std::string();
    at += label.size();
    return output.substr(at, output.find('\n', at) - at);
}

// Each data row must have ten cells and an image source that is empty or names a real PNG. The
// printed row leaves out cell 2, the picture, so nine values remain and the page's cell 3 becomes
// index 2 for the caller. Text is taken after parsing, with entities already decoded.
const char* const kHtmlCheck = R"PY(
import sys, os, html5lib, urllib.parse
doc = html5lib.parse(open(sys.argv[1], 'rb').read(), namespaceHTMLElements=False)
tables = doc.findall('.//table')
assert len(tables) == 1, len(tables)
rows = tables[0].findall('.//tr')
assert rows[0].findall('th') and len(rows[0].findall('th')) == 10
assert len(doc.findall('.//script')) == 0, 'a script element'
for tr in rows[1:]:
    cells = tr.findall('td')
    assert len(cells) == 10, len(cells)
    img = cells[2].find('img')
    src = img.get('src')
    # A browser reads the source as a URL: its percent codes name the file's characters.
    path = urllib.parse.unquote(src)
    assert src == '' or (os.path.isfile(path) and open(path, 'rb').read(8) == b'\x89PNG\r\n\x1a\n'), src
    print('ROW\t' + '\t'.join(''.join(c.itertext()) for c in [cells[0], cells[1]] + cells[3:]))
)PY";

struct ParsedRow {
    std::vector<std::string> cells;
};

// Keeps only lines that start with ROW and a tab, so a Python error message adds no rows but fails
// the exit code check. Splitting on tabs keeps empty cells in the middle, while an empty last cell
// would be lost and shorten the row.
std::vector<std::vector<std::string>> checkHtml(const std::string& page) {
    std::string script = TsTestProcessFolder::path() + "/check_html.py";
    tsTestWriteFile(script, kHtmlCheck);
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", {script, page});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("ROW\t", 0) != 0) continue;
        std::vector<std::string> cells;
        std::istringstream cellsIn(line.substr(4));
        for (std::string cell; std::getline(cellsIn, cell, '\t');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The parameter is the value typed for BLOCKINDEXINGLOCAL. Each test gets its own copy of the
// sample library, so indexing does not work on the source tree.
class BlockSearchShell : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        library = tsTestMakeFolder("library copy");
        std::filesystem::copy(tsTestSourceDir() + "/samples/library", library, std::filesystem::copy_options::recursive);
    }
    std::string library;
};

}  // namespace

TEST_P(BlockSearchShell, TheLibrarysChairsComeFirstOnTheCommandLineAndInTheReports) {
    registerLibraries({library});
    Shell shell;
    shell.send("BLOCKINDEXINGLOCAL\n" + std::to_string(GetParam()));
    shell.send("BLOCKINDEX\n");
    shell.send("-INSERT\nCHAIR=" + library + "/chair.dwg\n0,0\n\n\n");
    shell.send("BlockReplaceTest\nL");
    // The page and the result file are looked up in the snapshot taken right after this wait, so
    // their lines have to be printed before the text report's line.
    ASSERT_TRUE(shell.waitFor("Text report created: ")) << shell.output();
    std::string out = shell.output();

    // The command line: the chair of dining.dwg and of furniture.dwg first.
    std::regex listed("Dwg file path = ([^\\n]*),  block name = ([^\\n]*)");
    std::vector<std::pair<std::string, std::string>> found;
    for (std::sregex_iterator it(out.begin(), out.end(), listed), end; it != end; ++it)
        found.emplace_back((*it)[1], (*it)[2]);
    ASSERT_GE(found.size(), 2u) << out;
    // A set, because the order between the two chairs is left open; the later checks take
    // whichever order the command line showed and expect the reports to follow it.
    std::set<std::string> firstTwo{found[0].first + "|" + found[0].second, found[1].first + "|" + found[1].second};
    EXPECT_EQ(firstTwo, (std::set<std::string>{library + "/dining.dwg|CHAIR", library + "/furniture.dwg|CHAIR"})) << out;

    // The text report: the target, then one line a suggestion in the same order.
    std::string text = tsTestReadFile(pathAfter(out, "Text report created: "));
    EXPECT_EQ(text.rfind("Target:\n", 0), 0u) << text;
    EXPECT_NE(text.find("\tCHAIR\nSuggestions:\n" + found[0].first + "\tCHAIR\n" + found[1].first + "\tCHAIR"),
              std::string::npos)
        << text;

    // The page: one table, a header and a row a result, each value in its cell.
    std::string page = pathAfter(out, "Html created: ");
    ASSERT_FALSE(page.empty()) << out;
    auto rows = checkHtml(page);
    ASSERT_EQ(rows.size(), found.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 9u);
        EXPECT_EQ(rows[i][0], found[i].first);
        EXPECT_EQ(rows[i][1], found[i].second);
        EXPECT_EQ(rows[i][2].size(), 40u) << "the path hash";
    }
    // Each value in its cell, as the result file holds it.
    Json::Value result;
    std::istringstream resultText(tsTestReadFile(pathAfter(out, "Suggest result json file: ")));
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), resultText, &result, &errors)) << errors;
    ASSERT_EQ(result["blocks"].size(), rows.size());
    for (Json::ArrayIndex i = 0; i < result["blocks"].size(); ++i) {
        const Json::Value& b = result["blocks"][i];
        EXPECT_EQ(rows[i][0], b["dwgPath"].asString()) << "named in the result file, also from the local cache";
        EXPECT_EQ(rows[i][2], b["dwgPathHash"].asString());
        EXPECT_EQ(rows[i][3], b["code"].asString());
        EXPECT_EQ(rows[i][4], std::to_string(b["index"].asInt()));
        EXPECT_EQ(rows[i][5], b["handle"].asString());
        char distance[32];
        // The page shows four decimals, so a distance of 0.5 has to appear as 0.5000.
        std::snprintf(distance, sizeof distance, "%.4f", b["distOrScore"].asFloat());
        EXPECT_EQ(rows[i][6], distance);
    }

    EXPECT_EQ(shell.quit(), 0);
}

// Runs the whole test twice, with BLOCKINDEXINGLOCAL at 0 and at 1; the expected results are the
// same for both.
INSTANTIATE_TEST_SUITE_P(BlockIndexingLocal, BlockSearchShell, ::testing::Values(0, 1));

TEST(BlockSearchShellHtml, NamesThatLookLikeMarkupStayText) {
    // The folder name tests the escaping in the settings and in the page's paths, the block name
    // the escaping of cell text. If the name reached the page unescaped, the script check in
    // kHtmlCheck would fail.
    std::string folder = tsTestMakeFolder("a&b <i>");
    const char16_t* name = u"<script>alert(1)</script>\"'";
    {
        // The inner scope ends the database before the shell opens the saved file.
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        TsDbObjectId block = b.block(name);
        b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(10, 0, 0), block);
        b.circle(TsGePoint3d(5, 5, 0), 3, block);
        // Places the block in the drawing, which gives the later L answer a reference to pick.
        b.reference(name, TsGePoint3d(0, 0, 0));
        ASSERT_EQ(b.status(), Tsro::eOk);
        ASSERT_EQ(db.saveAs(TsString(folder + "/marks.dwg")), Tsro::eOk);
    }
    registerLibraries({folder});
    Shell shell(folder + "/marks.dwg");
    shell.send("BLOCKINDEX\n");
    shell.send("BlockReplaceTest\nL");
    ASSERT_TRUE(shell.waitFor("Text report created: ")) << shell.output();
    std::string out = shell.output();
    auto rows = checkHtml(pathAfter(out, "Html created: "));
    ASSERT_FALSE(rows.empty()) << out;
    EXPECT_EQ(rows[0][0], folder + "/marks.dwg");
    EXPECT_EQ(rows[0][1], TsString(name).toUtf8());
    EXPECT_EQ(shell.quit(), 0);
}
