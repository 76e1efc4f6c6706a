#pragma once
// The block names of each drawing database, mapped to their block definitions, so that a look-up
// by name costs a map search instead of a walk of the block table. Names are kept lowered and
// compared ignoring case; a database's map goes with the database.

#include "host/base/tsstring.h"
#include "host/db/objectid.h"
#include "tsblock/insert/db_database_data.h"

#include <map>

class TsDbDatabase;

class TsDwgBlockNamesDataManager {
public:
    // Orders names by their case-folded code units.
    struct BlockNameToIdMapComparator {
        bool operator()(const TsString& a, const TsString& b) const;
    };
    using BlockNameToIdMap = std::map<TsString, TsDbObjectId, BlockNameToIdMapComparator>;

    // The database's map, made empty when it has none.
    static BlockNameToIdMap& getBlockNameMap(TsDbDatabase* db);
    // Enters a block definition under its lowered name (replacing an earlier id of that name).
    static void insertRecordName(TsDbObjectId blockId, BlockNameToIdMap& map);
    // Enters every block definition of the database; entries of names gone stay.
    static void rebuildBlockNameMap(TsDbDatabase* db);

    // The holder of all maps exists from the first look-up until the module unloads.
    static bool exists();
    static void destroy();
};

// The block definition of that name in the database; null when none. A miss with rebuild
// enters every record of the table and looks again; a miss without it asks the database for
// that one name (reserved names left out) and remembers only a hit.
TsDbObjectId findBlockIdByName(const TsString& name, TsDbDatabase* db, bool rebuild);
// The model-space record of the database; null on failure.
TsDbObjectId findModelSpaceBlockId(TsDbDatabase* db);
// Forgets a name (in any letter case).
void eraseCachedBlockName(const TsString& name, TsDbDatabase* db);
