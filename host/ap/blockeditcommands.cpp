// The host's commands that edit blocks in place and attach other drawings: BEDIT and -BEDIT,
// BCLOSE, REFEDIT, REFCLOSE and -XREF.

#include "host/ap/blockeditor.h"
#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/ap/longtransmgr.h"
#include "host/ap/xref.h"
#include "host/base/resultcodes.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/ed/hostcommands.h"
#include "host/ed/print.h"
#include "host/rx/event.h"

namespace {

// Turns typed answers into calls on the block editor, the long transaction manager and the xref
// functions, and prints how they ended. Names are looked up through blockNamed, which gives a null
// id when the table does not open or has no such name, so callers must test what they get. The
// block and reference editing commands work on the current document, the xref ones on the working
// database; -XREF checks that there is one before it calls its helpers, which do not check again.
TsDbObjectId blockNamed(TsDbDatabase* db, const TsString& name) {
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    TsDbObjectId id;
    if (table) table->getAt(name, id);
    return id;
}

void openBlockEditor() {
    TsApDocument* doc = tsCurDoc();
    if (!doc || !doc->database()) return;
    TsString name;
    // Cancelling, or a name that is empty after trimming, ends the command without a message.
    if (TsApInput::getText(u"\nEnter block name: ", name, true) != TsRt::Normal) return;
    name = name.trimmed();
    if (name.isEmpty()) return;
    TsDbObjectId block = blockNamed(doc->database(), name);
    if (block.isNull()) {
        tsutPrintf(u"\nBlock \"%s\" not found.", name);
        return;
    }
    switch (TsAuthEnvironServices::getHost()->openBlockEditor(doc, block)) {
        case Tsro::eOk: tsutPrintf(u"\nEditing block \"%s\".", name); break;
        case Tsro::eInvalidOpenState: tsutPrint(u"\nThe block editor is open already."); break;
        default: tsutPrintf(u"\nBlock \"%s\" cannot be edited in the block editor.", name); break;
    }
}

void fireXrefSubCommand(int subCommand) {
    // Without an event object nobody is told, and the command goes on as usual.
    if (TsRxEvent* events = tsrxEvent()) events->fireXrefSubCommandStart(tsdbWorkingDatabase(), subCommand);
}

const char16_t* statusName(TsDb::XrefStatus s) {
    switch (s) {
        case TsDb::kXrfResolved: return u"Loaded";
        case TsDb::kXrfUnloaded: return u"Unloaded";
        case TsDb::kXrfUnreferenced: return u"Unreferenced";
        case TsDb::kXrfFileNotFound: return u"Not found";
        case TsDb::kXrfUnresolved: return u"Unresolved";
        // An empty text and not null, because callers pass the result straight to tsutPrintf.
        default: return u"";
    }
}

void listXrefs() {
    TsDbXrefGraph graph;
    if (tsedGetCurDwgXrefGraph(graph) != Tsro::eOk) return;
    tsutPrint(u"\nExternal references.");
    // Starts at 1 because node 0 is the drawing itself and not one of its references. A graph with
    // only that node prints just the heading.
    for (size_t i = 1; i < graph.numNodes(); ++i) {
        const TsDbXrefGraphNode& n = graph.node(i);
        tsutPrintf(u"\n  %s\"%s\" %s: %s", n.isNested() ? u"  " : u"", n.name(), n.pathName(),
                   statusName(n.xrefStatus()));
    }
}

void attachXref(bool overlay) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    // Listeners are told before the first question, so they also hear of an attachment that the
    // user then cancels.
    fireXrefSubCommand(overlay ? TsXrefSubCommand::Overlay : TsXrefSubCommand::Attach);
    TsString path;
    if (TsApInput::getText(u"\nEnter name of file to attach: ", path, true) != TsRt::Normal) return;
    path = path.trimmed();
    if (path.isEmpty()) return;
    TsGePoint3d at;
    // Only a cancel stops here. Enter leaves the point at its default, the origin offered in the
    // prompt. The question comes before the attachment, so cancelling leaves the database
    // unchanged.
    if (TsApInput::getPoint(u"\nSpecify insertion point <0,0,0>: ", at, nullptr, true) == TsRt::Cancel) return;
    TsDbObjectId block;
    Tsro::ErrorStatus es = tsdbAttachXref(db, path, TsString(), overlay, block);
    if (es != Tsro::eOk) {
        tsutPrintf(u"\nCannot attach \"%s\": %s.", path, TsApInput::statusText(es));
        return;
    }
    TsApInput::appendToCurrentSpace(new TsDbBlockReference(at, block));
    // Success above does not mean that the file was found: the reference is inserted in either
    // case, and the status decides which message appears.
    TsDb::XrefStatus status = tsdbXrefStatus(block);
    if (status == TsDb::kXrfResolved) tsutPrintf(u"\n\"%s\" attached.", path);
    else tsutPrintf(u"\n\"%s\" attached: %s.", path, statusName(status));
}

void changeXref(int subCommand) {
    TsDbDatabase* db = tsdbWorkingDatabase();
    fireXrefSubCommand(subCommand);
    TsString name;
    if (TsApInput::getText(u"\nEnter xref name: ", name, true) != TsRt::Normal) return;
    name = name.trimmed();
    if (name.isEmpty()) return;
    TsDbObjectId block = blockNamed(db, name);
    auto* btr = TsDbBlockTableRecord::cast(block.object());
    // Turns ordinary blocks away, so that the calls below only get external references.
    if (!btr || !btr->isFromExternalReference()) {
        tsutPrintf(u"\nNo external reference \"%s\".", name);
        return;
    }
    // Whatever is neither Unload nor Reload detaches, so a further sub-command needs a branch of
    // its own here.
    Tsro::ErrorStatus es = subCommand == TsXrefSubCommand::Unload   ? tsdbUnloadXref(block)
                           : subCommand == TsXrefSubCommand::Reload ? tsdbReloadXref(block)
                                                                    : tsdbDetachXref(block);
    if (es != Tsro::eOk) tsutPrintf(u"\n\"%s\": %s.", name, TsApInput::statusText(es));
}

}  // namespace

TS_HOST_COMMAND(BEDIT) { openBlockEditor(); }
TS_HOST_COMMAND_NAMED(MinusBedit, u"-BEDIT") { openBlockEditor(); }

TS_HOST_COMMAND(BCLOSE) {
    // Success prints nothing; each other result is told as an editor that is not open.
    if (TsAuthEnvironServices::getHost()->closeBlockEditor(tsCurDoc()) != Tsro::eOk)
        tsutPrint(u"\nThe block editor is not open.");
}

// Edits the block of a selected reference in place.
TS_HOST_COMMAND(REFEDIT) {
    TsApDocument* doc = tsCurDoc();
    if (!doc) return;
    TsDbObjectIdArray ids;
    if (TsApInput::selectObjects(u"\nSelect reference: ", ids) != TsRt::Normal) return;
    for (TsDbObjectId id : ids) {
        // The first block reference in the selection decides, as each case below returns. With a
        // line and two references selected, the line is passed over and the second reference is
        // never tried.
        if (!TsDbBlockReference::cast(id.object())) continue;
        TsDbObjectId lt;
        switch (tsapLongTransactionManager()->beginReferenceEdit(doc, id, lt)) {
            case Tsro::eOk: tsutPrint(u"\nReference editing started."); return;
            case Tsro::eInvalidOpenState: tsutPrint(u"\nA reference is being edited already."); return;
            default: tsutPrint(u"\nThe reference cannot be edited in place."); return;
        }
    }
    // Reached only when the selection holds no block reference at all.
    tsutPrint(u"\nNo reference selected.");
}

TS_HOST_COMMAND(REFCLOSE) {
    if (tsapLongTransactionManager()->endReferenceEdit(tsCurDoc()) == Tsro::eOk) tsutPrint(u"\nReference editing ended.");
    else tsutPrint(u"\nNo reference is being edited.");
}

TS_HOST_COMMAND_NAMED(MinusXref, u"-XREF") {
    if (!tsdbWorkingDatabase()) return;
    TsString option;
    int rc = TsApInput::getKeyword(u"\nEnter an option [?/Attach/Overlay/Unload/Reload/Detach] <Attach>: ",
                                   {u"?", u"Attach", u"Overlay", u"Unload", u"Reload", u"Detach"}, option, true);
    // Enter alone gives None and takes the default named in the prompt; a cancel or another result
    // ends the command.
    if (rc == TsRt::None) option = u"Attach";
    else if (rc != TsRt::Normal) return;
    // The last branch detaches without a comparison. A keyword added to the list above but not to
    // this chain would therefore detach a reference.
    if (option == u"?") listXrefs();
    else if (option == u"Attach") attachXref(false);
    else if (option == u"Overlay") attachXref(true);
    else if (option == u"Unload") changeXref(TsXrefSubCommand::Unload);
    else if (option == u"Reload") changeXref(TsXrefSubCommand::Reload);
    else changeXref(TsXrefSubCommand::Detach);
}
