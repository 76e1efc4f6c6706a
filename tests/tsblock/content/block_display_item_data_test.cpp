// The palette item record.

#include "tsblock/content/block_display_item_data.h"

#include <gtest/gtest.h>

#include <utility>

// Checks that an item record starts out empty, that each constructor argument lands in its own
// field, and that the values survive copying and moving.
TEST(BlockDisplayItemData, DefaultsAreEmpty) {
    TsBlockDisplayItemData d;
    EXPECT_TRUE(d.blockName().isEmpty());
    EXPECT_TRUE(d.geoCoordSystemId().isEmpty());
    EXPECT_TRUE(d.previewFile().isEmpty());
    EXPECT_TRUE(d.fullPath().isEmpty());
    EXPECT_EQ(d.modifyTime(), 0);
    EXPECT_FALSE(d.isDynamic() || d.isAnnotative() || d.scaleUniform() || d.explodable() || d.hasGeoData() ||
                 d.isFolder());
    EXPECT_EQ(d.insUnit(), TsDb::kUnitsUndefined);
}

TEST(BlockDisplayItemData, TheConstructorsArgumentOrderReachesTheRightFields) {
    // Flags given in constructor order: dynamic, annotative, scale uniformly, explodable,
    // units, geographic data, ..., folder.
    TsBlockDisplayItemData d(u"Door", 1234, true, false, true, false, TsDb::kUnitsMillimeters, false, u"UTM84-32N",
                             u"door.png", u"/lib/doors.dwg", true);
    EXPECT_EQ(d.blockName(), u"Door");
    EXPECT_EQ(d.modifyTime(), 1234);
    // The first four flags alternate between true and false, so swapping two neighbours would fail
    // here.
    EXPECT_TRUE(d.isDynamic());
    EXPECT_FALSE(d.isAnnotative());
    EXPECT_TRUE(d.scaleUniform());
    EXPECT_FALSE(d.explodable());
    EXPECT_EQ(d.insUnit(), TsDb::kUnitsMillimeters);
    // The flag is stored as passed and not derived: it stays false although a coordinate system id
    // is given.
    EXPECT_FALSE(d.hasGeoData());
    EXPECT_TRUE(d.isFolder());
    EXPECT_EQ(d.geoCoordSystemId(), u"UTM84-32N");
    EXPECT_EQ(d.previewFile(), u"door.png");
    EXPECT_EQ(d.fullPath(), u"/lib/doors.dwg");

    TsBlockDisplayItemData copy(d);
    TsBlockDisplayItemData moved(std::move(copy));
    TsBlockDisplayItemData assigned;
    assigned = std::move(moved);
    // The original is checked along with the end of the chain, since moving from its copy must
    // leave it untouched.
    for (const TsBlockDisplayItemData* r : {&d, &assigned}) {
        EXPECT_EQ(r->insUnit(), TsDb::kUnitsMillimeters);
        EXPECT_TRUE(r->isFolder());
        EXPECT_EQ(r->fullPath(), u"/lib/doors.dwg");
    }
}
