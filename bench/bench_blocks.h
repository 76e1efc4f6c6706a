#pragma once
// The blocks of the drawing benchmarks ("Block0000" on): each of ten entities (lines, a circle, an arc, a bulged
// polyline, an ellipse, a text, a point and an attribute definition), sized by its number.

#include "host/db/block.h"
#include "host/db/database.h"
#include "host/db/text.h"

#include <vector>

inline void tsBenchFillBlock(TsDbBlockTableRecord* btr, int n) {
    auto add = [&](TsDbEntity* e) {
        btr->appendTsDbEntity(e);
        e->close();
    };
    double s = 1.0 + n % 7;
    add(new TsDbLine(TsGePoint3d(0, 0, 0), TsGePoint3d(s, 0, 0)));
    add(new TsDbLine(TsGePoint3d(s, 0, 0), TsGePoint3d(s, s, 0)));
    add(new TsDbLine(TsGePoint3d(s, s, 0), TsGePoint3d(0, s, 0)));
    add(new TsDbCircle(TsGePoint3d(s / 2, s / 2, 0), TsGeVector3d::kZAxis, s / 4));
    add(new TsDbArc(TsGePoint3d(0, 0, 0), TsGeVector3d::kZAxis, s, 0.0, 1.5));
    auto* pl = new TsDbPolyline();
    for (unsigned i = 0; i < 6; ++i) pl->addVertexAt(i, TsGePoint2d(i * s, (i % 2) * s), i % 3 ? 0.0 : 0.4);
    add(pl);
    add(new TsDbEllipse(TsGePoint3d(s, s, 0), TsGeVector3d::kZAxis, TsGeVector3d(s, 0, 0), 0.5));
    add(new TsDbText(TsGePoint3d(0, -1, 0), TsString::format(u"Block %d", n), 0.5));
    add(new TsDbPoint(TsGePoint3d(s, s, s)));
    add(new TsDbAttributeDefinition(TsGePoint3d(0, -2, 0), u"value", u"TAG", u"Value", 0.5));
}

inline constexpr int kTsBenchEntitiesPerBlock = 10;

// Adds count blocks to the drawing; their ids in order.
inline std::vector<TsDbObjectId> tsBenchAddBlocks(TsDbDatabase* db, int count) {
    std::vector<TsDbObjectId> ids;
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForWrite);
    for (int b = 0; b < count; ++b) {
        auto* btr = new TsDbBlockTableRecord();
        btr->setName(TsString::format(u"Block%04d", b));
        TsDbObjectId id;
        table->add(id, btr);
        tsBenchFillBlock(btr, b);
        btr->close();
        ids.push_back(id);
    }
    return ids;
}
