// The drawing's annotation scales: the scale-list dictionary a new drawing starts with, its unit
// scale, the list carried by drawing files both ways, the context collection over it with a current
// scale per drawing, and annotation scales given to and taken from every reference of a block.

#include "host/db/blockref.h"
#include "host/db/builder.h"
#include "host/db/database.h"
#include "host/db/dictionary.h"
#include "host/db/objectcontext.h"
#include "host/db/protocolext.h"
#include "host/db/scalelist.h"
#include "host/ed/shell.h"
#include "host/rx/sysvar.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

namespace {

// Pulls the scales through several routes and compares what each one sees: the dictionary under
// the named objects, the free functions that read it, the context collection, and the contexts
// attached to block references. The helpers reduce scales to their names, so a comparison checks
// order as well as content but not the ratios. A test starts the host shell, changes a drawing
// through one route, then reads it back through another, through a saved file or through a Python
// reader.
std::vector<TsString> names(const std::vector<TsDbAnnotationScale>& scales) {
    std::vector<TsString> out;
    for (const TsDbAnnotationScale& s : scales) out.push_back(s.name);
    return out;
}

// The lookup goes through the block reference class, not through one reference, so the same
// interface object serves every reference handed to contextNames. The callers use the answer
// without a null check, so the extension must be registered by then.
TsDbObjectContextInterface* contexts() {
    return TsDbObjectContextInterface::cast(tsdbQueryX(TsDbBlockReference::desc(), TsDbObjectContextInterface::desc()));
}

// A reference that can't be opened gives the single name "(none)" instead of an empty list. A test
// that expects no scales therefore fails on a bad id rather than passing by accident.
std::vector<TsString> contextsOf(TsDbObjectId ref) {
    TsDbObjectPointer<TsDbBlockReference> r(ref, TsDb::kForRead);
    return r ? contexts()->contextNames(r.get()) : std::vector<TsString>{u"(none)"};
}

// Leaves only the unit scale and one of the caller's in the drawing's list.
void keepUnitScaleAndAdd(TsDbDatabase* db, const TsString& name, double paper, double drawing) {
    TsDbObjectId listId;
    // A failed ASSERT in a helper leaves the helper only; the calling test goes on with the list
    // as it was and fails at its own checks.
    ASSERT_EQ(tsdbGetScaleListDictionaryId(db, listId), Tsro::eOk);
    TsDbObjectPointer<TsDbDictionary> list(listId, TsDb::kForWrite);
    for (auto& [key, id] : list->entries()) {
        TsDbObjectPointer<TsDbScale> s(id, TsDb::kForWrite);
        // The unit scale is told by its ratio test, not by its key or name, so it stays whatever
        // entry it sits under.
        if (s && !s->isUnitScale()) s->erase();
    }
    auto* scale = new TsDbScale();
    scale->setScaleName(name);
    scale->setUnits(paper, drawing);
    TsDbObjectId id;
    // The key is separate from the scale's name. Z1 sorts after the unit scale's A0, which is why
    // the tests expect 1:1 first and the added scale second.
    ASSERT_EQ(list->setAt(u"Z1", scale, id), Tsro::eOk);
    scale->close();
}

}  // namespace

TEST(ScaleList, ANewDrawingHasTheStandardScalesWithTheUnitScaleFirst) {
    tsHostShell().startup(TsHostRole::Shell);
    TsDbDatabase db;
    std::vector<TsDbAnnotationScale> scales = tsdbScaleListOf(&db);
    ASSERT_EQ(scales.size(), tsdbStandardAnnotationScales().size());
    TsDbAnnotationScale unit;
    ASSERT_EQ(tsdbGetUnitScaleContext(&db, unit), Tsro::eOk);
    EXPECT_EQ(unit, (TsDbAnnotationScale{u"1:1", 1, 1}));
    TsDbObjectContextCollection* collection = tsdbContextCollection(&db, kTsDbAnnotationScalesCollection);
    ASSERT_NE(collection, nullptr);
    EXPECT_EQ(names(collection->contexts()), names(scales));

    // A drawing read from a file without a list has none: no unit scale, the standard contexts.
    TsDbDatabase empty(false, true);
    // The two failures differ: a drawing that nothing was read into answers eNullObjectId, while
    // one read from a file whose dictionary lacks the scale-list key answers eKeyNotFound further
    // down.
    EXPECT_EQ(tsdbGetUnitScaleContext(&empty, unit), Tsro::eNullObjectId);
    TsDbDatabase without;
    {
        // The inner scope closes the dictionary before the save.
        TsDbObjectPointer<TsDbDictionary> nod(without.namedObjectsDictionaryId(), TsDb::kForWrite);
        ASSERT_EQ(nod->remove(kTsDbScaleListKey), Tsro::eOk);
    }
    TsString path(tsTestMakeFolder("scales") + "/bare.dxf");
    ASSERT_EQ(without.saveAs(path), Tsro::eOk);
    TsDbDatabase bare(false, true);
    ASSERT_EQ(bare.readDwgFile(path), Tsro::eOk) << bare.lastReadMessage();
    EXPECT_EQ(tsdbGetUnitScaleContext(&bare, unit), Tsro::eKeyNotFound);
    // The collection falls back on the standard scales although the unit-scale query has just
    // failed, so a filled collection doesn't prove that the drawing has a list.
    EXPECT_EQ(names(tsdbContextCollection(&bare, kTsDbAnnotationScalesCollection)->contexts()),
              names(tsdbStandardAnnotationScales()));
    // Adding the list to a drawing that lacks one is enough for the unit-scale query to succeed,
    // with no reopening.
    EXPECT_EQ(tsdbAddStandardScaleList(&bare), Tsro::eOk);
    EXPECT_EQ(tsdbGetUnitScaleContext(&bare, unit), Tsro::eOk);
}

TEST(ScaleList, DrawingFilesCarryTheListBothWays) {
    tsHostShell().startup(TsHostRole::Shell);
    TsDbDatabase db;
    keepUnitScaleAndAdd(&db, u"1:25", 1, 25);
    const std::string folder = tsTestMakeFolder("scales");
    TsString path(folder + "/scales.dwg");
    ASSERT_EQ(db.saveAs(path), Tsro::eOk);
    TsDbDatabase back(false, true);
    ASSERT_EQ(back.readDwgFile(path), Tsro::eOk) << back.lastReadMessage();
    // Two names, not the full standard set: the erased scales must not come back from the file.
    EXPECT_EQ(names(tsdbScaleListOf(&back)), (std::vector<TsString>{u"1:1", u"1:25"}));
    TsDbAnnotationScale unit;
    EXPECT_EQ(tsdbGetUnitScaleContext(&back, unit), Tsro::eOk);
    EXPECT_EQ(unit.name, TsString(u"1:1"));

    // The independent reader takes the list as it stands and writes it back, and what it writes opens
    // here with the list.
    const std::string written = folder + "/by-ezdxf.dxf";
    const char* program = R"(
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
print('errors', len(doc.audit().errors))
print(sorted((k, s.dxftype()) for k, s in doc.rootdict['ACAD_SCALELIST'].items()))
doc.saveas(sys.argv[2])
)";
    // ezdxf reads DXF, so the file has to hold DXF text in spite of its .dwg name. An exception in
    // the script, a missing module included, gives a nonzero exit code, and the output is then
    // shown.
    TsTestProcessResult r = tsTestRun("/usr/bin/python3", {"-c", program, path.toUtf8(), written});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("errors 0"), std::string::npos) << r.output;
    // The script sorts the pairs, so the match doesn't depend on the order in the file. The erased
    // scales would appear here as further keys.
    EXPECT_NE(r.output.find("[('A0', 'SCALE'), ('Z1', 'SCALE')]"), std::string::npos) << r.output;
    TsDbDatabase theirs(false, true);
    ASSERT_EQ(theirs.readDwgFile(TsString(written)), Tsro::eOk) << theirs.lastReadMessage();
    EXPECT_EQ(names(tsdbScaleListOf(&theirs)), (std::vector<TsString>{u"1:1", u"1:25"}));
    EXPECT_EQ(tsdbGetUnitScaleContext(&theirs, unit), Tsro::eOk);
}

TEST(ScaleList, EachDrawingHasItsOwnCurrentScaleAndFollowsCannoscaleUntilOneIsSet) {
    tsHostShell().startup(TsHostRole::Shell);
    TsDbDatabase a, b;
    // Now a has the full standard list and b has 1:1 and 1:25, so one value of the variable can be
    // known to one drawing and unknown to the other.
    keepUnitScaleAndAdd(&b, u"1:25", 1, 25);
    tsedSetVar(u"CANNOSCALE", TsVarValue::ofString(u"1:50"));
    TsDbObjectContextCollection* ca = tsdbContextCollection(&a, kTsDbAnnotationScalesCollection);
    TsDbObjectContextCollection* cb = tsdbContextCollection(&b, kTsDbAnnotationScalesCollection);
    EXPECT_EQ(ca->currentContext(&a).name, TsString(u"1:50"));
    // b has no 1:50: its first scale.
    EXPECT_EQ(cb->currentContext(&b).name, TsString(u"1:1"));
    EXPECT_EQ(cb->setCurrentContext(TsDbAnnotationScale{u"1:25", 1, 25}), Tsro::eOk);
    // A refused scale leaves the earlier choice in place: b still answers 1:25 afterwards.
    EXPECT_EQ(cb->setCurrentContext(TsDbAnnotationScale{u"1:50", 1, 50}), Tsro::eKeyNotFound);
    EXPECT_EQ(cb->currentContext(&b).name, TsString(u"1:25"));
    EXPECT_EQ(ca->currentContext(&a).name, TsString(u"1:50"));
    TsVarValue v;
    tsedGetVar(u"CANNOSCALE", v);
    // Setting b's current scale doesn't write the variable, otherwise a, which still follows it,
    // would change too.
    EXPECT_EQ(v.text, TsString(u"1:50"));
    tsedSetVar(u"CANNOSCALE", TsVarValue::ofString(u"1:1"));
}

TEST(ScaleList, EveryReferenceOfABlockGainsOrLosesItsAnnotationScales) {
    tsHostShell().startup(TsHostRole::Shell);
    TsDbDatabase db;
    TsDbDrawingBuilder b(&db);
    b.layer(u"Locked", 1, false, false, true);
    TsDbObjectId tag = b.block(u"Tag");
    b.circle(TsGePoint3d(), 1, tag);
    TsDbObjectId holder = b.block(u"Holder");
    TsDbObjectId inModel = b.reference(u"Tag", TsGePoint3d());
    // This reference sits inside Holder, not in model space, so the update has to find references
    // wherever they were placed.
    TsDbObjectId nested = b.reference(u"Tag", TsGePoint3d(), holder);
    TsDbObjectId locked = b.reference(u"Tag", TsGePoint3d(5, 0, 0));
    TsDbObjectId other = b.reference(u"Holder", TsGePoint3d());
    {
        TsDbObjectPointer<TsDbEntity> e(locked, TsDb::kForWrite, false, true);
        e->setLayer(u"Locked");
    }
    TsDbObjectContextCollection* collection = tsdbContextCollection(&db, kTsDbAnnotationScalesCollection);
    ASSERT_EQ(collection->setCurrentContext(TsDbAnnotationScale{u"1:20", 1, 20}), Tsro::eOk);
    EXPECT_EQ(tsdbAddAnnoScalestoBlkRefs(tag, true), Tsro::eOk);
    EXPECT_EQ(tsdbAddAnnoScalestoBlkRefs(tag, false), Tsro::eOk);
    EXPECT_EQ(tsdbAddAnnoScalestoBlkRefs(tag, true), Tsro::eOk);  // kept once
    // Three calls with both flag values leave two scales, the current 1:20 first and then 1:1. The
    // reference on layer Locked is expected to change like the others.
    for (TsDbObjectId ref : {inModel, nested, locked}) EXPECT_EQ(contextsOf(ref), (std::vector<TsString>{u"1:20", u"1:1"}));
    // A reference to Holder gets nothing, although Holder contains a reference to Tag: the scales
    // don't climb to the enclosing block.
    EXPECT_TRUE(contextsOf(other).empty());
    EXPECT_EQ(tsdbRemoveAnnoScalesFromBlkRefs(tag), Tsro::eOk);
    for (TsDbObjectId ref : {inModel, nested, locked}) EXPECT_TRUE(contextsOf(ref).empty());
    EXPECT_EQ(tsdbAddAnnoScalestoBlkRefs(TsDbObjectId(), true), Tsro::eNullObjectId);
}
