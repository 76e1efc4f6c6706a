#pragma once
// The long-transaction manager: which block definition each document is editing in place
// (reference editing). One edit at a time per document; the edit ends with REFCLOSE or when its
// document closes.

#include "host/db/object.h"

class TsApDocument;

class TsApLongTransactionManager {
public:
    // The document's current long transaction (a TsDbLongTransaction in its drawing); null
    // when the document edits no reference.
    TsDbObjectId currentLongTransactionFor(const TsApDocument* doc) const;
    // Starts editing the block of a reference (any live reference of the document's drawing,
    // nested ones included). Errors: eInvalidInput (no document, or not a reference of it),
    // eNotApplicable (the reference is one of an external reference), eInvalidOpenState (the
    // document already edits a reference).
    Tsro::ErrorStatus beginReferenceEdit(TsApDocument* doc, TsDbObjectId reference, TsDbObjectId& longTransaction);
    // Ends the document's edit and erases its long transaction; eNotApplicable when none runs.
    Tsro::ErrorStatus endReferenceEdit(TsApDocument* doc);

private:
    friend TsApLongTransactionManager* tsapLongTransactionManager();
    TsApLongTransactionManager();
};

TsApLongTransactionManager* tsapLongTransactionManager();
// Binds REFEDITNAME to the current document's edit: the name its long transaction goes by, empty
// while the document edits no reference.
void tsapBindReferenceEditVariables();
