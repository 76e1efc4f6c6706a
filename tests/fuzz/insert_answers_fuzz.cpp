// The command-line insertion's answers on arbitrary bytes: the lines (split at new lines and ';', as
// the shell splits them) answer -INSERTCONTENT and then -INSERTDRAWINGASBLOCK in a drawing with a
// block of its own, with a small library drawing on the support path ("lib.dwg": CHAIR, TABLE).
// Quoted paths, "~", "?", names, points and cancels all meet the real commands; nothing may crash
// or throw.
#include "host/ap/docman.h"
#include "host/ap/findfile.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/appservices.h"
#include "host/rx/dynlinker.h"
#include "tsblock/module/entry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

bool start() {
    tsHostShell().startup(TsHostRole::Shell);
    tsedSetOutputSink([](const TsString&) {});
    tsrxDynamicLinker()->loadLinkedModule(u"TsBlock.cmx", &tsrxEntryPoint);
    TsString folder = tsPalMakeTempFolder(u"insert-answers-fuzz");
    TsDbDatabase lib;
    TsDbDrawingBuilder b(&lib);
    b.circle(TsGePoint3d(), 1, b.block(u"CHAIR"));
    b.line(TsGePoint3d(), TsGePoint3d(2, 0, 0), b.block(u"TABLE"));
    b.reference(u"CHAIR", TsGePoint3d());
    lib.saveAs(tsPalJoin(folder, u"lib.dwg"));
    tsapSetSupportPath({folder});
    // No dialog is shown: "~" asks for the file on the command line too.
    TsHostApplicationServices::current()->setScriptActive(true);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = start();
    (void)started;
    TsApDocument* doc = tsDocManagerPtr()->newDocument();
    TsDbDrawingBuilder(doc->database()).block(u"OWN");
    TsEdInput& input = TsEdInput::instance();
    input.clear();
    std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    for (;;) {
        size_t nl = bytes.find('\n', start);
        input.pushLine(TsString(bytes.substr(start, nl == std::string::npos ? std::string::npos : nl - start)));
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    try {
        tsedRunCommand(u"-INSERTCONTENT");
        tsedRunCommand(u"-INSERTDRAWINGASBLOCK");
    } catch (...) {
        __builtin_trap();
    }
    input.clear();
    tsDocManagerPtr()->closeDocument(doc);
    return 0;
}
