/*
 * Builds a palette entry in one step; the initialiser list follows the order in which the members
 * are declared, which is the order C++ initialises them in, and not the order of the parameters,
 * where the units precede the geographic flag.
 */
#include "tsblock/content/block_display_item_data.h"

#include <utility>

TsBlockDisplayItemData::TsBlockDisplayItemData(const TsString& name, std::int64_t modifyTime, bool dynamic,
                                               bool annotative, bool scaleUniform, bool explodable,
                                               TsDb::UnitsValue insUnits, bool hasGeoData, TsString geoCoordSystemId,
                                               const TsString& previewFile, const TsString& fullPath, bool isFolder)
    : m_name(name), m_modifyTime(modifyTime), m_dynamic(dynamic), m_annotative(annotative),
      m_scaleUniform(scaleUniform), m_explodable(explodable), m_hasGeoData(hasGeoData), m_isFolder(isFolder),
      m_geoCoordSystemId(std::move(geoCoordSystemId)), m_insUnits(insUnits), m_previewFile(previewFile),
      m_fullPath(fullPath) {}
