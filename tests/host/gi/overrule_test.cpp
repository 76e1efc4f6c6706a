// Drawable overrules on runtime classes: which overrules take part in a drawable's drawing, in
// which order, and how their base operations hand over.

#include "host/gi/drawable.h"
#include "host/gi/worlddraw.h"

#include "tests/host/gi/gi_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_log;

// A drawable of the tests' own: a shape and a kind of it.
class TestShape : public TsGiDrawable {
    TS_RX_DECLARE_MEMBERS(TestShape)
protected:
    std::uint32_t subSetAttributes(TsGiDrawableTraits*) const override {
        g_log.push_back("shape.setAttributes");
        return kTsGiDrawableNone;
    }
    bool subWorldDraw(TsGiWorldDraw*) const override {
        g_log.push_back("shape.worldDraw");
        return true;
    }
    void subViewportDraw(TsGiViewportDraw*) const override { g_log.push_back("shape.viewportDraw"); }
};

class TestSquare : public TestShape {
    TS_RX_DECLARE_MEMBERS(TestSquare)
};

TS_RX_DEFINE_MEMBERS(TestShape, TsGiDrawable)
TS_RX_DEFINE_MEMBERS(TestSquare, TestShape)

class LoggingOverrule : public TsGiDrawableOverrule {
public:
    explicit LoggingOverrule(std::string name, bool passOn = true, bool applicable = true)
        : m_name(std::move(name)), m_passOn(passOn), m_applicable(applicable) {}
    bool isApplicable(const TsRxObject*) const override { return m_applicable; }
    std::uint32_t setAttributes(const TsGiDrawable* d, TsGiDrawableTraits* t) override {
        g_log.push_back(m_name + ".setAttributes");
        return TsGiDrawableOverrule::setAttributes(d, t) | 64;
    }
    bool worldDraw(const TsGiDrawable* d, TsGiWorldDraw* wd) override {
        g_log.push_back(m_name + ".worldDraw");
        return m_passOn ? TsGiDrawableOverrule::worldDraw(d, wd) : true;
    }
    void viewportDraw(const TsGiDrawable* d, TsGiViewportDraw* vd) override {
        g_log.push_back(m_name + ".viewportDraw");
        TsGiDrawableOverrule::viewportDraw(d, vd);
    }
    std::string m_name;
    bool m_passOn, m_applicable;
};

class Overrules : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    std::vector<std::string> draw(const TsGiDrawable& d) {
        g_log.clear();
        d.worldDraw(nullptr);
        return g_log;
    }
};

using Log = std::vector<std::string>;

}  // namespace

TEST_F(Overrules, TakePartForTheClassAndEveryDerivedClass) {
    TestShape shape;
    TestSquare square;
    EXPECT_EQ(draw(square), (Log{"shape.worldDraw"}));

    LoggingOverrule onShape("a");
    ASSERT_EQ(TsRxOverrule::addOverrule(TestShape::desc(), &onShape, true), Tsro::eOk);
    EXPECT_EQ(draw(shape), (Log{"a.worldDraw", "shape.worldDraw"}));
    EXPECT_EQ(draw(square), (Log{"a.worldDraw", "shape.worldDraw"}));

    // The derived class's own overrules come first, then the base class's.
    LoggingOverrule onSquare("b");
    ASSERT_EQ(TsRxOverrule::addOverrule(TestSquare::desc(), &onSquare, true), Tsro::eOk);
    EXPECT_EQ(draw(square), (Log{"b.worldDraw", "a.worldDraw", "shape.worldDraw"}));
    EXPECT_EQ(draw(shape), (Log{"a.worldDraw", "shape.worldDraw"}));

    // Added at the front of its class; added a second time it is refused.
    LoggingOverrule front("c");
    ASSERT_EQ(TsRxOverrule::addOverrule(TestShape::desc(), &front, false), Tsro::eOk);
    EXPECT_EQ(TsRxOverrule::addOverrule(TestShape::desc(), &front, true), Tsro::eDuplicateKey);
    EXPECT_EQ(draw(shape), (Log{"c.worldDraw", "a.worldDraw", "shape.worldDraw"}));

    // One overrule on both classes takes part once.
    ASSERT_EQ(TsRxOverrule::addOverrule(TestSquare::desc(), &onShape, true), Tsro::eOk);
    EXPECT_EQ(draw(square), (Log{"b.worldDraw", "a.worldDraw", "c.worldDraw", "shape.worldDraw"}));

    // The other operations go through the same chain.
    g_log.clear();
    EXPECT_EQ(square.setAttributes(nullptr), 64u);
    EXPECT_EQ(g_log, (Log{"b.setAttributes", "a.setAttributes", "c.setAttributes", "shape.setAttributes"}));
    g_log.clear();
    shape.viewportDraw(nullptr);
    EXPECT_EQ(g_log, (Log{"c.viewportDraw", "a.viewportDraw", "shape.viewportDraw"}));

    for (TsRxClass* cls : {TestShape::desc(), TestSquare::desc()})
        for (TsRxOverrule* o : std::vector<TsRxOverrule*>{&onShape, &onSquare, &front})
            TsRxOverrule::removeOverrule(cls, o);
    EXPECT_EQ(draw(square), (Log{"shape.worldDraw"}));
}

TEST_F(Overrules, ApplicabilityStoppingAndRemoval) {
    TestShape shape;
    LoggingOverrule stops("stop", false), idle("idle", true, false);
    ASSERT_EQ(TsRxOverrule::addOverrule(TestShape::desc(), &idle, true), Tsro::eOk);
    EXPECT_EQ(draw(shape), (Log{"shape.worldDraw"}));  // not applicable: passed over
    EXPECT_FALSE(TsRxOverrule::hasOverrule(&shape, TsGiDrawableOverrule::desc()));

    ASSERT_EQ(TsRxOverrule::addOverrule(TestShape::desc(), &stops, true), Tsro::eOk);
    EXPECT_TRUE(TsRxOverrule::hasOverrule(&shape, TsGiDrawableOverrule::desc()));
    EXPECT_EQ(draw(shape), (Log{"stop.worldDraw"}));  // takes over without calling the shape

    // Removing what is not registered does nothing; removing twice likewise.
    LoggingOverrule stranger("x");
    EXPECT_EQ(TsRxOverrule::removeOverrule(TestShape::desc(), &stranger), Tsro::eKeyNotFound);
    EXPECT_EQ(TsRxOverrule::removeOverrule(TestSquare::desc(), &stops), Tsro::eKeyNotFound);
    EXPECT_EQ(TsRxOverrule::removeOverrule(nullptr, &stops), Tsro::eKeyNotFound);
    EXPECT_EQ(draw(shape), (Log{"stop.worldDraw"}));
    EXPECT_EQ(TsRxOverrule::removeOverrule(TestShape::desc(), &stops), Tsro::eOk);
    EXPECT_EQ(TsRxOverrule::removeOverrule(TestShape::desc(), &stops), Tsro::eKeyNotFound);
    EXPECT_EQ(draw(shape), (Log{"shape.worldDraw"}));
    EXPECT_EQ(TsRxOverrule::addOverrule(nullptr, &stops), Tsro::eInvalidInput);
    EXPECT_EQ(TsRxOverrule::addOverrule(TestShape::desc(), nullptr), Tsro::eInvalidInput);
    TsRxOverrule::removeOverrule(TestShape::desc(), &idle);
}

TEST_F(Overrules, GoWithTheirObjectAndWithTheirClass) {
    TestShape shape;
    {
        LoggingOverrule shortLived("gone", false);
        ASSERT_EQ(TsRxOverrule::addOverrule(TestShape::desc(), &shortLived), Tsro::eOk);
        EXPECT_EQ(draw(shape), (Log{"gone.worldDraw"}));
    }
    // A destroyed overrule is never called again.
    EXPECT_EQ(draw(shape), (Log{"shape.worldDraw"}));

    // A class that is deleted takes its registrations along: a new class is not overruled.
    TsRxClass* cls = newTsRxClass(u"TsTestDeletedClass", u"TsGiDrawable");
    LoggingOverrule o("o");
    ASSERT_EQ(TsRxOverrule::addOverrule(cls, &o), Tsro::eOk);
    EXPECT_EQ(TsRxOverrule::overrulesOf(cls).size(), 1u);
    deleteTsRxClass(cls);
    TsRxClass* again = newTsRxClass(u"TsTestDeletedClass", u"TsGiDrawable");
    EXPECT_TRUE(TsRxOverrule::overrulesOf(again).empty());
    deleteTsRxClass(again);
}

TEST_F(Overrules, TakePartInNestedDrawing) {
    // A drawable that draws a shape nested inside it: the shape's overrules take part there too.
    struct Outer : TsGiDrawable {
        TestSquare inner;
        bool subWorldDraw(TsGiWorldDraw* wd) const override {
            g_log.push_back("outer.worldDraw");
            wd->geometry()->draw(&inner);
            return true;
        }
    } outer;
    LoggingOverrule o("o");
    ASSERT_EQ(TsRxOverrule::addOverrule(TestShape::desc(), &o), Tsro::eOk);
    TsTestGeometrySink sink;
    TsGiWorldDrawImp wd(&sink);
    g_log.clear();
    EXPECT_TRUE(wd.drawTopLevel(&outer));
    EXPECT_EQ(g_log, (Log{"outer.worldDraw", "o.setAttributes", "shape.setAttributes", "o.worldDraw", "shape.worldDraw"}));
    TsRxOverrule::removeOverrule(TestShape::desc(), &o);
}
