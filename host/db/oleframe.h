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
    // What the other program calls the object ("Paintbrush Picture"), the version of its record,
    // and how it tiles in a layout.
    const TsString& description() const { return m_description; }
    void setDescription(const TsString& text);
    int version() const { return m_version; }
    int tileMode() const { return m_tileMode; }
    // The object's data as the other program wrote it.
    const std::string& data() const { return m_data; }
    void setData(const std::string& bytes);

    Tsro::ErrorStatus transformBy(const TsGeMatrix3d& xform) override;

private:
    TsGePoint3d m_upperLeft, m_lowerRight;
    ObjectType m_type = kEmbedded;
    TsString m_description = u"Paintbrush Picture";
    int m_version = 2;
    int m_tileMode = 0;
    std::string m_data;
};
