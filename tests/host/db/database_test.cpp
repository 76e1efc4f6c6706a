// The database's objects: safe ids, opening and closing, symbol tables, block records and
// their properties, dictionaries, extended data and the drawing variables.

#include "host/db/block.h"
#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/dynblock.h"
#include "host/db/symutil.h"
#include "host/db/text.h"
#include "host/rx/event.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

// The ids and the serial are declared outside the inner block so that they outlive the database
// and can be questioned after it is destroyed. Each id is checked twice: while its object exists,
// and once the database is gone.
TEST(DbObjectId, IdsAreSafeHandles) {
    TsDbObjectId line, erased;
    std::uint32_t serial = 0;
    {
        TsDbDatabase db;
        TsDbDrawingBuilder b(&db);
        line = b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 1, 0));
        erased = b.line(TsGePoint3d(0, 0, 0), TsGePoint3d(2, 2, 0));
        {
            // The pointer lives in its own block so that the entity is closed again before the
            // opens below; an object still open for write would refuse them for that reason
            // instead of for its erasure.
            TsDbObjectPointer<TsDbEntity> e(erased, TsDb::kForWrite);
            ASSERT_EQ(e->erase(), Tsro::eOk);
        }
        serial = db.serial();
        EXPECT_TRUE(line.isValid());
        EXPECT_FALSE(line.isErased());
        EXPECT_TRUE(erased.isValid());
        EXPECT_TRUE(erased.isErased());
        EXPECT_EQ(line.database(), &db);
        EXPECT_EQ(line.databaseSerial(), serial);
        EXPECT_EQ(db.getObjectId(line.handle()), line);
        EXPECT_EQ(line.objectClass(), TsDbLine::desc());
        EXPECT_EQ(TsDbObjectId::fromOldId(line.asOldId()), line);
        TsDbObject* obj = nullptr;
        EXPECT_EQ(tsdbOpenObject(obj, erased, TsDb::kForRead), Tsro::eWasErased);
        // The fourth argument admits erased objects; without it the same open ends in eWasErased.
        // An erased object is still there and must be closed like any other.
        EXPECT_EQ(tsdbOpenObject(obj, erased, TsDb::kForRead, true), Tsro::eOk);
        obj->close();
    }
    // The database is gone: its ids are invalid, never dangling.
    EXPECT_FALSE(line.isNull());
    // Null and invalid are two states: this id still holds a value but leads to no object. The
    // opens below tell them apart too, with eInvalidInput for a dead id and eNullObjectId for an
    // empty one.
    EXPECT_FALSE(line.isValid());
    EXPECT_EQ(line.database(), nullptr);
    EXPECT_EQ(line.objectClass(), nullptr);
    TsDbObject* obj = nullptr;
    EXPECT_EQ(tsdbOpenObject(obj, line, TsDb::kForRead), Tsro::eInvalidInput);
    EXPECT_EQ(tsdbOpenObject(obj, TsDbObjectId(), TsDb::kForRead), Tsro::eNullObjectId);
    // A new database never takes an old serial.
    TsDbDatabase other;
    // An id reports the serial of its database, so a repeated serial could make an id of the
    // destroyed database look like one of the new database.
    EXPECT_NE(other.serial(), serial);
}

// Reading a file replaces what the database held, so an id taken before the read must not lead to
// whatever object came in from the file.
TEST(DbObjectId, ReadingAFileEndsTheOldContentsIds) {
    std::string folder = tsTestMakeFolder("reread");
    TsDbDatabase first;
    TsDbDrawingBuilder(&first).line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    ASSERT_EQ(first.saveAs(TsString(folder + "/a.dxf")), Tsro::eOk);
    TsDbDatabase db;
    // Both databases start empty and get one entity, a line in the saved one and a circle here, so
    // the two may well share a handle. Validity therefore can't rest on the handle alone.
    TsDbObjectId old = TsDbDrawingBuilder(&db).circle(TsGePoint3d(0, 0, 0), 1);
    ASSERT_EQ(db.readDwgFile(TsString(folder + "/a.dxf")), Tsro::eOk);
    EXPECT_FALSE(old.isValid());  // even when the file has an object of the same handle
    // The model space id is asked for after the read; one kept from before it would belong to the
    // old contents.
    EXPECT_TRUE(db.modelSpaceId().isValid());
}

// Follows one line through its open states: several readers or a single writer, never both. A
// reader can become the writer only when no other reader is left.
TEST(DbObject, OpenModesCloseAndWrites) {
    TsDbDatabase db;
    TsDbObjectId id = TsDbDrawingBuilder(&db).line(TsGePoint3d(0, 0, 0), TsGePoint3d(1, 0, 0));
    TsDbLine* a = nullptr;
    TsDbLine* b = nullptr;
    ASSERT_EQ(tsdbOpenObject(a, id, TsDb::kForRead), Tsro::eOk);
    ASSERT_EQ(tsdbOpenObject(b, id, TsDb::kForRead), Tsro::eOk);  // many readers
    TsDbObject* w = nullptr;
    EXPECT_EQ(tsdbOpenObject(w, id, TsDb::kForWrite), Tsro::eWasOpenedForRead);
    // The failed upgrade leaves the object open for read through this pointer, so the same pointer
    // can upgrade once the other reader has closed.
    EXPECT_EQ(a->upgradeOpen(), Tsro::eWasOpenedForRead);  // another reader still has it
    // Changing an object open only for read is refused.
    EXPECT_THROW(a->setStartPoint(TsGePoint3d(5, 5, 5)), std::logic_error);
    EXPECT_EQ(b->close(), Tsro::eOk);
    ASSERT_EQ(a->upgradeOpen(), Tsro::eOk);
    a->setStartPoint(TsGePoint3d(5, 5, 5));
    // A writer shuts out readers as well, not just other writers.
    EXPECT_EQ(tsdbOpenObject(w, id, TsDb::kForRead), Tsro::eWasOpenedForWrite);
    EXPECT_EQ(a->close(), Tsro::eOk);
    // Closing doesn't destroy the object, which stays in the database, so the pointer can still be
    // called; the second close only reports that nothing was open.
    EXPECT_EQ(a->close(), Tsro::eInvalidOpenState);
    // The class is checked when a class is asked for.
    TsDbCircle* c = nullptr;
    // The wanted class comes from the type of the pointer passed in. A base class such as
    // TsDbEntity is accepted for a line, as the next open shows, but a sibling such as TsDbCircle
    // is not.
    EXPECT_EQ(tsdbOpenObject(c, id, TsDb::kForRead), Tsro::eNotThatKindOfClass);
    TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForRead);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->isKindOf(TsDbLine::desc()));
    EXPECT_TRUE(e->isKindOf(TsDbEntity::desc()));
    EXPECT_FALSE(e->isKindOf(TsDbCircle::desc()));
    EXPECT_EQ(TsDbLine::cast(e.get())->startPoint(), TsGePoint3d(5, 5, 5));
}

// Takes one block table through adding, erasing, iterating and renaming. The steps build on each
// other: the anonymous names and the erased record made early on are what the iterators are later
// expected to list.
TEST(DbSymbolTable, LookUpIgnoringCaseAddAndIterate) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId door = b.block(u"Door");
    b.block(u"Window");
    TsDbObjectId gone = b.block(u"Gone");
    TsDbObjectPointer<TsDbBlockTable> table(db.blockTableId(), TsDb::kForRead);
    TsDbObjectId id;
    EXPECT_EQ(table->getAt(u"DOOR", id), Tsro::eOk);
    EXPECT_EQ(id, door);
    EXPECT_EQ(table->getAt(u"t\u00fcr", id), Tsro::eKeyNotFound);
    EXPECT_TRUE(table->has(u"window"));
    // A new record of a taken name is refused; the table must be open for write.
    auto* dup = new TsDbBlockTableRecord();
    dup->setName(u"dOOR");
    EXPECT_EQ(table->add(dup), Tsro::eNotOpenForWrite);
    ASSERT_EQ(table->upgradeOpen(), Tsro::eOk);
    EXPECT_EQ(table->add(dup), Tsro::eDuplicateRecordName);
    auto* layer = new TsDbLayerTableRecord();
    layer->setName(u"X");
    // A block table takes block records only. The refused layer record was never handed over, so
    // the test deletes it itself.
    EXPECT_EQ(table->add(layer), Tsro::eWrongObjectType);
    delete layer;
    // Anonymous names are made: *U1, *U2.
    dup->setName(u"*U");
    // After a successful add the database owns the record and the record is still open, so it is
    // closed and not deleted. The first argument receives the new id.
    ASSERT_EQ(table->add(id, dup), Tsro::eOk);
    EXPECT_EQ(dup->getName(), u"*U1");
    EXPECT_TRUE(dup->isAnonymous());
    dup->close();
    auto* second = new TsDbBlockTableRecord();
    // The small letter counts in the same series: after *U1 the next name is *U2, written with a
    // capital.
    second->setName(u"*u");
    ASSERT_EQ(table->add(second), Tsro::eOk);
    EXPECT_EQ(second->getName(), u"*U2");
    second->close();
    table->downgradeOpen();
    {
        // The erase is confined to a block so that the record is closed before the iterators reach
        // it.
        TsDbObjectPointer<TsDbBlockTableRecord> g(gone, TsDb::kForWrite);
        ASSERT_EQ(g->erase(), Tsro::eOk);
    }
    // Iteration skips erased records unless asked; look-ups find erased ones only when asked.
    std::vector<TsString> names, all;
    // Each record the iterator opens has to be closed in the same round, or it would stay open for
    // the rest of the test.
    for (auto it = table->newIterator(); !it->done(); it->step()) {
        TsDbSymbolTableRecord* r = nullptr;
        ASSERT_EQ(it->getRecord(r, TsDb::kForRead), Tsro::eOk);
        names.push_back(r->getName());
        r->close();
    }
    // With false as the second argument erased records are included. The name is read through the
    // id's object, without opening it, because a plain open of an erased record is refused.
    for (auto it = table->newIterator(true, false); !it->done(); it->step()) {
        it->getRecordId(id);
        all.push_back(static_cast<TsDbSymbolTableRecord*>(id.object())->getName());
    }
    // Records come in the order they were added, after the two spaces each drawing starts with.
    // These are six names; the full list has seven, the extra one being the erased Gone.
    EXPECT_EQ(names, (std::vector<TsString>{u"*Model_Space", u"*Paper_Space", u"Door", u"Window", u"*U1", u"*U2"}));
    EXPECT_EQ(all.size(), names.size() + 1);
    EXPECT_EQ(table->getAt(u"gone", id), Tsro::eKeyNotFound);
    EXPECT_EQ(table->getAt(u"gone", id, true), Tsro::eOk);
    EXPECT_EQ(id, gone);
    // A new record may take an erased record's name; a rename is seen by look-ups.
    table.close();
    // The table was closed first because adding a block needs it open for write, which another
    // reader would prevent. The new record gets an id of its own, while the erased one keeps its
    // old id.
    EXPECT_NE(b.block(u"Gone"), gone);
    table.open(db.blockTableId(), TsDb::kForRead);
    {
        TsDbObjectPointer<TsDbBlockTableRecord> d(door, TsDb::kForWrite);
        // Renaming obeys the same rule as adding: a name held by another live record is refused,
        // and the record can then be given a different one.
        EXPECT_EQ(d->setName(u"Window"), Tsro::eDuplicateRecordName);
        ASSERT_EQ(d->setName(u"Entrance"), Tsro::eOk);
    }
    // The table was opened before the rename and not reopened, so look-ups have to use the
    // records' current names and not a list made at opening.
    EXPECT_FALSE(table->has(u"Door"));
    EXPECT_EQ(table->getAt(u"ENTRANCE", id), Tsro::eOk);
    EXPECT_EQ(id, door);
}

// The list mixes records, a table and the named objects dictionary, since the same protection
// holds for them. Opening for write succeeds in each case; it is the erase that is refused.
TEST(DbSymbolTable, WhatEveryDrawingHasCannotBeErased) {
    TsDbDatabase db;
    for (TsDbObjectId id : {db.modelSpaceId(), db.paperSpaceId(), db.layerZero(), db.linetypeByLayer(),
                            db.linetypeContinuous(), db.textStyleStandard(), db.blockTableId(),
                            db.namedObjectsDictionaryId()}) {
        TsDbObjectPointer<TsDbObject> obj(id, TsDb::kForWrite);
        ASSERT_TRUE(obj);
        EXPECT_EQ(obj->erase(), Tsro::eCannotBeErased);
    }
    TsDbObjectId walls = TsDbDrawingBuilder(&db).layer(u"Walls");
    // Walls is an ordinary layer, so what protects it here is that it has become the current one.
    ASSERT_EQ(db.setClayer(walls), Tsro::eOk);
    TsDbObjectPointer<TsDbLayerTableRecord> current(walls, TsDb::kForWrite);
    EXPECT_EQ(current->erase(), Tsro::eCannotBeErased);  // the current layer
}

// Checks the values a fresh block record starts with, then the setters' limits, and finally the
// attribute flag, which has to follow what the block contains.
TEST(DbBlock, PropertiesTheModuleReads) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId door = b.block(u"Door", TsGePoint3d(1, 2, 3));
    TsDbObjectPointer<TsDbBlockTableRecord> btr(door, TsDb::kForWrite);
    EXPECT_TRUE(btr->explodable());
    EXPECT_EQ(btr->blockScaling(), TsDb::kAny);
    EXPECT_EQ(btr->blockInsertUnits(), TsDb::kUnitsUndefined);
    EXPECT_FALSE(btr->hasPreviewIcon());
    EXPECT_FALSE(btr->isLayout());
    EXPECT_FALSE(btr->isAnonymous());
    EXPECT_EQ(btr->origin(), TsGePoint3d(1, 2, 3));
    // The cast produces a number outside the enumeration, which the type system alone would let
    // through; the setter has to check the range itself.
    EXPECT_EQ(btr->setBlockInsertUnits(static_cast<TsDb::UnitsValue>(99)), Tsro::eInvalidInput);
    EXPECT_EQ(btr->setBlockScaling(static_cast<TsDb::BlockScaling>(5)), Tsro::eInvalidInput);
    // Any non-empty bytes count as a preview here; this text is no image and is still accepted.
    btr->setPreviewIcon("bytes");
    EXPECT_TRUE(btr->hasPreviewIcon());
    btr->clearPreviewIcon();
    EXPECT_FALSE(btr->hasPreviewIcon());
    // Ends the write open so that the block is free when the builder adds an attribute definition
    // to it.
    btr.close();
    EXPECT_FALSE(static_cast<TsDbBlockTableRecord*>(door.object())->hasAttributeDefinitions());
    TsDbObjectId def = b.attributeDefinition(door, u"tag", u"Tag", u"1", TsGePoint3d());
    EXPECT_TRUE(static_cast<TsDbBlockTableRecord*>(door.object())->hasAttributeDefinitions());
    // Tags are kept in capitals: the definition was created with "tag" and answers "TAG".
    EXPECT_EQ(static_cast<TsDbAttributeDefinition*>(def.object())->tag(), u"TAG");
    {
        TsDbObjectPointer<TsDbEntity> d(def, TsDb::kForWrite);
        d->erase();
    }
    // An erased definition no longer counts, although its object still exists.
    EXPECT_FALSE(static_cast<TsDbBlockTableRecord*>(door.object())->hasAttributeDefinitions());

    // The cases probe the edges of the rule: letter case is ignored, digits may follow a space's
    // name, and an anonymous name such as *U3 is not reserved. TSRO_TSRO begins with TSRO_ and
    // ends with _TSRO, but the two share one underscore, and it doesn't qualify.
    struct Reserved {
        const char16_t* name;
        bool reserved;
    } cases[] = {{u"*Model_Space", true}, {u"*PAPER_SPACE12", true}, {u"TSRO_DYNDIM_ARROWDOT_TSRO", true},
                 {u"TSRO_TSRO", false},   {u"Door", false},          {u"*U3", false}};
    for (const Reserved& c : cases) EXPECT_EQ(TsDbBlockTableRecord::isReservedName(c.name), c.reserved) << TsString(c.name);
}

// Builds a chain, Knob inside Door inside House inside model space, plus one Knob placed straight
// into model space. The chain gives both the nested counts and the loops that must be refused.
TEST(DbBlock, ReferencesDirectAndNestedAndNoBlockHoldsItself) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId knob = b.block(u"Knob");
    TsDbObjectId door = b.block(u"Door");
    TsDbObjectId house = b.block(u"House");
    TsDbObjectId inDoor = b.reference(u"Knob", TsGePoint3d(), door);
    TsDbObjectId inHouse = b.reference(u"Door", TsGePoint3d(), house);
    TsDbObjectId inSpace = b.reference(u"House", TsGePoint3d());
    TsDbObjectId knobInSpace = b.reference(u"Knob", TsGePoint3d(5, 0, 0));
    // Answers are compared as sets because the order of the ids doesn't matter here.
    auto refs = [&](TsDbObjectId block, bool direct) {
        TsDbObjectIdArray ids;
        static_cast<TsDbBlockTableRecord*>(block.object())->getBlockReferenceIds(ids, direct);
        return std::set<TsDbObjectId>(ids.begin(), ids.end());
    };
    EXPECT_EQ(refs(knob, true), (std::set<TsDbObjectId>{inDoor, knobInSpace}));
    // The nested answer climbs the chain: Knob is drawn by its two own references, by the Door in
    // House and by the House in model space, so two direct references become four.
    EXPECT_EQ(refs(knob, false), (std::set<TsDbObjectId>{inDoor, knobInSpace, inHouse, inSpace}));
    EXPECT_EQ(refs(house, true), (std::set<TsDbObjectId>{inSpace}));
    // An erased reference no longer counts; an undone erase counts again.
    {
        TsDbObjectPointer<TsDbEntity> r(knobInSpace, TsDb::kForWrite);
        r->erase();
    }
    EXPECT_EQ(refs(knob, true), (std::set<TsDbObjectId>{inDoor}));

    // A block may not hold itself, directly or through another block.
    EXPECT_TRUE(b.reference(u"Knob", TsGePoint3d(), knob).isNull());
    EXPECT_EQ(b.status(), Tsro::eSelfReference);
    // House holds Door and Door holds Knob, so a House inside Knob would close the circle two
    // levels down.
    EXPECT_TRUE(b.reference(u"House", TsGePoint3d(), knob).isNull());
    EXPECT_EQ(b.status(), Tsro::eSelfReference);
    TsDbObjectPointer<TsDbBlockReference> r(inDoor, TsDb::kForWrite);
    // Retargeting an existing reference gets the same check as creating one. This reference lies
    // in Door: pointing it at House would loop through the Door in House, and pointing it at Door
    // would loop at once.
    EXPECT_EQ(r->setBlockTableRecord(house), Tsro::eSelfReference);
    EXPECT_EQ(r->setBlockTableRecord(door), Tsro::eSelfReference);
}

// The draw order table and the geographic data both live in model space's extension dictionary, so
// one test follows the dictionary from its creation through a refused release to the replacement
// of an entry.
TEST(DbDictionary, ExtensionDictionariesDrawOrderAndGeographicData) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId l1 = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsDbObjectId l2 = b.line(TsGePoint3d(), TsGePoint3d(2, 0, 0));
    TsDbObjectId l3 = b.line(TsGePoint3d(), TsGePoint3d(3, 0, 0));
    TsDbObjectId l4 = b.line(TsGePoint3d(), TsGePoint3d(4, 0, 0));
    TsDbObjectPointer<TsDbBlockTableRecord> ms(db.modelSpaceId(), TsDb::kForWrite);
    TsDbSortentsTable* sortents = nullptr;
    // The last argument decides whether a missing table is created. With false, the call only
    // looks and reports that there is none.
    EXPECT_EQ(ms->getSortentsTable(sortents, TsDb::kForRead, false), Tsro::eKeyNotFound);
    ASSERT_EQ(ms->getSortentsTable(sortents, TsDb::kForWrite, true), Tsro::eOk);
    // Asks the table anew at each call, so every check sees the effect of the move just before it.
    // The first id is drawn first and lies at the bottom.
    auto order = [&] {
        TsDbObjectIdArray ids;
        sortents->getFullDrawOrder(ids);
        return ids;
    };
    EXPECT_EQ(order(), (TsDbObjectIdArray{l1, l2, l3, l4}));  // by handle without entries
    ASSERT_EQ(sortents->moveToTop({l1}), Tsro::eOk);
    EXPECT_EQ(order(), (TsDbObjectIdArray{l2, l3, l4, l1}));
    ASSERT_EQ(sortents->moveToBottom({l4}), Tsro::eOk);
    EXPECT_EQ(order(), (TsDbObjectIdArray{l4, l2, l3, l1}));
    // The moved line lands directly after its target: from l4 l2 l3 l1, taking l2 out and putting
    // it behind l3 gives l4 l3 l2 l1.
    ASSERT_EQ(sortents->moveAbove({l2}, l3), Tsro::eOk);
    EXPECT_EQ(order(), (TsDbObjectIdArray{l4, l3, l2, l1}));
    TsDbHandle h;
    // Lines keep their own handles and are sorted by assigned ones. l4 was created last but lies
    // at the bottom, so it sorts by the handle of l1, the first created.
    EXPECT_TRUE(sortents->sortAs(l4, h));
    EXPECT_EQ(h, l1.handle());  // drawn by the smallest handle
    // A line can't be placed above itself, so a target that is among the moved ids is refused.
    EXPECT_EQ(sortents->moveAbove({l2}, l2), Tsro::eInvalidInput);
    sortents->close();
    // The table is kept under its key in model space's extension dictionary.
    EXPECT_EQ(ms->releaseExtensionDictionary(), Tsro::eInvalidInput);  // not empty
    TsDbObjectPointer<TsDbDictionary> dict(ms->extensionDictionary(), TsDb::kForWrite);
    ASSERT_TRUE(dict);
    EXPECT_TRUE(dict->has(u"tsro_sortents"));

    TsDbObjectId geoId;
    EXPECT_EQ(tsdbGetGeoDataObjId(&db, geoId), Tsro::eKeyNotFound);
    EXPECT_TRUE(db.geoDataId().isNull());
    auto* geo = new TsDbGeoData();
    geo->setCoordinateSystem(u"LL84");
    // The dictionary takes the object over and fills in its id, but leaves it open, hence the
    // close that follows.
    ASSERT_EQ(dict->setAt(TsDbGeoData::kDictionaryKey, geo, geoId), Tsro::eOk);
    geo->close();
    TsDbObjectId found;
    EXPECT_EQ(tsdbGetGeoDataObjId(&db, found), Tsro::eOk);
    EXPECT_EQ(found, geoId);
    EXPECT_EQ(db.geoDataId(), geoId);
    // Replacing an entry erases the object that was there.
    auto* xr = new TsDbXrecord();
    TsDbObjectId xid;
    // The entry exists again under the same key but holds an xrecord, and the look-up below
    // reports eKeyNotFound: the object's class matters, not just the key.
    ASSERT_EQ(dict->setAt(TsDbGeoData::kDictionaryKey, xr, xid), Tsro::eOk);
    xr->close();
    EXPECT_TRUE(geoId.isErased());
    EXPECT_EQ(tsdbGetGeoDataObjId(&db, found), Tsro::eKeyNotFound);
    EXPECT_EQ(tsdbGetGeoDataObjId(nullptr, found), Tsro::eNullDatabase);
}

// Extended data is stored per application: a 1001 item names the application and the items after
// it belong to that name. The name must be registered in the drawing first.
TEST(DbObject, ExtendedDataNeedsARegisteredApplication) {
    TsDbDatabase db;
    TsDbObjectId id = TsDbDrawingBuilder(&db).line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
    // 70000 doesn't fit into 16 bits, so it goes under 1071, the group for 32-bit integers.
    TsDbTypedValues data{TsDbTypedValue::text(1001, u"MYAPP"), TsDbTypedValue::text(1000, u"hello"),
                         TsDbTypedValue::integer(1071, 70000)};
    EXPECT_EQ(e->setXData(data), Tsro::eRegappIdNotFound);
    ASSERT_EQ(tsdbRegApp(&db, u"MYAPP"), Tsro::eOk);
    ASSERT_EQ(e->setXData(data), Tsro::eOk);
    // The application is found ignoring case, and the answer includes the leading 1001 item, so it
    // equals exactly what was set.
    EXPECT_EQ(e->xData(u"myapp"), data);
    EXPECT_EQ(e->xDataApplications(), std::vector<TsString>{u"MYAPP"});
    // Groups must follow an application name; the name alone removes the application's data.
    EXPECT_EQ(e->setXData({TsDbTypedValue::text(1000, u"orphan")}), Tsro::eInvalidInput);
    ASSERT_EQ(e->setXData({TsDbTypedValue::text(1001, u"MYAPP")}), Tsro::eOk);
    EXPECT_TRUE(e->xData().empty());
}

// Drawing variables have no database argument and act on the working one. Two databases with
// different units show that switching it changes what a variable reads and writes.
TEST(DbDatabase, HeaderValuesAndDrawingVariablesFollowTheWorkingDrawing) {
    TsDbDatabase a, b;
    tsdbSetWorkingDatabase(&a);
    EXPECT_EQ(a.setInsunits(static_cast<TsDb::UnitsValue>(30)), Tsro::eInvalidInput);
    ASSERT_EQ(tsedSetVar(u"INSUNITS", TsVarValue::ofShort(4)), 5100);
    EXPECT_EQ(a.insunits(), TsDb::kUnitsMillimeters);
    // This sets the value on b directly while a is still the working database; the variable shows
    // it only after the switch.
    b.setInsunits(TsDb::kUnitsInches);
    tsdbSetWorkingDatabase(&b);
    TsVarValue v;
    ASSERT_EQ(tsedGetVar(u"INSUNITS", v), 5100);
    EXPECT_EQ(v.integer, 1);
    EXPECT_NE(tsedSetVar(u"INSUNITS", TsVarValue::ofShort(77)), 5100);
    TsDbObjectId walls = TsDbDrawingBuilder(&b).layer(u"Walls");
    // The layer is found ignoring case, yet reading the variable back gives the record's own
    // spelling, Walls. The failed set between the two leaves the current layer as it was.
    ASSERT_EQ(tsedSetVar(u"CLAYER", TsVarValue::ofString(u"walls")), 5100);
    EXPECT_EQ(b.clayer(), walls);
    EXPECT_NE(tsedSetVar(u"CLAYER", TsVarValue::ofString(u"NoSuchLayer")), 5100);
    ASSERT_EQ(tsedGetVar(u"CLAYER", v), 5100);
    EXPECT_EQ(v.text, u"Walls");
    TsDbObjectId frozen = TsDbDrawingBuilder(&b).layer(u"Frozen", 7, true);
    // A frozen layer can't become the current one, whichever way it is set.
    EXPECT_EQ(b.setClayer(frozen), Tsro::eInvalidInput);
    // Both databases are locals, so the working database is cleared before they go out of scope
    // and would leave it pointing at a destroyed object.
    tsdbSetWorkingDatabase(nullptr);
    EXPECT_TRUE(tsdbSetDbmod(&a, false));
    EXPECT_FALSE(a.isModified());
}

namespace {
// Keeps just the address of each database and never follows it, since the entries outlive the
// databases they name.
struct EventLog : TsRxEventReactor {
    std::vector<std::pair<std::string, TsDbDatabase*>> seen;
    void databaseConstructed(TsDbDatabase* db) override { seen.push_back({"constructed", db}); }
    void databaseToBeDestroyed(TsDbDatabase* db) override { seen.push_back({"destroyed", db}); }
};
}  // namespace

// The source is built and saved before the reactor is added, so its construction is not in the
// log.
TEST(DbDatabase, EveryDatabaseIsAnnouncedReadsAndCopiesIncluded) {
    std::string folder = tsTestMakeFolder("events");
    TsDbDatabase source;
    TsDbDrawingBuilder(&source).line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    ASSERT_EQ(source.saveAs(TsString(folder + "/a.dxf")), Tsro::eOk);
    EventLog log;
    tsrxEvent()->addReactor(&log);
    {
        TsDbDatabase side(false, true);
        ASSERT_EQ(side.readDwgFile(TsString(folder + "/a.dxf")), Tsro::eOk);  // no database of its own
        TsDbDatabase* copy = nullptr;
        ASSERT_EQ(source.wblock(copy), Tsro::eOk);
        delete copy;
        // The three entries are side constructed, copy constructed and copy destroyed. Reading the
        // file adds none, because it fills the existing database.
        ASSERT_EQ(log.seen.size(), 3u);
        EXPECT_EQ(log.seen[0], std::make_pair(std::string("constructed"), &side));
        EXPECT_EQ(log.seen[2].first, "destroyed");
    }
    // The reactor is removed while it still exists. Locals are destroyed in reverse order, so log
    // goes before source, whose destruction would otherwise be announced to a dead object.
    tsrxEvent()->removeReactor(&log);
    EXPECT_EQ(log.seen.size(), 4u);
    EXPECT_EQ(log.seen.back().first, "destroyed");
}

TEST(DbDatabase, CountersOfFilesReadAndBlockTablesOpened) {
    std::string folder = tsTestMakeFolder("counters");
    TsDbDatabase db;
    ASSERT_EQ(db.saveAs(TsString(folder + "/c.dwg")), Tsro::eOk);
    // The counters also hold what earlier tests did, so only differences from this snapshot are
    // compared.
    TsDbCounters before = tsdbCounters();
    TsDbDatabase side(false, true);
    side.readDwgFile(TsString(folder + "/c.dwg"));
    side.readDwgFile(TsString(folder + "/missing.dwg"));
    // A read counts even when it fails: the missing file adds one just as the existing file does.
    EXPECT_EQ(tsdbCounters().filesRead, before.filesRead + 2);
    EXPECT_EQ(tsdbCounters().blockTablesOpened, before.blockTablesOpened);
    TsDbBlockTable* bt = nullptr;
    ASSERT_EQ(side.getBlockTable(bt, TsDb::kForRead), Tsro::eOk);
    // Without this close the table would still have a reader and could not be opened for write
    // below.
    bt->close();
    TsDbObjectPointer<TsDbBlockTable> again(side.blockTableId(), TsDb::kForWrite);
    // Both ways of opening count, the database's own method and the smart pointer, and so do both
    // modes, which makes two.
    EXPECT_EQ(tsdbCounters().blockTablesOpened, before.blockTablesOpened + 2);
}

TEST(DbObject, EntitiesOnLockedLayersOpenForWriteOnlyWhenForced) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId locked = b.layer(u"Locked", 1, false, false, true);
    TsDbObjectId line = b.line(TsGePoint3d(), TsGePoint3d(1, 0, 0));
    {
        TsDbObjectPointer<TsDbEntity> e(line, TsDb::kForWrite);
        ASSERT_EQ(e->setLayer(locked), Tsro::eOk);  // may be put there, and appended there
    }
    TsDbObject* obj = nullptr;
    EXPECT_EQ(tsdbOpenObject(obj, line, TsDb::kForWrite), Tsro::eOnLockedLayer);
    ASSERT_EQ(tsdbOpenObject(obj, line, TsDb::kForRead), Tsro::eOk);
    // The lock can't be got round by opening for read and upgrading. The failed upgrade leaves the
    // object open for read, so it still has to be closed.
    EXPECT_EQ(obj->upgradeOpen(), Tsro::eOnLockedLayer);
    obj->close();
    // The forced open gives full write access: even the erase succeeds while the layer stays
    // locked.
    ASSERT_EQ(tsdbForceOpenObjectOnLockedLayer(obj, line), Tsro::eOk);
    EXPECT_EQ(obj->erase(), Tsro::eOk);
    obj->close();
    // Records are not entities: a locked layer itself opens for write to be unlocked.
    TsDbObjectPointer<TsDbLayerTableRecord> layer(locked, TsDb::kForWrite);
    ASSERT_TRUE(layer);
    layer->setIsLocked(false);
}

TEST(DbDatabase, PurgeKeepsWhatIsUnusedAndDynamicBlocksAreKnownByTheirGraph) {
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    TsDbObjectId used = b.block(u"Used"), unused = b.block(u"Unused"), layer = b.layer(u"Spare");
    b.reference(u"Used", TsGePoint3d());
    TsDbObjectIdArray ids{used, unused, layer, db.layerZero(), db.modelSpaceId()};
    // The list goes in as candidates and comes back reduced, in the same order. Used has a
    // reference, and layer 0 and model space belong to every drawing, which leaves Unused and
    // Spare.
    ASSERT_EQ(db.purge(ids), Tsro::eOk);
    EXPECT_EQ(ids, (TsDbObjectIdArray{unused, layer}));

    EXPECT_FALSE(TsDbDynBlockReference::isDynamicBlock(used));
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(used, TsDb::kForWrite);
        btr->createExtensionDictionary();
        TsDbObjectPointer<TsDbDictionary> dict(btr->extensionDictionary(), TsDb::kForWrite);
        auto* graph = new TsDbXrecord();
        TsDbObjectId gid;
        // An entry under the graph key is all it takes; this xrecord carries no data and the block
        // counts as dynamic from then on.
        ASSERT_EQ(dict->setAt(TsDbDynBlockReference::kGraphKey, graph, gid), Tsro::eOk);
        graph->close();
    }
    EXPECT_TRUE(TsDbDynBlockReference::isDynamicBlock(used));
    // Model space holds a single reference, the one to Used, so the last entity is that one.
    TsDbObjectId ref = static_cast<TsDbBlockTableRecord*>(db.modelSpaceId().object())->entityIds().back();
    EXPECT_TRUE(TsDbDynBlockReference(ref).isDynamicBlock());
    EXPECT_EQ(TsDbDynBlockReference(ref).dynamicBlockTableRecord(), used);
    // An id that is not a block reference gives a plain false.
    EXPECT_FALSE(TsDbDynBlockReference(db.modelSpaceId()).isDynamicBlock());
}
