#pragma once
// The block editor: a document may have one block definition open for editing on its own. The
// system variable BLOCKEDITOR is 1 while the current document has the editor open, else 0.

#include "host/db/object.h"

class TsApDocument;

class TsAuthEnvironServices {
public:
    // The host's block editor.
    static TsAuthEnvironServices* getHost();

    // The block open in the current document's block editor; null when it is closed.
    TsDbObjectId blockBeingEdited() const;
    TsDbObjectId blockBeingEdited(const TsApDocument* doc) const;
    // Opens the editor on a block of the document's drawing. Errors: eInvalidInput (no
    // document, or not one of its blocks), eNotApplicable (a layout, an external reference or an
    // anonymous block), eInvalidOpenState (the editor is open already).
    Tsro::ErrorStatus openBlockEditor(TsApDocument* doc, TsDbObjectId block);
    // eNotApplicable when the editor is not open.
    Tsro::ErrorStatus closeBlockEditor(TsApDocument* doc);

private:
    TsAuthEnvironServices();
};
