// TsMgd.dll's current block file list: the drawings of the libraries the user's settings keep,
// walked without link loops, sorted, each once in one absolute, lexically normal spelling.

#include "host/ed/shell.h"
#include "host/kel/blocksearch/libraries.h"
#include "host/pal/fs.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// EXPECT is used because ASSERT cannot return from a function that has a result.
TsString librariesKey() {
    TsHostApplicationServices* app = tsdbHostApplicationServices();
    TsString profile;
    EXPECT_TRUE(app->currentProfile(profile));
    return app->userProductRegistryKey() + u"\\Profiles\\" + profile + u"\\Dialogs\\Palisade\\BlockLibraries";
}

void storeLibrary(int position, const std::string& json) {
    TsString text(json);
    // Only the quotes are encoded; the "&" and "<i>" of the folder names go into the stored text
    // as they are.
    text.replace(u"\"", u"&quot;");
    ASSERT_EQ(tsRegWriteString(TS_HKEY_CURRENT_USER, librariesKey(), TsString::format(u"Library%d", position), text),
              TsReg::Success);
}

std::string local(const std::string& path, bool folder = true) {
    return "{\"IsFolder\":" + std::string(folder ? "true" : "false") + ",\"RelativePath\":\"" + path +
           "\",\"TechnologyUtilized\":\"Local\",\"AccessTime\":1}";
}

}  // namespace

TEST(CurrentBlockFileList, TheLibrariesDrawingsFromTheManagedModule) {
    tsHostShell().startup(TsHostRole::Shell);
    // "&", "<" and ">" in the folder name show that reading the stored text back does not damage a
    // path holding markup characters.
    std::string root = tsTestMakeFolder("libs");
    tsPalCreateFolders(TsString(root + "/a&b <i>/sub"));
    tsPalCreateFolders(TsString(root + "/other"));
    for (const char* f : {"/a&b <i>/z.dwg", "/a&b <i>/sub/y.DWG", "/a&b <i>/notes.txt", "/other/x.dwg", "/single.dwg"})
        tsTestWriteFile(root + f, "x");
    // The link leads back to its own ancestor, so a walk that followed it would list the same
    // drawings again under longer paths.
    ASSERT_EQ(::symlink((root + "/a&b <i>").c_str(), (root + "/a&b <i>/sub/back").c_str()), 0);
    storeLibrary(1, local(root + "/a&b <i>/./"));
    storeLibrary(2, "{\"RelativePath\":\"Blocks\",\"TechnologyUtilized\":\"Box\",\"IsFolder\":true}");  // no local folder here
    storeLibrary(3, local(root + "/other/../single.dwg", false));
    storeLibrary(4, local(root + "/a&b <i>"));  // the same folder again
    storeLibrary(5, "not JSON");
    storeLibrary(6, local(root + "/missing"));
    storeLibrary(8, local(root + "/other"));  // after a gap: not a position of the list

    void* module = dlopen((tsTestBinDir() + "/TsMgd.dll").c_str(), RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    using ListFn = void (*)(std::vector<TsString>*);
    // dlsym gives an untyped pointer: this signature has to be kept equal to the module's function
    // by hand.
    auto list = reinterpret_cast<ListFn>(dlsym(module, "tsmgdGetCurrentBlockFileList"));
    ASSERT_NE(list, nullptr);
    // The old entry must be gone afterwards, so the function replaces the contents and does not
    // append.
    std::vector<TsString> files{u"left over"};
    list(&files);
    std::vector<std::string> names;
    for (const TsString& f : files) names.push_back(f.toUtf8());
    // "sub/y.DWG" sorts before "z.dwg", and its capitals do not keep it out. Libraries 1 and 4 are
    // one folder and give each drawing once. x.dwg is absent because its library is stored at 8,
    // behind the empty position 7.
    EXPECT_EQ(names, (std::vector<std::string>{root + "/a&b <i>/sub/y.DWG", root + "/a&b <i>/z.dwg", root + "/single.dwg"}));
    list(nullptr);  // nothing to fill: nothing happens
    dlclose(module);

    // Positions 1, 3, 4 and 6 count. Position 2 is not "Local", 5 does not parse and 8 lies behind
    // the gap. The repeated folder stays in this list; duplicates are dropped only among the
    // files.
    EXPECT_EQ(tsBlockLibraryPaths().size(), 4u) << "the local libraries, in stored order, missing ones too";
}
