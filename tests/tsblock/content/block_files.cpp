/*
 * Builds small drawings in memory and saves them to disk with a chosen file time, filling the
 * saved ones through the same helper that tests call on a drawing of their own.
 */
#include "tests/tsblock/content/block_files.h"

#include "host/db/block.h"
#include "host/db/builder.h"
#include "host/pal/fs.h"

#include <gtest/gtest.h>

void tsTestAddBlocks(TsDbDatabase* db, const std::vector<std::string>& blocks) {
    TsDbDrawingBuilder b(db);
    for (const std::string& name : blocks) {
        TsDbObjectId block = b.block(TsString(name));
        b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0), block);
    }
    // front() of an empty list is undefined, so an empty list adds nothing at all.
    if (!blocks.empty()) b.reference(TsString(blocks.front()), TsGePoint3d());
}

TsString tsTestWriteBlockFile(const std::string& path, const std::vector<std::string>& blocks, std::int64_t time) {
    TsDbDatabase db;
    tsTestAddBlocks(&db, blocks);
    TsString p(path);
    EXPECT_EQ(db.saveAs(p), Tsro::eOk) << path;
    EXPECT_TRUE(tsPalSetFileWriteTime(p, time)) << path;
    return p;
}

std::vector<std::string> tsTestBlockNames(const std::vector<TsDbObjectId>& ids) {
    std::vector<std::string> names;
    for (TsDbObjectId id : ids) {
        auto* btr = TsDbBlockTableRecord::cast(id.object());
        // An id that is no block record gives "?", so the names still match the ids in number and
        // order.
        names.push_back(btr ? btr->getName().toUtf8() : "?");
    }
    return names;
}
