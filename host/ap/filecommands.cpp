// The host's file commands: OPEN, SAVE, QSAVE and SAVEAS.

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/db/database.h"
#include "host/ed/hostcommands.h"
#include "host/ed/print.h"

namespace {

void saveTo(TsApDocument* doc, const TsString& path) {
    Tsro::ErrorStatus es = doc->save(path);
    if (es == Tsro::eOk) {
        tsutPrintf(u"\nSaved %s.", doc->fileName());
        return;
    }
    const TsString& why = doc->database() ? doc->database()->lastWriteMessage() : TsString();
    TsString text = TsString::format(u"Cannot save \"%s\": %s%s%s.", path.isEmpty() ? doc->fileName() : path,
                                     TsApInput::statusText(es), why.isEmpty() ? u"" : u" (", why);
    if (!why.isEmpty()) text += u")";
    tsutPrintf(u"\n%s", text);
    tsHostCommandFailed(text);
}

void saveAs(TsApDocument* doc) {
    TsString path;
    TsString prompt = TsString::format(u"\nEnter file name <%s>: ", doc->fileName());
    if (TsApInput::getText(prompt, path, true) != TsRt::Normal) return;
    path = path.trimmed();
    if (path.isEmpty()) path = doc->fileName();
    saveTo(doc, path);
}

void quickSave() {
    TsApDocument* doc = tsCurDoc();
    if (!doc) return;
    if (doc->isUnnamed()) saveAs(doc);
    else saveTo(doc, TsString());
}

}  // namespace

// Opens a drawing file as a document (or makes its open document current).
TS_HOST_COMMAND(OPEN) {
    TsString path;
    if (TsApInput::getText(u"\nEnter name of drawing to open: ", path, true) != TsRt::Normal) return;
    path = path.trimmed();
    if (path.isEmpty()) return;
    Tsro::ErrorStatus es = Tsro::eOk;
    TsApDocument* doc = tsDocManagerPtr()->openDocument(path, &es);
    const TsString& said = tsDocManagerPtr()->lastOpenMessage();
    if (!doc) {
        // The reason names the line of a damaged file.
        TsString text = TsString::format(u"Cannot open \"%s\": %s", path, TsApInput::statusText(es));
        if (!said.isEmpty()) text += TsString::format(u" (%s)", said);
        tsutPrintf(u"\n%s.", text);
        tsHostCommandFailed(text);
        return;
    }
    if (!said.isEmpty()) tsutPrintf(u"\n%s: %s.", doc->fileName(), said);
}

// Both save under the drawing's name, asking for one when the drawing was never saved.
TS_HOST_COMMAND(QSAVE) { quickSave(); }
TS_HOST_COMMAND(SAVE) { quickSave(); }

TS_HOST_COMMAND(SAVEAS) {
    if (TsApDocument* doc = tsCurDoc()) saveAs(doc);
}
