/*
 * Keeps a record, shared by the whole process, of which documents have a block definition open for
 * editing, and mirrors the current document's state into BLOCKEDITOR. An entry in the map means
 * open, its absence closed. Opening and closing change the map first and then refresh the
 * variable; a document manager reactor does the same when documents switch or go away.
 */
#include "host/ap/blockeditor.h"

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/database.h"
#include "host/rx/sysvar.h"

#include <map>

namespace {

std::map<const TsApDocument*, TsDbObjectId>& openEditors() {
    static auto* byDocument = new std::map<const TsApDocument*, TsDbObjectId>();
    return *byDocument;
}

// BLOCKEDITOR follows the current document.
void syncBlockEditorVariable() {
    TsRxVariablesDictionary* vars = TsRxVariablesDictionary::get();
    TsRxVariable* v = vars ? vars->getVariable(u"BLOCKEDITOR") : nullptr;
    if (!v) return;
    bool open = openEditors().count(tsCurDoc()) != 0;
    v->setValue(TsVarValue::ofShort(open ? 1 : 0), nullptr, true);
}

class DocumentWatch : public TsApDocManagerReactor {
public:
    void documentBecameCurrent(TsApDocument*) override { syncBlockEditorVariable(); }
    // The entry goes before the document does: the key is a bare address, which a later document
    // could be given again.
    void documentToBeDestroyed(TsApDocument* doc) override { openEditors().erase(doc); }
    // Closing the last document makes no other one current, so this refresh is what brings the
    // variable back to 0.
    void documentDestroyed(const TsString&) override { syncBlockEditorVariable(); }
};

}  // namespace

TsAuthEnvironServices::TsAuthEnvironServices() {
    static auto* watch = new DocumentWatch();
    tsDocManagerPtr()->addReactor(watch);
}

TsAuthEnvironServices* TsAuthEnvironServices::getHost() {
    static auto* host = new TsAuthEnvironServices();
    return host;
}

TsDbObjectId TsAuthEnvironServices::blockBeingEdited() const { return blockBeingEdited(tsCurDoc()); }

TsDbObjectId TsAuthEnvironServices::blockBeingEdited(const TsApDocument* doc) const {
    auto it = openEditors().find(doc);
    return it == openEditors().end() ? TsDbObjectId() : it->second;
}

Tsro::ErrorStatus TsAuthEnvironServices::openBlockEditor(TsApDocument* doc, TsDbObjectId block) {
    TsDbDatabase* db = doc ? doc->database() : nullptr;
    if (!db || block.database() != db) return Tsro::eInvalidInput;
    if (openEditors().count(doc)) return Tsro::eInvalidOpenState;
    TsDbObjectPointer<TsDbBlockTableRecord> btr(block, TsDb::kForRead);
    if (!btr) return Tsro::eInvalidInput;
    if (btr->isLayout() || btr->isFromExternalReference() || btr->isAnonymous() || btr->isDependent())
        return Tsro::eNotApplicable;
    // The document need not be the current one; BLOCKEDITOR then goes on telling of the current
    // document.
    openEditors()[doc] = block;
    syncBlockEditorVariable();
    return Tsro::eOk;
}

Tsro::ErrorStatus TsAuthEnvironServices::closeBlockEditor(TsApDocument* doc) {
    if (!openEditors().erase(doc)) return Tsro::eNotApplicable;
    syncBlockEditorVariable();
    return Tsro::eOk;
}
