#pragma once
// Lights: entities that light a rendered view and draw nothing in a plain one. A light is a
// distant, point or spot light; a point or spot light with a photometric web file is a web light.
// The light service finds the lights of a drawing.

#include "host/db/entity.h"

class TsDbLight : public TsDbEntity {
    TS_DB_DECLARE_MEMBERS(TsDbLight)
    TS_GI_DECLARE_WORLD_DRAW
public:
    // The kinds a drawing file numbers its lights by.
    enum LightType : int { kDistant = 1, kPoint = 2, kSpot = 3 };
    TsDbLight() = default;
    explicit TsDbLight(LightType type) : m_type(type) {}

    LightType lightType() const { return m_type; }
    Tsro::ErrorStatus setLightType(LightType type);
    const TsString& name() const { return m_name; }
    void setName(const TsString& name);
    bool isOn() const { return m_on; }
    void setOn(bool on);
    const TsGePoint3d& position() const { return m_position; }
    void setPosition(const TsGePoint3d& p);
    const TsGePoint3d& targetLocation() const { return m_target; }
    void setTargetLocation(const TsGePoint3d& p);
    double intensity() const { return m_intensity; }
    void setIntensity(double i);
    // The photometric web file; empty for none.
    const TsString& webFile() const { return m_webFile; }
    void setWebFile(const TsString& path);

    DrawableType drawableType() const override;
    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    LightType m_type = kPoint;
    TsString m_name;
    bool m_on = true;
    TsGePoint3d m_position, m_target{0, 0, -1};
    double m_intensity = 1.0;
    TsString m_webFile;
};

class TsLightServiceManager {
public:
    // The lights of a drawing's model space and layouts (erased ones left out); the sun, which
    // this host does not model, is never among them. eNullDatabase without a drawing.
    static Tsro::ErrorStatus getLightIds(TsDbDatabase* db, TsDbObjectIdArray& ids, bool includeSun);
};
