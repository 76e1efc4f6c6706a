#pragma once
// One entry of a library page of the blocks palette: a block of a library drawing with its
// preview image, or a folder. Built whole, read through its getters.

#include "host/base/tsstring.h"
#include "host/db/object.h"

#include <cstdint>

class TsBlockDisplayItemData {
public:
    TsBlockDisplayItemData() = default;
    // Note the order: insertion units come before the geographic flag, the folder flag last.
    TsBlockDisplayItemData(const TsString& name, std::int64_t modifyTime, bool dynamic, bool annotative,
                           bool scaleUniform, bool explodable, TsDb::UnitsValue insUnits, bool hasGeoData,
                           TsString geoCoordSystemId, const TsString& previewFile, const TsString& fullPath,
                           bool isFolder);
    TsBlockDisplayItemData(const TsBlockDisplayItemData& other) = default;
    TsBlockDisplayItemData(TsBlockDisplayItemData&& other) noexcept = default;
    TsBlockDisplayItemData& operator=(TsBlockDisplayItemData&& other) noexcept = default;
    TsBlockDisplayItemData& operator=(const TsBlockDisplayItemData&) = delete;
    virtual ~TsBlockDisplayItemData() = default;

    TsString blockName() const { return m_name; }
    std::int64_t modifyTime() const { return m_modifyTime; }
    bool isDynamic() const { return m_dynamic; }
    bool isAnnotative() const { return m_annotative; }
    bool scaleUniform() const { return m_scaleUniform; }
    bool explodable() const { return m_explodable; }
    bool hasGeoData() const { return m_hasGeoData; }
    bool isFolder() const { return m_isFolder; }
    TsString geoCoordSystemId() const { return m_geoCoordSystemId; }
    TsDb::UnitsValue insUnit() const { return m_insUnits; }
    TsString previewFile() const { return m_previewFile; }
    TsString fullPath() const { return m_fullPath; }

private:
    TsString m_name;
    std::int64_t m_modifyTime = 0;
    bool m_dynamic = false;
    bool m_annotative = false;
    bool m_scaleUniform = false;
    bool m_explodable = false;
    bool m_hasGeoData = false;
    bool m_isFolder = false;
    TsString m_geoCoordSystemId;
    TsDb::UnitsValue m_insUnits = TsDb::kUnitsUndefined;
    TsString m_previewFile;
    TsString m_fullPath;
};
