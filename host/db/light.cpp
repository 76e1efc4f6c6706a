/*
 * Implements a light's setters, its kind for drawing and the search for a drawing's lights. Each
 * setter passes assertWriteEnabled before it stores, so a change counts as a modification of the
 * open object. The search goes from the block table to its layout blocks and then to their
 * entities.
 */
#include "host/db/light.h"

#include "host/db/block.h"
#include "host/db/database.h"
#include "host/gi/draw.h"

TS_RX_DEFINE_MEMBERS(TsDbLight, TsDbEntity)

Tsro::ErrorStatus TsDbLight::setLightType(LightType type) {
    if (type != kDistant && type != kPoint && type != kSpot) return Tsro::eInvalidInput;
    assertWriteEnabled();
    m_type = type;
    return Tsro::eOk;
}
void TsDbLight::setName(const TsString& name) { assertWriteEnabled(); m_name = name; }
void TsDbLight::setOn(bool on) { assertWriteEnabled(); m_on = on; }
void TsDbLight::setPosition(const TsGePoint3d& p) { assertWriteEnabled(); m_position = p; }
void TsDbLight::setTargetLocation(const TsGePoint3d& p) { assertWriteEnabled(); m_target = p; }
void TsDbLight::setIntensity(double i) { assertWriteEnabled(); m_intensity = i; }
void TsDbLight::setWebFile(const TsString& path) { assertWriteEnabled(); m_webFile = path; }

// A web file counts only for lights that are not distant: kSpot with a file gives kWebLight, while
// kDistant with the same file stays kDistantLight.
TsGiDrawable::DrawableType TsDbLight::drawableType() const {
    if (m_type == kDistant) return kDistantLight;
    if (!m_webFile.isEmpty()) return kWebLight;
    return m_type == kSpot ? kSpotLight : kPointLight;
}

Tsro::ErrorStatus TsDbLight::transformBy(const TsGeMatrix3d& x) {
    assertWriteEnabled();
    m_position.transformBy(x);
    m_target.transformBy(x);
    return Tsro::eOk;
}

// A light lights a rendering; a plain view shows nothing of it.
bool TsDbLight::subWorldDraw(TsGiWorldDraw*) const { return true; }

Tsro::ErrorStatus TsLightServiceManager::getLightIds(TsDbDatabase* db, TsDbObjectIdArray& ids, bool) {
    // Cleared before the checks, so a failed call leaves no ids from an earlier one.
    ids.clear();
    if (!db) return Tsro::eNullDatabase;
    TsDbObjectPointer<TsDbBlockTable> table(db->blockTableId(), TsDb::kForRead);
    if (!table) return table.openStatus();
    for (TsDbObjectId blockId : table->recordIds()) {
        auto* block = TsDbBlockTableRecord::cast(blockId.object());
        // Lights inside ordinary block definitions are not listed, even where such a block is
        // inserted.
        if (!block || block->isErased() || !block->isLayout()) continue;
        for (TsDbObjectId id : block->entityIds())
            if (id.isAlive() && TsDbLight::cast(id.object())) ids.push_back(id);
    }
    return Tsro::eOk;
}
