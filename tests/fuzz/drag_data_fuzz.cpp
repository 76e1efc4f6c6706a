// The palette's drag data on arbitrary bytes: the first line is the source path, the rest the block
// name (a first byte '*' makes it the whole-file variant with that name). A relative path is taken in
// a folder that holds a small library ("lib.dwg": CHAIR, TABLE). The template is built when the
// source opens, and removed again; nothing may crash or throw, and a template path is given exactly
// when the build succeeded.
#include "host/ap/docman.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/rx/appservices.h"
#include "host/rx/dynlinker.h"
#include "tsblock/insert/drag_drop.h"
#include "tsblock/module/entry.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

TsString& libraryFolder() {
    static TsString folder;
    return folder;
}

bool start() {
    tsHostShell().startup(TsHostRole::Shell);
    tsedSetOutputSink([](const TsString&) {});
    tsrxDynamicLinker()->loadLinkedModule(u"TsBlock.cmx", &tsrxEntryPoint);
    TsString folder = libraryFolder() = tsPalMakeTempFolder(u"drag-data-fuzz");
    TsDbDatabase lib;
    TsDbDrawingBuilder b(&lib);
    b.circle(TsGePoint3d(), 1, b.block(u"CHAIR"));
    b.line(TsGePoint3d(), TsGePoint3d(2, 0, 0), b.block(u"TABLE"));
    b.attributeDefinition(lib.modelSpaceId(), u"TAG", u"Tag?", u"T", TsGePoint3d());
    lib.saveAs(tsPalJoin(folder, u"lib.dwg"));
    TsHostApplicationServices::current()->setScriptActive(true);  // the missing-file dialog shows nothing
    tsDocManagerPtr()->newDocument();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = start();
    if (!started) return 0;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    const bool snapshot = !bytes.empty() && bytes[0] == '*';
    if (snapshot) bytes.erase(0, 1);
    size_t nl = bytes.find('\n');
    TsString path(bytes.substr(0, nl)), name(nl == std::string::npos ? std::string() : bytes.substr(nl + 1));
    if (!path.isEmpty() && !path.startsWith(u"/")) path = tsPalJoin(libraryFolder(), path);
    try {
        std::unique_ptr<TsBlockDragDropData> drag;
        if (snapshot) drag = std::make_unique<TsBlockSnapshotDragDropData>(path, name);
        else drag = std::make_unique<TsBlockDragDropData>(path, name);
        if (drag->isSourceValid()) {
            Tsro::ErrorStatus es = drag->generateTemplateFile();
            if ((es == Tsro::eOk) == drag->templatePath().isEmpty()) __builtin_trap();
            if (es == Tsro::eOk) tsPalRemoveFile(drag->templatePath());
        }
    } catch (...) {
        __builtin_trap();
    }
    return 0;
}
