/*
 * Checks that a usage record built step by step stays unsubmitted after endRecord until submit is
 * called, while trace makes and submits a whole record in one call; clear comes first because the
 * tracer is shared.
 */
#include "host/rx/usagetrace.h"

#include <gtest/gtest.h>

TEST(UsageTracer, RecordsMadeStepByStepAndWhole) {
    TsUsqUtil* t = tsusqUtil();
    t->clear();
    t->endRecord(0);  // nothing open: nothing recorded
    EXPECT_TRUE(t->records().empty());
    t->setWayPoint(u"WayPoint.Block");
    t->setState(u"State.Block");
    // The LL suffix and the bool literal choose the overload, and with it the kind that is stored
    // with the attribute.
    t->addAttribute(u"Count", 3LL);
    t->addAttribute(u"Pinned", true);
    t->endRecord(0);
    ASSERT_EQ(t->records().size(), 1u);
    EXPECT_FALSE(t->records()[0].submitted);
    t->submit(0);
    EXPECT_TRUE(t->records()[0].submitted);
    t->trace(u"WayPoint.BlockLibrary", u"State.BlockLibrary", u"Path", u"C:/lib");
    ASSERT_EQ(t->records().size(), 2u);
    const TsUsageRecord& a = t->records()[0];
    EXPECT_EQ(a.wayPoint, TsString(u"WayPoint.Block"));
    ASSERT_EQ(a.attributes.size(), 2u);
    EXPECT_EQ(a.attributes[0].kind, TsUsageAttribute::Kind::Integer);
    EXPECT_EQ(a.attributes[0].integer, 3);
    EXPECT_EQ(a.attributes[1].kind, TsUsageAttribute::Kind::Bool);
    const TsUsageRecord& b = t->records()[1];
    EXPECT_TRUE(b.submitted);
    EXPECT_EQ(b.attributes[0].text, TsString(u"C:/lib"));
}
