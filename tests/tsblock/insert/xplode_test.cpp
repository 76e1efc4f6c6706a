// XPLODE: what it explodes, what it refuses, and the properties the parts get.

#include "host/db/symtab.h"
#include "host/ed/selset.h"
#include "tests/support/host_commands.h"
#include "tests/tsblock/insert/insert_fixture.h"
#include "tsblock/insert/xplode.h"

namespace {

// Runs XPLODE on references of the block "Door" and checks which objects are exploded, what is
// reported and which properties the new parts get. Door holds a by-block line on layer 0 and a
// circle with its own layer, colour and linetype, so one explode shows both kinds of part and
// yields two entities. Tests place references with doorOn, send the selection followed by option
// answers, and collect the results with parts. Several also check that CMDECHO, highlighting and
// selection sets are left as they were before the command.
TsString handleOf(TsDbObjectId id) { return TsString(id.handle().hex()); }

class XplodeTest : public InsertTest {
protected:
    void SetUp() override {
        InsertTest::SetUp();
        b = std::make_unique<TsDbDrawingBuilder>(db);
        b->layer(u"Walls", 1);
        b->layer(u"Frozen parts", 2);
        b->layer(u"Locked", 3, false, false, true);
        b->linetype(u"HIDDEN", {0.25, -0.125});
        // A part on layer 0 drawn by block, and one with its own layer, linetype and colour.
        TsDbObjectId door = b->block(u"Door");
        byBlockPart = b->line(TsGePoint3d(), TsGePoint3d(1, 0, 0), door);
        {
            TsDbObjectPointer<TsDbEntity> e(byBlockPart, TsDb::kForWrite);
            // Colour 0 and linetype ByBlock let the line take its look from the reference, which
            // the Inherit test depends on.
            e->setColorIndex(0);
            e->setLinetype(u"ByBlock");
        }
        TsDbObjectId own = b->circle(TsGePoint3d(), 1, door);
        {
            TsDbObjectPointer<TsDbEntity> e(own, TsDb::kForWrite);
            e->setLayer(u"Walls");
            e->setColorIndex(5);
            e->setLinetype(u"HIDDEN");
        }
        // Kept so that a test can tell whether the command put CMDECHO back.
        echo = shortVar(u"CMDECHO");
    }
    // The defaults, colour 256 and linetype ByLayer, give a reference without properties of its
    // own; the Inherit test passes others.
    TsDbObjectId doorOn(const TsString& layer, double x, short color = 256, const TsString& linetype = u"ByLayer") {
        TsDbObjectId id = b->reference(u"Door", TsGePoint3d(x, 0, 0));
        TsDbObjectPointer<TsDbEntity> e(id, TsDb::kForWrite);
        e->setLayer(layer);
        e->setColorIndex(color);
        e->setLinetype(linetype);
        return id;
    }
    // The live entities of model space that are not references.
    std::vector<TsDbEntity*> parts() {
        std::vector<TsDbEntity*> out;
        TsDbObjectPointer<TsDbBlockTableRecord> ms(db->modelSpaceId(), TsDb::kForRead);
        for (TsDbObjectId id : ms->entityIds()) {
            auto* e = TsDbEntity::cast(id.isAlive() ? id.object() : nullptr);
            if (e && !e->isErased() && !TsDbBlockReference::cast(e)) out.push_back(e);
        }
        return out;
    }
    std::string xplode(const TsString& answers) { return tsTestRunCommand(u"XPLODE", answers); }
    // Puts ";" after each handle and one more at the end, whose empty answer closes the selection:
    // two handles A and B give "A;B;;".
    static TsString select(const std::vector<TsDbObjectId>& ids) {
        TsString a;
        for (TsDbObjectId id : ids) a += handleOf(id) + u";";
        return a + u";";
    }

    std::unique_ptr<TsDbDrawingBuilder> b;
    TsDbObjectId byBlockPart;
    short echo = 0;
};

TEST_F(XplodeTest, CountsWhatCannotBeExplodedAndWhatIsLocked) {
    const TsDbObjectId ok = doorOn(u"Walls", 0);
    const TsDbObjectId array = doorOn(u"Walls", 10);
    {
        TsDbObjectPointer<TsDbBlockReference> r(array, TsDb::kForWrite);
        // Two rows make the reference an array, which the command must count as invalid.
        r->setArray(2, 1, 5, 5);
    }
    TsDbObjectId xref = b->block(u"Site");
    {
        TsDbObjectPointer<TsDbBlockTableRecord> btr(xref, TsDb::kForWrite);
        btr->setIsFromExternalReference(true);
        btr->setPathName(u"/elsewhere/site.dwg");
    }
    const TsDbObjectId site = b->reference(u"Site", TsGePoint3d(30, 0, 0));
    const TsDbObjectId locked = doorOn(u"Locked", 40);
    const TsDbObjectId locked2 = doorOn(u"Locked", 50);
    const TsDbObjectId circle = b->circle(TsGePoint3d(60, 0, 0), 2);
    const std::string out = xplode(select({ok, array, site, locked, locked2, circle}));
    // The six split into one exploded, three invalid (the array, the external reference and the
    // circle) and two on the locked layer.
    EXPECT_NE(out.find("6 objects found."), std::string::npos) << out;
    EXPECT_NE(out.find("3 objects were invalid."), std::string::npos) << out;
    EXPECT_NE(out.find("2 objects were on a locked layer."), std::string::npos) << out;
    // One explodable object: no Individually/Globally question.
    EXPECT_EQ(out.find("Individually"), std::string::npos) << out;
    EXPECT_TRUE(ok.object()->isErased());
    EXPECT_FALSE(array.object()->isErased());
    EXPECT_FALSE(site.object()->isErased());
    EXPECT_FALSE(locked.object()->isErased());
    EXPECT_EQ(shortVar(u"CMDECHO"), echo);
}

TEST_F(XplodeTest, OneLockedObjectSaysSoInTheSingular) {
    const TsDbObjectId locked = doorOn(u"Locked", 0);
    const std::string out = xplode(handleOf(locked) + u";");
    EXPECT_NE(out.find("1 object was on a locked layer."), std::string::npos) << out;
}

TEST_F(XplodeTest, EachOptionGivesThePartsItsProperties) {
    // Options are typed in full or shortened, and a value that is refused is followed by a second
    // one: layer "Nowhere" is asked again and "Walls" is taken. Lineweights are kept in hundredths
    // of a millimetre, so 0.5 is read back as 50, and the colour 10,20,30 becomes 0x0A141E.
    struct Case {
        TsString answers;  // after the selection
        std::function<void(const TsDbEntity*)> check;
    } cases[] = {
        {u"", [](const TsDbEntity* e) { EXPECT_EQ(e->layer() == u"0" || e->layer() == u"Walls", true); }},
        {u"Color;1", [](const TsDbEntity* e) { EXPECT_EQ(e->colorIndex(), 1); }},
        {u"C;10,20,30", [](const TsDbEntity* e) { EXPECT_EQ(e->trueColor(), 0x0A141E); }},
        {u"Color;BYBLOCK", [](const TsDbEntity* e) { EXPECT_EQ(e->colorIndex(), 0); }},
        {u"LA;Walls", [](const TsDbEntity* e) { EXPECT_EQ(e->layer(), u"Walls"); }},
        {u"LAyer;Nowhere;Walls", [](const TsDbEntity* e) { EXPECT_EQ(e->layer(), u"Walls"); }},
        {u"LT;_HIDDEN", [](const TsDbEntity* e) { EXPECT_TRUE(e->linetype().equalsNoCase(u"HIDDEN")); }},
        {u"LT;DASHED;HIDDEN", [](const TsDbEntity* e) { EXPECT_TRUE(e->linetype().equalsNoCase(u"HIDDEN")); }},
        {u"LType;" + TsString(std::u16string(132, u'A')) + u";HIDDEN",
         [](const TsDbEntity* e) { EXPECT_TRUE(e->linetype().equalsNoCase(u"HIDDEN")); }},
        {u"LW;0.5", [](const TsDbEntity* e) { EXPECT_EQ(e->lineWeight(), 50); }},
        {u"LW;BYLayer", [](const TsDbEntity* e) { EXPECT_EQ(e->lineWeight(), TsDbLineWeight::kByLayer); }},
        {u"LW;-1;BYBLOCK", [](const TsDbEntity* e) { EXPECT_EQ(e->lineWeight(), TsDbLineWeight::kByBlock); }},
        {u"All;3;HIDDEN;0.25;Walls",
         [](const TsDbEntity* e) {
             // All asks for colour, linetype, lineweight and layer in that order, and 0.25 is
             // stored as 25.
             EXPECT_EQ(e->colorIndex(), 3);
             EXPECT_TRUE(e->linetype().equalsNoCase(u"HIDDEN"));
             EXPECT_EQ(e->lineWeight(), 25);
             EXPECT_EQ(e->layer(), u"Walls");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers.toUtf8());
        // Parts of the case before are erased first; otherwise the second case would find four
        // entities instead of two.
        for (TsDbEntity* e : parts()) {
            TsDbObjectPointer<TsDbEntity> w(e->objectId(), TsDb::kForWrite);
            w->erase();
        }
        // The reference lies on a layer that no check expects, so a part that wrongly took the
        // reference's layer would be noticed.
        const TsDbObjectId ref = doorOn(u"Frozen parts", 0);
        const std::string out = xplode(select({ref}) + c.answers);
        // Stops here if nothing was exploded, since the part checks below would then mean nothing.
        ASSERT_TRUE(ref.object()->isErased()) << out;
        const std::vector<TsDbEntity*> made = parts();
        ASSERT_EQ(made.size(), 2u) << out;
        for (const TsDbEntity* e : made) c.check(e);
    }
}

TEST_F(XplodeTest, InheritGivesByBlockPartsTheReferencesPropertiesAndLeavesTheOthers) {
    // Colour 4 and HIDDEN are set on the reference itself, so they can be told from what the parts
    // have in the block.
    const TsDbObjectId ref = doorOn(u"Walls", 0, 4, u"HIDDEN");
    xplode(select({ref}) + u"Inherit");
    const std::vector<TsDbEntity*> made = parts();
    ASSERT_EQ(made.size(), 2u);
    for (const TsDbEntity* e : made) {
        if (TsDbLine::cast(e)) {
            // Was on layer 0, by block: takes the reference's layer, colour and linetype.
            EXPECT_EQ(e->layer(), u"Walls");
            EXPECT_EQ(e->colorIndex(), 4);
            EXPECT_TRUE(e->linetype().equalsNoCase(u"HIDDEN"));
        } else {
            EXPECT_EQ(e->layer(), u"Walls");
            // The circle keeps its own colour 5; a 4 here would mean that Inherit had overwritten
            // a part that is not by block.
            EXPECT_EQ(e->colorIndex(), 5);
        }
    }
}

TEST_F(XplodeTest, GloballyAsksOnceAndIndividuallyForEachObject) {
    const TsDbObjectId a = doorOn(u"Walls", 0), c = doorOn(u"Walls", 10), d = doorOn(u"Walls", 20);
    std::string out = xplode(select({a, c, d}) + u"G;Color;2");
    EXPECT_NE(out.find("Objects exploded with color of 2."), std::string::npos) << out;
    size_t heads = 0;
    // Searching on from one past the last hit counts how often the message appears: once for the
    // whole selection, not once per object.
    for (size_t p = out.find("exploded with color"); p != std::string::npos; p = out.find("exploded with color", p + 1)) ++heads;
    EXPECT_EQ(heads, 1u) << out;
    // Three references with two parts each make 6.
    EXPECT_EQ(parts().size(), 6u);

    const TsDbObjectId e = doorOn(u"Walls", 30), f = doorOn(u"Walls", 40);
    // Individually takes one option per object: colour 1 for the first, layer Walls for the
    // second, each reported in the singular.
    out = xplode(select({e, f}) + u"I;Color;1;LA;Walls");
    EXPECT_NE(out.find("Object exploded with color of 1."), std::string::npos) << out;
    EXPECT_NE(out.find("Object exploded onto layer Walls."), std::string::npos) << out;
    // Equal counters show that every highlight switched on during the questions was switched off
    // again.
    EXPECT_EQ(tsedHighlightCounters().highlighted, tsedHighlightCounters().unhighlighted);
}

TEST_F(XplodeTest, CancelRestoresCommandEchoAndTheHighlight) {
    const TsDbObjectId a = doorOn(u"Walls", 0), c = doorOn(u"Walls", 10);
    // Set to 1 explicitly, so the check after the cancel does not depend on the value the drawing
    // started with.
    setShort(u"CMDECHO", 1);
    // The cancel answers the option question for the first object, before that object is exploded,
    // so it must survive.
    xplode(select({a, c}) + u"I;^C");
    EXPECT_EQ(shortVar(u"CMDECHO"), 1);
    EXPECT_FALSE(a.object()->isErased());
    EXPECT_EQ(tsedHighlightCounters().highlighted, tsedHighlightCounters().unhighlighted);
    EXPECT_EQ(tsedSSOpenCount(), 0);
}

TEST_F(XplodeTest, AnExplodeThatMakesNothingChangesNothing) {
    b->block(u"Empty");
    const TsDbObjectId ref = b->reference(u"Empty", TsGePoint3d());
    // This line is no part of the explode. If the command took some older entity for its result,
    // the line would turn to colour 1 instead of staying at 256.
    const TsDbObjectId other = b->line(TsGePoint3d(), TsGePoint3d(1, 1, 0));
    xplode(select({ref}) + u"Color;1");
    TsDbObjectPointer<TsDbEntity> e(other, TsDb::kForRead);
    EXPECT_EQ(e->colorIndex(), 256);
    EXPECT_EQ(tsedSSOpenCount(), 0);
}

}  // namespace
