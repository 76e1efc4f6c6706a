#pragma once
// Block helpers of the block commands and the insertion code, on the working drawing and the
// current document: block records and their references, references made with units and the
// current UCS, entities appended to the current space, the attribute dialog on the last entity,
// selection sets as ids in draw order, and a few readers of drawing properties.

#include "host/base/errorstatus.h"
#include "host/base/tsstring.h"
#include "host/db/objectid.h"
#include "host/ed/resbuf.h"

class TsApTransactionManager;
class TsDbBlockReference;
class TsDbDatabase;
class TsDbEntity;

// The current document's transaction manager; null without a current document.
TsApTransactionManager* curDocTransactionManager();
// The text without leading and trailing white space; whether anything is left.
bool TrimStr(const char16_t* text, TsString& trimmed);
// TILEMODE is 0 and CVPORT is 1: new entities go to paper space.
bool isPaperSpaceActive();
// The drawing's summary comments.
Tsro::ErrorStatus getDrawingSummaryText(TsDbDatabase* db, TsString& comments);
// Sets the insert units (when above 0), the comments (when not empty) and, when asked, the
// annotative flag of a block record (never clears it).
Tsro::ErrorStatus setBlockRecordInsertProperties(TsDbDatabase* db, const TsString& blockName, int insertUnits,
                                                 const TsString& comments, bool annotative);
// A new reference of the block, in no database yet (the caller owns it): rotated about Z, moved to
// the point, in the current UCS when asked, and its scale converted from the block's insert
// units to the drawing's unless the block is annotative. Null when the block cannot be read.
TsDbBlockReference* MakeBlockRef(TsDbDatabase* db, const TsString& blockName, double x, double y, double z,
                                 double scaleX, double scaleY, double scaleZ, double rotation, bool useUcs,
                                 bool& hasAttributes, bool& annotative);
// Locks or unlocks a layer when its state differs; changed tells whether it did.
Tsro::ErrorStatus setLayerLocked(TsDbObjectId layerId, bool lock, bool& changed);
Tsro::ErrorStatus getIdOfBlock(const TsString& blockName, TsDbObjectId& id);
// The number of direct references of the block.
Tsro::ErrorStatus countBlockReferences(TsDbObjectId blockId, int& count);
// References of the working drawing's block of that name, those of a dynamic block's
// representations included; 0 for a name the drawing does not have.
int GetAlreadyDefinedNumber(const TsString& blockName);
// Opens the host's attribute dialog on the last entity when it is a reference with attributes;
// with unlockLayers the locked layers of the reference and its attributes are unlocked for the
// dialog and locked again afterwards. 1 when the dialog ran, else 0.
int useAttributeEditDialogOnLastEntity(bool unlockLayers);
// Appends the entity to the current space with the current document locked. The entity is the
// drawing's when this succeeds and is deleted on every failure (an entity that belongs to a
// drawing already is refused with eAlreadyInDb and left alone).
Tsro::ErrorStatus postToCurrentDocument(TsDbDatabase* db, TsDbEntity* entity, TsDbObjectId& id);
// The same without locking.
Tsro::ErrorStatus appendToCurrentSpace(TsDbDatabase* db, TsDbEntity* entity, TsDbObjectId& id);
// A new filter chain (the caller frees it) for the entities of the current space, less the
// paper-space overall viewport and cameras.
TsResbuf* getCurrentSpaceEntityFilter();
// Appends the ids of the set's entities.
Tsro::ErrorStatus getObjectIdsFromSS(const TsDsName& selectionSet, TsDbObjectIdArray& ids);
// Orders the ids by the current space's draw order, attribute definitions last in their order.
Tsro::ErrorStatus sortIdsByDrawOrder(TsDbObjectIdArray& ids);
// Whether a selected entity references the block, directly or through nested blocks.
bool IsBlockReferenced(const TsString& blockName, const TsDsName& selectionSet);
extern "C" bool tsedIsBlockReferenced(const TsString& blockName, const TsDbObjectIdArray& ids);
bool isBlockReferencedByIds(const TsString& blockName, const TsDbObjectIdArray& ids);
// The working drawing's block of that name is an external reference or an overlay.
bool IsExternalReferenceBlock(const TsString& blockName);
// The working drawing references the drawing file (its loaded drawing has that exact file name).
bool IsExternallyReferenceDrawing(const TsString& drawingPath);
// The block table has that name; a null database is the working drawing.
bool hasBlockDefinition(const TsString& blockName, TsDbDatabase* db = nullptr);
// The name of a reference's block (its dynamic block for a representation); 16 for a null id
// or record, 3 for an external reference.
Tsro::ErrorStatus GetBlockNameFromReference(TsDbObjectId referenceId, TsString& blockName);
// Picks one block reference (or takes the given entity) and gives its block's name. 180 when
// cancelled, 3 for an empty answer or when the input failed; a pick that misses asks again.
Tsro::ErrorStatus selectBlockReferenceName(bool useGivenEntity, TsDsName& selectionSet, TsDsName& entity,
                                           TsString& blockName);
// The name as the host stores a symbol name (blanks trimmed, case kept when preserveCase).
void preValidateSymbolNameCStr(TsString& name, bool preserveCase);
// The block open in the block editor.
extern "C" bool BUgetBEditBTR(TsDbObjectId& blockId);
