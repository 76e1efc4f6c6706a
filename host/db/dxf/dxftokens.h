#pragma once
// Fixed texts of the DXF format: the version this host writes, the subclass markers that
// follow group 100, and the names of the groups 102 that open extension dictionaries and
// reactor lists. They are the format's own and appear only in files.

namespace TsDbDxfToken {

inline constexpr const char* kVersionVariable = "$ACADVER";
inline constexpr const char* kWrittenVersion = "AC1015";   // DXF of the 2000 format
inline constexpr const char* kUtf8FromVersion = "AC1021";  // from here on, files are UTF-8
inline constexpr const char* kXDictionaryGroup = "{ACAD_XDICTIONARY";
inline constexpr const char* kReactorsGroup = "{ACAD_REACTORS";

// Subclass markers.
inline constexpr const char* kEntity = "AcDbEntity";
inline constexpr const char* kSymbolTable = "AcDbSymbolTable";
inline constexpr const char* kSymbolTableRecord = "AcDbSymbolTableRecord";
inline constexpr const char* kLayerRecord = "AcDbLayerTableRecord";
inline constexpr const char* kViewportRecord = "AcDbViewportTableRecord";
inline constexpr const char* kLinetypeRecord = "AcDbLinetypeTableRecord";
inline constexpr const char* kTextStyleRecord = "AcDbTextStyleTableRecord";
inline constexpr const char* kRegAppRecord = "AcDbRegAppTableRecord";
inline constexpr const char* kBlockRecord = "AcDbBlockTableRecord";
inline constexpr const char* kBlockBegin = "AcDbBlockBegin";
inline constexpr const char* kBlockEnd = "AcDbBlockEnd";
inline constexpr const char* kLine = "AcDbLine";
inline constexpr const char* kCircle = "AcDbCircle";
inline constexpr const char* kArc = "AcDbArc";
inline constexpr const char* kEllipse = "AcDbEllipse";
inline constexpr const char* kPoint = "AcDbPoint";
inline constexpr const char* kTrace = "AcDbTrace";
inline constexpr const char* kLwPolyline = "AcDbPolyline";
inline constexpr const char* k2dPolyline = "AcDb2dPolyline";
inline constexpr const char* k3dPolyline = "AcDb3dPolyline";
inline constexpr const char* kVertex = "AcDbVertex";
inline constexpr const char* k2dVertex = "AcDb2dVertex";
inline constexpr const char* k3dVertex = "AcDb3dPolylineVertex";
inline constexpr const char* kSpline = "AcDbSpline";
inline constexpr const char* kText = "AcDbText";
inline constexpr const char* kMText = "AcDbMText";
inline constexpr const char* kAttributeDefinition = "AcDbAttributeDefinition";
inline constexpr const char* kAttribute = "AcDbAttribute";
inline constexpr const char* kBlockReference = "AcDbBlockReference";
inline constexpr const char* kDictionary = "AcDbDictionary";
inline constexpr const char* kXrecord = "AcDbXrecord";
inline constexpr const char* kSortentsTable = "AcDbSortentsTable";
inline constexpr const char* kScale = "AcDbScale";

}  // namespace TsDbDxfToken
