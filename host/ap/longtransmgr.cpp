/*
 * Keeps one map from document to the long transaction of its running reference edit.
 * beginReferenceEdit adds a long-transaction object to the drawing and then the map entry,
 * endReferenceEdit removes both, and REFEDITNAME reads the name through the same map. The first
 * call of tsapLongTransactionManager creates the manager, whose constructor registers the reactor
 * that drops the entries of closing documents.
 */
#include "host/ap/longtransmgr.h"

#include "host/ap/docman.h"
#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/longtrans.h"
#include "host/rx/sysvar.h"

#include <map>

namespace {

std::map<const TsApDocument*, TsDbObjectId>& edits() {
    static auto* byDocument = new std::map<const TsApDocument*, TsDbObjectId>();
    return *byDocument;
}

// A closing document's edit ends with it.
class ClosingDocuments : public TsApDocManagerReactor {
public:
    // Documents are keyed by address, so an entry left behind could be taken for the edit of a
    // later document at the same address.
    void documentToBeDestroyed(TsApDocument* doc) override { edits().erase(doc); }
};

}  // namespace

TsApLongTransactionManager::TsApLongTransactionManager() {
    static auto* reactor = new ClosingDocuments();
    tsDocManagerPtr()->addReactor(reactor);
}

TsApLongTransactionManager* tsapLongTransactionManager() {
    static auto* manager = new TsApLongTransactionManager();
    return manager;
}

TsDbObjectId TsApLongTransactionManager::currentLongTransactionFor(const TsApDocument* doc) const {
    auto it = edits().find(doc);
    return it == edits().end() ? TsDbObjectId() : it->second;
}

Tsro::ErrorStatus TsApLongTransactionManager::beginReferenceEdit(TsApDocument* doc, TsDbObjectId reference,
                                                                 TsDbObjectId& longTransaction) {
    longTransaction = TsDbObjectId();
    TsDbDatabase* db = doc ? doc->database() : nullptr;
    if (!db || reference.database() != db) return Tsro::eInvalidInput;
    // An entry whose long transaction is no longer alive does not block a new edit; it is
    // overwritten below.
    if (edits().count(doc) && edits()[doc].isAlive()) return Tsro::eInvalidOpenState;
    TsDbObjectPointer<TsDbBlockReference> ref(reference, TsDb::kForRead);
    if (!ref) return Tsro::eInvalidInput;
    TsDbObjectPointer<TsDbBlockTableRecord> block(ref->blockTableRecord(), TsDb::kForRead);
    if (!block) return block.openStatus();
    if (block->isFromExternalReference()) return Tsro::eNotApplicable;
    auto* lt = new TsDbLongTransaction();
    lt->setOriginBlock(block->objectId());
    lt->setReferenceId(reference);
    lt->setLongTransactionName(block->getName());
    TsDbObjectId id;
    Tsro::ErrorStatus es = db->addTsDbObject(id, lt);
    if (es != Tsro::eOk) {
        // The object belongs to this method until the database has accepted it, so a failed add
        // must delete it; after success it is closed instead.
        delete lt;
        return es;
    }
    lt->close();
    edits()[doc] = id;
    longTransaction = id;
    return Tsro::eOk;
}

Tsro::ErrorStatus TsApLongTransactionManager::endReferenceEdit(TsApDocument* doc) {
    auto it = edits().find(doc);
    if (it == edits().end()) return Tsro::eNotApplicable;
    TsDbObjectId id = it->second;
    // The entry goes before the object is opened, so the edit ends even when the long transaction
    // cannot be opened for erasing.
    edits().erase(it);
    TsDbObjectPointer<TsDbLongTransaction> lt(id, TsDb::kForWrite);
    if (lt) lt->erase();
    return Tsro::eOk;
}

void tsapBindReferenceEditVariables() {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    TsRxVariable* variable = dict ? dict->getVariable(u"REFEDITNAME") : nullptr;
    if (!variable) return;
    // The name is looked up at each read, so it follows the current document; the setter refuses
    // every value.
    variable->bind(
        [] {
            TsDbObjectId id = tsapLongTransactionManager()->currentLongTransactionFor(tsCurDoc());
            auto* lt = TsDbLongTransaction::cast(id.object());
            return TsVarValue::ofString(lt ? lt->longTransactionName() : TsString());
        },
        [](const TsVarValue&) { return false; });
}
