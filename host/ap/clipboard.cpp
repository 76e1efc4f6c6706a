// The clipboard and its commands COPYCLIP and PASTECLIP.

#include "host/ap/clipboard.h"

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/ed/hostcommands.h"
#include "host/ed/paste.h"
#include "host/ed/print.h"
#include "host/pal/fs.h"
#include "host/pal/process.h"
#include "host/pal/temp.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The record names the clipboard's drawing (a file of the folder) and, on its second line, the
// drawing it was copied from as the file system names it.
constexpr const char16_t* kRecordName = u"clipboard.txt";
constexpr std::size_t kRecordLimit = 65536;

bool isClipDrawingName(const TsString& name) {
    return name.startsWith(u"clip-") && name.endsWith(u".dwg") && name.find(u'/') == TsString::npos &&
           name.find(u'\\') == TsString::npos && name.length() < 128;
}

}  // namespace

TsString tsapClipboardFolder() {
    TsString root = tsPalTempRoot();
    if (root.isEmpty()) return TsString();
    TsString folder = tsPalJoin(root, u"Clipboard");
    std::string native = tsPalNativePath(folder);
    mkdir(native.c_str(), 0700);
    // Our own real folder only: a link could send the clipboard anywhere.
    struct stat st;
    if (lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return TsString();
    return folder;
}

bool tsapClipboardPut(TsDbDatabase& content, const TsString& sourceDrawing, TsString& error) {
    TsString folder = tsapClipboardFolder();
    if (folder.isEmpty()) {
        error = u"the host's temporary folder cannot be used";
        return false;
    }
    static int counter = 0;
    TsString name = TsString::format(u"clip-%d-%d.dwg", tsPalProcessId(), ++counter);
    Tsro::ErrorStatus es = content.saveAs(tsPalJoin(folder, name));
    if (es != Tsro::eOk) {
        error = TsApInput::statusText(es);
        return false;
    }
    std::string record = name.toUtf8() + "\n" + tsPalNativePath(sourceDrawing) + "\n";
    if (!tsPalWriteFileAtomic(tsPalJoin(folder, kRecordName), record, &error)) {
        tsPalRemoveFile(tsPalJoin(folder, name));
        return false;
    }
    // Earlier contents go; another copy of the host may still be reading one, and then tells why.
    for (const TsString& entry : tsPalListFolder(folder))
        if (entry != name && isClipDrawingName(entry)) tsPalRemoveFile(tsPalJoin(folder, entry));
    return true;
}

bool tsapClipboardGet(std::unique_ptr<TsDbDatabase>& content, TsString& sourceDrawing, TsString& error) {
    content.reset();
    sourceDrawing.clear();
    TsString folder = tsapClipboardFolder();
    std::string record;
    if (folder.isEmpty() || !tsPalReadFile(tsPalJoin(folder, kRecordName), record, kRecordLimit)) {
        error = u"the clipboard is empty";
        return false;
    }
    size_t first = record.find('\n');
    size_t second = first == std::string::npos ? std::string::npos : record.find('\n', first + 1);
    TsString name(record.substr(0, first));
    if (second == std::string::npos || !isClipDrawingName(name)) {
        error = u"the clipboard holds no drawing";
        return false;
    }
    sourceDrawing = tsPalPathFromNative(std::string_view(record).substr(first + 1, second - first - 1));
    auto db = std::make_unique<TsDbDatabase>(false, true);
    Tsro::ErrorStatus es = db->readDwgFile(tsPalJoin(folder, name));
    if (es != Tsro::eOk) {
        error = TsApInput::statusText(es);
        return false;
    }
    content = std::move(db);
    return true;
}

// Copies the selected objects to the clipboard, with the name of their drawing.
TS_HOST_COMMAND(COPYCLIP) {
    TsApDocument* doc = tsCurDoc();
    if (!doc) return;
    TsDbObjectIdArray ids;
    if (TsApInput::selectObjects(u"\nSelect objects: ", ids) != TsRt::Normal || ids.empty()) return;
    TsDbDatabase* out = nullptr;
    Tsro::ErrorStatus es = doc->database()->wblock(out, ids, TsGePoint3d());
    std::unique_ptr<TsDbDatabase> copy(out);
    TsString error;
    if (es != Tsro::eOk) error = TsApInput::statusText(es);
    else if (tsapClipboardPut(*copy, doc->isNamedDrawing() ? doc->fileName() : TsString(), error)) {
        tsutPrintf(u"\n%d objects copied to the clipboard.", static_cast<int>(ids.size()));
        return;
    }
    tsutPrintf(u"\nThe objects cannot be copied to the clipboard: %s.", error);
}

// Inserts the clipboard's objects at a point. Blocks whose names the drawing has keep the
// drawing's definitions. While the objects are copied in, the host reports the drawing they were
// copied from as the paste's source.
TS_HOST_COMMAND(PASTECLIP) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    if (!db) return;
    std::unique_ptr<TsDbDatabase> clip;
    TsString source, error;
    if (!tsapClipboardGet(clip, source, error)) {
        tsutPrintf(u"\nNothing can be pasted: %s.", error);
        return;
    }
    TsGePoint3d at;
    if (TsApInput::getPoint(u"\nSpecify insertion point: ", at) != TsRt::Normal) return;
    struct PasteSource {
        explicit PasteSource(const TsString& p) { tsedSetInsertPasteSourceFilePath(p); }
        ~PasteSource() { tsedSetInsertPasteSourceFilePath(TsString()); }
    } pasting(source);
    TsGeMatrix3d move = TsGeMatrix3d::translation(at - clip->insbase());
    Tsro::ErrorStatus es = db->insert(move, clip.get());
    if (es != Tsro::eOk) tsutPrintf(u"\nThe clipboard cannot be pasted: %s.", TsApInput::statusText(es));
}
