/*
 * Holds the write side of layout viewports and of the viewport table's records, and finds the
 * active record by name. The setters call assertWriteEnabled before they touch a field; a new
 * setter must keep that order.
 */
#include "host/db/viewport.h"

#include "host/db/database.h"
#include "host/db/keptgroups.h"

TS_RX_DEFINE_MEMBERS(TsDbViewport, TsDbEntity)

void TsDbViewport::setNumber(int n) {
    assertWriteEnabled();
    m_number = n;
}

void TsDbViewport::setCenterPoint(const TsGePoint3d& p) {
    assertWriteEnabled();
    m_center = p;
}

void TsDbViewport::setSize(double width, double height) {
    assertWriteEnabled();
    m_width = width;
    m_height = height;
}

void TsDbViewport::setView(const TsGePoint2d& center, double height) {
    assertWriteEnabled();
    m_viewCenter = center;
    m_viewHeight = height;
}

void TsDbViewport::setLocked(bool on) {
    assertWriteEnabled();
    m_locked = on;
}

// Moves just the centre. Width, height and the model-space view stay as they were, so a scaling by
// 2 about the origin takes a centre of (10, 5, 0) to (20, 10, 0) and leaves a 100 by 100 viewport
// at that size.
Tsro::ErrorStatus TsDbViewport::transformBy(const TsGeMatrix3d& xform) {
    assertWriteEnabled();
    m_center.transformBy(xform);
    return Tsro::eOk;
}

// ---- the viewport table ----

TS_RX_DEFINE_MEMBERS(TsDbViewportTableRecord, TsDbSymbolTableRecord)
TS_RX_DEFINE_MEMBERS(TsDbViewportTable, TsDbSymbolTable)

const TsString TsDbViewportTableRecord::kActive = u"*ACTIVE";
const TsString TsDbViewportTableRecord::k2dWireframe = u"2dWireframe";

void TsDbViewportTableRecord::setCenterPoint(const TsGePoint2d& p) { assertWriteEnabled(); m_center = p; }
void TsDbViewportTableRecord::setHeight(double h) { assertWriteEnabled(); m_height = h; }
void TsDbViewportTableRecord::setWidth(double w) { assertWriteEnabled(); m_width = w; }
void TsDbViewportTableRecord::setViewDirection(const TsGeVector3d& d) { assertWriteEnabled(); m_direction = d; }
void TsDbViewportTableRecord::setTarget(const TsGePoint3d& p) { assertWriteEnabled(); m_target = p; }
void TsDbViewportTableRecord::setViewTwist(double a) { assertWriteEnabled(); m_twist = a; }
void TsDbViewportTableRecord::setVisualStyle(const TsString& name) { assertWriteEnabled(); m_visualStyle = name; }

// Returns by value because the name may be decoded from UTF-8 on the spot. A name given to
// setVisualStyle wins over the file's, and setting an empty name brings the lookup back.
TsString TsDbViewportTableRecord::visualStyle() const {
    if (!m_visualStyle.isEmpty()) return m_visualStyle;
    // A drawing file names the style object by handle; the host keeps that object as its groups,
    // its name among them.
    if (const TsDbKeptGroups* k = keptGroups())
        for (const TsDbKeptPart& part : k->parts)
            for (const TsDbKeptGroup& g : part.groups) {
                // Group 348 refers to the style object, whose own group 2 holds the name. A
                // reference that resolves to nothing, or a style without a non-empty name, does
                // not end the search; the loop goes on to the next group, and the first name found
                // is returned.
                if (g.code != 348) continue;
                const TsDbObject* style = g.ref.object();
                const TsDbKeptGroups* sk = style ? style->keptGroups() : nullptr;
                if (sk)
                    for (const TsDbKeptPart& sp : sk->parts)
                        for (const TsDbKeptGroup& sg : sp.groups)
                            if (sg.code == 2 && !sg.value.empty()) return TsString::fromUtf8(sg.value);
            }
    return k2dWireframe;
}

// Limits the table to its own record class, so code that reads a view from it can rely on the
// type.
bool TsDbViewportTable::acceptsRecord(const TsDbSymbolTableRecord* r) const {
    return TsDbViewportTableRecord::cast(r) != nullptr;
}

TsDbObjectId tsdbActiveViewportId(const TsDbDatabase* db) {
    if (!db) return TsDbObjectId();
    auto* table = TsDbViewportTable::cast(db->viewportTableId().object());
    TsDbObjectId id;
    // The id starts out null, so a drawing without the table gives the same null result as a null
    // database.
    if (table) table->getAt(TsDbViewportTableRecord::kActive, id);
    return id;
}
