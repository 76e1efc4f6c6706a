#pragma once
// What the metadata cache records of one library drawing, in memory and as JSON: the drawing's own
// attributes, the checksum of the drawing file, the drawing's preview images, and for every block
// its attributes and its preview images, one per preview key.

#include "host/base/tsstring.h"
#include "tsblock/metadata/preview_parameter.h"

#include <json/json.h>

#include <cstdint>
#include <map>
#include <string>

namespace MetadataWrapper {

struct Metadata_GeoLoc {
    bool Has = false;
    TsString CSId;
};

// The drawing's attributes; the four flags describe the drawing taken as a block.
struct Metadata_Att {
    std::int64_t ModifiedTime = 0;
    bool annotativeDwg = false;
    std::int32_t insunits = 0;
    bool Annotative = false;
    bool Dynamic = false;
    bool Explode = false;
    bool ScaleUniformly = false;
    Metadata_GeoLoc GeoLoc;
};

// A PNG of the cache: its checksum and its file name inside the cache folder.
struct Metadata_Preview {
    std::string Checksum;
    TsString URL;
};

// A PNG of one preview key; key is the key it is kept under.
struct Metadata_BlockPreview {
    TsString key;
    std::string Checksum;
    TsString URL;
};

// Maps order their texts by code unit, case-sensitive.
using PreviewMap = std::map<TsString, Metadata_BlockPreview>;

struct Metadata_Header {
    Metadata_Att Att;
    std::string Checksum;
    Metadata_Preview Preview;
    PreviewMap Previews;  // sized drawing previews (file snapshots only)
};

struct Metadata_BlockAtt {
    bool Annotative = false;
    bool Dynamic = false;
    bool Explode = false;
    bool ScaleUniformly = false;
    std::int32_t InsUnit = 0;
};

struct Metadata_Block {
    TsString name;  // not written; the member name carries it
    Metadata_BlockAtt Att;
    PreviewMap Previews;
};

struct Metadata {
    Metadata_Header Header;
    std::map<TsString, Metadata_Block> Blocks;
};

}  // namespace MetadataWrapper

// The record as the metadata JSON object.
Json::Value writeBlockMetadataJson(const MetadataWrapper::Metadata& metadata);
// The record of a metadata JSON value. Never fails and never throws: whatever cannot be read
// (a missing member, one of another type, a value that is no object) ends the reading of the
// object it lies in, which keeps what was read before it; anything but an object gives the empty
// record. readWhole (when given) says whether nothing had to be left out.
MetadataWrapper::Metadata readBlockMetadataJson(const Json::Value& value, bool* readWhole = nullptr);

// Three texts and a preview parameter, kept and copied as given.
class TsBlockMetadata {
public:
    TsBlockMetadata() = default;
    TsBlockMetadata(const TsString& first, const TsString& second, const TsString& third,
                    const TsBlockPreviewParameter& previewParameter);
    TsBlockMetadata(const TsBlockMetadata&) = default;
    TsBlockMetadata& operator=(const TsBlockMetadata&) = default;
    virtual ~TsBlockMetadata() = default;

private:
    TsString m_first, m_second, m_third;
    TsBlockPreviewParameter m_previewParameter;
};
