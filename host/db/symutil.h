#pragma once
// The symbol-utilities service: the host's rules for names of symbol table records.

#include "host/db/object.h"

class TsDbDatabase;

namespace TsDbSymbolUtilities {
// Names of new records may use the extended rules (up to 255 characters, most punctuation)
// or the compatible ones (up to 31 letters, digits, '$', '-' and '_').
bool compatibilityMode(const TsDbDatabase* db);

// eOk when the name may name a record. asNewName refuses names the host generates (a leading
// '*'); allowVerticalBar allows the '|' of external reference names; extendedNames selects
// the extended rules. eInvalidInput otherwise.
Tsro::ErrorStatus validateSymbolName(const TsString& name, bool asNewName, bool allowVerticalBar = false,
                                     bool extendedNames = true);
// The name as the host would store it: white space trimmed at both ends, upper case unless
// preserveCase.
Tsro::ErrorStatus preValidateSymbolName(TsString& name, bool preserveCase);
// The block name an insert of a drawing path gives: the file name without its extension
// (both separators are accepted). Empty when the path names no file.
TsString blockNameFromInsertPathName(const TsString& path);
// A file name for a symbol: the symbol with the first of the extensions (a list such as
// "dwg;dxf") unless it already ends with one of them.
TsString pathNameFromSymbolName(const TsString& symbol, const TsString& extensions);
// The model-space record of a database, null when it has none.
TsDbObjectId blockModelSpaceId(const TsDbDatabase* db);
TsDbObjectId blockPaperSpaceId(const TsDbDatabase* db);
// The default layer ("0").
const TsString& layerZeroName();
bool isLayerZeroName(const TsString& name);
bool isLinetypeByLayerName(const TsString& name);
bool isLinetypeByBlockName(const TsString& name);
}  // namespace TsDbSymbolUtilities
