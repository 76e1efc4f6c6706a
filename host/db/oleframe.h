#pragma once
// Embedded and linked objects of other programs: the host keeps their data and draws the frame
// they sit in.

#include "host/db/entity.h"

#include <string>

class TsDbOleFrame : public TsDbEntity {
    TS_RX_DECLARE_MEMBERS(TsDbOleFrame)
};

class TsDbOle2Frame : public TsDbOleFrame {
    TS_DB_DECLARE_MEMBERS(TsDbOle2Frame)
    TS_GI_DECLARE_WORLD_DRAW
public:
    enum ObjectType : int { kLink = 1, kEmbedded = 2, kStatic = 3 };
    TsDbOle2Frame() = default;
    // The frame from its upper-left to its lower-right corner, in the plane of the drawing.
    TsDbOle2Frame(const TsGePoint3d& upperLeft, const TsGePoint3d& lowerRight);
    const TsGePoint3d& upperLeft() const { return m_upperLeft; }
    const TsGePoint3d& lowerRight() const { return m_lowerRight; }
    void setFrame(const TsGePoint3d& upperLeft, const TsGePoint3d& lowerRight);
    ObjectType objectType() const { return m_type; }
    void setObjectType(ObjectType type);
    // The object's data as the other program wrote it.
    const std::string& data() const { return m_data; }
    void setData(const std::string& bytes);

    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    TsGePoint3d m_upperLeft, m_lowerRight;
    ObjectType m_type = kEmbedded;
    std::string m_data;
};
