// The host pieces of the block helpers as the real binaries have them: the attribute-edit module
// attedit.pmx loaded by name through the dynamic linker, the module's exported block queries found
// by name, and the shell's answers file for dialogs.

#include "host/ap/blockeditor.h"
#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/text.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/rx/dynlinker.h"
#include "host/rx/service.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// The last test runs the shell as a separate process from this path, whereas the fixture's tests
// load modules into the test process itself.
std::string tessaro() { return tsTestBinDir() + "/tessaro"; }

// Sets up the host inside the test process. The search path added in SetUp is what lets the tests
// load a module by its bare file name.
class LoadedModules : public ::testing::Test {
protected:
    void SetUp() override {
        tsHostShell().startup(TsHostRole::Shell);
        tsrxDynamicLinker()->addSearchPath(TsString(tsTestBinDir()));
        doc = tsDocManagerPtr()->newDocument();
    }
    // The input queue is a singleton that outlives the test, so an answer left unread here would
    // be taken by a prompt of the next test.
    void TearDown() override { TsEdInput::instance().clear(); }
    TsApDocument* doc = nullptr;
};

}  // namespace

TEST_F(LoadedModules, TheAttributeEditModuleOffersItsDialogByName) {
    TsDbDrawingBuilder b(doc->database());
    TsDbObjectId door = b.block(u"Door");
    // The final check takes the front of the reference's attribute list, so the block needs an
    // attribute definition before the reference is made. The value 1 comes back in the printed
    // prompt as NO <1>.
    b.attributeDefinition(door, u"NO", u"Number?", u"1", TsGePoint3d());
    TsDbObjectId ref = b.reference(u"Door", TsGePoint3d());

    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    ASSERT_TRUE(tsrxLoadModule(u"ATTEDIT.PMX", false, true));  // names ignore case
    ASSERT_TRUE(tsrxServiceIsRegistered(u"MrvnAttributes"));
    // The lookup goes by service name, not by file name. The address comes back untyped, so the
    // cast has to match the exported function's real signature; the compiler cannot check it.
    auto edit = reinterpret_cast<void (*)()>(linker->getSymbolAddressOfService(u"MrvnAttributes", "MFCAttributeEditLast"));
    ASSERT_NE(edit, nullptr);
    // The answer has to be queued before the call, because edit() takes no arguments and reads its
    // new value from this queue.
    TsEdInput::instance().pushAnswer(u"42");
    TsOutputCapture out;
    edit();
    auto* attribute = TsDbAttribute::cast(TsDbBlockReference::cast(ref.object())->attributeIds().front().object());
    EXPECT_EQ(attribute->textString(), TsString(u"42"));
    EXPECT_NE(out.text().find(u"NO <1>: 42"), TsString::npos) << out.text();

    // The service goes away with its module, so the edit pointer must not be called from here on.
    EXPECT_TRUE(linker->unloadModule(u"attedit.pmx"));
    EXPECT_FALSE(tsrxServiceIsRegistered(u"MrvnAttributes"));
}

TEST_F(LoadedModules, TheBlocksModuleExportsItsBlockQueries) {
    TsDbDrawingBuilder b(doc->database());
    b.block(u"Knob");
    TsDbObjectId door = b.block(u"Door");
    // Knob is placed inside Door and not beside it, so the reference to Door reaches Knob through
    // one level of nesting.
    b.reference(u"Knob", TsGePoint3d(), door);
    TsDbObjectId ref = b.reference(u"Door", TsGePoint3d());

    TsRxDynamicLinker* linker = tsrxDynamicLinker();
    ASSERT_TRUE(tsrxLoadModule(u"TsBlock.cmx", false));
    using IsReferenced = bool (*)(const TsString&, const TsDbObjectIdArray&);
    using EditedBlock = bool (*)(TsDbObjectId&);
    auto isReferenced = reinterpret_cast<IsReferenced>(linker->getSymbolAddress(u"TsBlock.cmx", "tsedIsBlockReferenced"));
    auto edited = reinterpret_cast<EditedBlock>(linker->getSymbolAddress(u"TsBlock.cmx", "BUgetBEditBTR"));
    ASSERT_NE(isReferenced, nullptr);
    ASSERT_NE(edited, nullptr);
    // The list holds just a Door reference, so a true result for Knob shows that the query looks
    // inside the referenced block. Gate is not defined at all and gives false.
    EXPECT_TRUE(isReferenced(u"Knob", {ref}));
    EXPECT_FALSE(isReferenced(u"Gate", {ref}));
    TsDbObjectId id;
    // With no block editor open the query reports false; once the editor is open on Door it
    // reports true and fills id.
    EXPECT_FALSE(edited(id));
    ASSERT_EQ(TsAuthEnvironServices::getHost()->openBlockEditor(doc, door), Tsro::eOk);
    EXPECT_TRUE(edited(id));
    EXPECT_EQ(id, door);
    TsAuthEnvironServices::getHost()->closeBlockEditor(doc);
    EXPECT_TRUE(linker->unloadModule(u"TsBlock.cmx"));
}

TEST(ShellAnswers, TheAnswersFileMustBeReadable) {
    std::string folder = tsTestMakeFolder("answers");
    tsTestWriteFile(folder + "/answers.txt", "# the dialogs of this session\n1001\nlink\n1002\n");
    TsTestProcessResult ok = tsTestRun(tessaro(), {"--answers", folder + "/answers.txt"}, "SELECT\n\nQUIT\n");
    EXPECT_EQ(ok.exitCode, 0) << ok.output;
    TsTestProcessResult bad = tsTestRun(tessaro(), {"--answers", folder + "/missing.txt"}, "QUIT\n");
    // The same QUIT ends the first run with 0, so 2 here shows that the unreadable file stopped
    // the shell.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.output.find("cannot read answers"), std::string::npos) << bad.output;
}
