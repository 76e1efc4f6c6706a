/*
 * Writes small drawings through the host's database and counts substrings in text.
 */
#include "tests/support/drawing_files.h"

#include "host/db/builder.h"
#include "host/db/database.h"

#include <gtest/gtest.h>

std::string tsTestWriteDrawingWithBlocks(const std::string& path, const std::vector<std::string>& blocks,
                                         int linesPerBlock) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    double x = 0;
    for (const std::string& name : blocks) {
        TsDbObjectId block = b.block(TsString(name));
        for (int i = 0; i < linesPerBlock; ++i) b.line(TsGePoint3d(0, i, 0), TsGePoint3d(10, i * 2, 0), block);
        if (name.empty() || name[0] != '*') b.reference(TsString(name), TsGePoint3d(x, 0, 0));
        // The step is taken for unreferenced blocks too, so references sit at 20 times their
        // block's index.
        x += 20;
    }
    EXPECT_EQ(db.saveAs(TsString(path)), Tsro::eOk) << path;
    return path;
}

std::size_t tsTestCountOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    // Searching resumes one character on, so overlaps count: "aa" occurs twice in "aaa". An empty
    // part gives 0.
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}
