#pragma once
// Where each inserted block came from: per drawing, the source file and its time when the block
// was inserted. Asking whether a block of a name is to be redefined is skipped when it came from
// the same unchanged file (or its snapshot).

#include "host/base/tsstring.h"
#include "host/db/objectid.h"
#include "tsblock/insert/db_database_data.h"

#include <cstdint>
#include <map>

struct Block_Original_File_Info {
    TsString filePath;
    std::int64_t modifyTime = 0;
};

class TsBlockOriginalFilepathDataManager {
public:
    using Records = std::map<TsDbObjectId, Block_Original_File_Info>;
    static TsDbDatabaseData<Records>& instance();
    static bool exists();
    static void destroy();
    // Drops the block's record (none, or a null id, does nothing).
    static void removeOriginalFileInfo(TsDbObjectId blockId);
    static void setOriginalFileInfo(TsDbObjectId blockId, const Block_Original_File_Info& info);
    static bool getOriginalFileInfo(TsDbObjectId blockId, Block_Original_File_Info& info);
};

bool isSameOriginalSourceFile(const TsString& blockName, const TsString& sourcePath);
// 6 redefine, 7 keep, 11 new name (newName set), 2 cancel.
int resolveDuplicateBlockName(const TsString& blockName, const TsString& sourcePath, TsString& newName);

// The two names a whole-file snapshot of a block taken from a file at a time would have.
void blockSnapshotNames(const TsString& blockName, const TsString& path, std::int64_t time, TsString& named,
                        TsString& unnamed);

namespace TsDuplicateAnswer {
constexpr int kCancel = 2;
constexpr int kRedefine = 6;
constexpr int kKeep = 7;
constexpr int kNewName = 11;
}  // namespace TsDuplicateAnswer
