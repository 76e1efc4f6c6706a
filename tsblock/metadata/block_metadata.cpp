/*
 * Turns the in-memory record of a library drawing into a JSON object and back. Writing walks the
 * record once; reading goes down through the header and the blocks with small readers for the
 * nested objects. A reader with a guard of its own confines a fault to its object, so the objects
 * beside it are still read. The readers of one call share a single Reading, which is how a fault
 * deep inside reaches the caller's readWhole.
 */
#include "tsblock/metadata/block_metadata.h"

#include <exception>
#include <vector>

using namespace MetadataWrapper;

namespace {

// Set by every guard that caught a fault: the value was not read whole.
struct Reading {
    // Never set back to false, so one fault in a nested object marks the whole record.
    bool faulted = false;
};

// Reading follows the JSON library's own conversions: a member of another type throws, and the
// guard of the object being read keeps what was read before it. "URL" and "CSId" must be strings.

TsString cStringOf(const Json::Value& v) { return TsString(v.asCString()); }

// Has survives a bad CSId: an object with Has true and no CSId gives true, an empty text and a
// fault, because asCString throws on null.
void readGeoLoc(const Json::Value& v, Metadata_GeoLoc& geo, Reading& r) {
    try {
        geo.Has = v["Has"].asBool();
        geo.CSId = cStringOf(v["CSId"]);
    } catch (const std::exception&) {
        r.faulted = true;
    }
}

// An absent member reads as JSON null, which converts to false or 0 without throwing. What stops
// the reading is a value that cannot be converted, such as a text for a flag; the members after it
// keep their defaults.
void readHeaderAtt(const Json::Value& v, Metadata_Att& att, Reading& r) {
    try {
        att.ModifiedTime = v["ModifiedTime"].asInt64();
        att.annotativeDwg = v["annotativeDwg"].asBool();
        att.insunits = v["insunits"].asInt();
        att.Annotative = v["Annotative"].asBool();
        att.Dynamic = v["Dynamic"].asBool();
        att.Explode = v["Explode"].asBool();
        att.ScaleUniformly = v["ScaleUniformly"].asBool();
        readGeoLoc(v["GeoLoc"], att.GeoLoc, r);
    } catch (const std::exception&) {
        r.faulted = true;
    }
}

void readKeyedPreview(const Json::Value& v, Metadata_BlockPreview& preview, Reading& r) {
    try {
        preview.URL = cStringOf(v["URL"]);
        preview.Checksum = v["Checksum"].asString();
    } catch (const std::exception&) {
        r.faulted = true;
    }
}

// Listing the members of a value that is no object throws into the caller's guard.
void readPreviews(const Json::Value& v, PreviewMap& previews, Reading& r) {
    for (const std::string& name : v.getMemberNames()) {
        Metadata_BlockPreview preview;
        // A fault in the entry is caught in there, so the entry is still added under its key with
        // what was read, and the loop goes on.
        readKeyedPreview(v[name], preview, r);
        preview.key = TsString(name);
        previews.emplace(preview.key, preview);
    }
}

void readHeader(const Json::Value& v, Metadata_Header& header, Reading& r) {
    try {
        // Att is guarded separately: a bad flag in it does not keep the checksum and the previews
        // from being read.
        readHeaderAtt(v["Att"], header.Att, r);
        header.Checksum = v["Checksum"].asString();
        // The drawing's preview has no guard of its own: a fault in it ends the header.
        const Json::Value& pv = v["Preview"];
        // Filled aside and assigned once both texts are read, so a fault leaves header.Preview at
        // its defaults instead of half filled, and skips Previews too.
        Metadata_Preview preview;
        preview.Checksum = pv["Checksum"].asString();
        preview.URL = cStringOf(pv["URL"]);
        header.Preview = preview;
        readPreviews(v["Previews"], header.Previews, r);
    } catch (const std::exception&) {
        r.faulted = true;
    }
}

void readBlockAtt(const Json::Value& v, Metadata_BlockAtt& att, Reading& r) {
    try {
        att.Annotative = v["Annotative"].asBool();
        att.Dynamic = v["Dynamic"].asBool();
        att.Explode = v["Explode"].asBool();
        att.ScaleUniformly = v["ScaleUniformly"].asBool();
        att.InsUnit = v["InsUnit"].asInt();
    } catch (const std::exception&) {
        r.faulted = true;
    }
}

void readBlock(const Json::Value& v, Metadata_Block& block, Reading& r) {
    try {
        readBlockAtt(v["Att"], block.Att, r);
        readPreviews(v["Previews"], block.Previews, r);
    } catch (const std::exception&) {
        r.faulted = true;
    }
}

// The map key becomes the member name. The preview's own key field is not written; readPreviews
// restores it from that name.
Json::Value previewsJson(const PreviewMap& previews) {
    Json::Value out(Json::objectValue);
    for (const auto& [key, preview] : previews) {
        Json::Value& entry = out[key.toUtf8()];
        entry["URL"] = preview.URL.toUtf8();
        entry["Checksum"] = preview.Checksum;
    }
    return out;
}

}  // namespace

Json::Value writeBlockMetadataJson(const Metadata& metadata) {
    Json::Value root(Json::objectValue);
    const Metadata_Header& h = metadata.Header;
    Json::Value& header = root["Header"];
    Json::Value& att = header["Att"];
    att["ModifiedTime"] = Json::Int64(h.Att.ModifiedTime);
    att["annotativeDwg"] = h.Att.annotativeDwg;
    att["insunits"] = Json::Int(h.Att.insunits);
    att["Annotative"] = h.Att.Annotative;
    att["Dynamic"] = h.Att.Dynamic;
    att["Explode"] = h.Att.Explode;
    att["ScaleUniformly"] = h.Att.ScaleUniformly;
    att["GeoLoc"]["Has"] = h.Att.GeoLoc.Has;
    att["GeoLoc"]["CSId"] = h.Att.GeoLoc.CSId.toUtf8();
    header["Checksum"] = h.Checksum;
    header["Preview"]["Checksum"] = h.Preview.Checksum;
    header["Preview"]["URL"] = h.Preview.URL.toUtf8();
    // Leaving out an empty map causes no fault later: the absent member reads as null, whose list
    // of member names is empty.
    if (!h.Previews.empty()) header["Previews"] = previewsJson(h.Previews);
    if (!metadata.Blocks.empty()) {
        Json::Value& blocks = root["Blocks"];
        for (const auto& [name, block] : metadata.Blocks) {
            Json::Value& b = blocks[name.toUtf8()];
            b["Att"]["Annotative"] = block.Att.Annotative;
            b["Att"]["Dynamic"] = block.Att.Dynamic;
            b["Att"]["Explode"] = block.Att.Explode;
            b["Att"]["ScaleUniformly"] = block.Att.ScaleUniformly;
            b["Att"]["InsUnit"] = Json::Int(block.Att.InsUnit);
            // An empty map is written as an explicit null here, not left out as in the header;
            // both read back as no previews.
            b["Previews"] = block.Previews.empty() ? Json::Value() : previewsJson(block.Previews);
        }
    }
    return root;
}

// A value such as an array throws at the first lookup and gives the empty record. Null passes that
// lookup, but its header then lacks the CSId and URL texts, so it is reported as not read whole as
// well.
Metadata readBlockMetadataJson(const Json::Value& value, bool* readWhole) {
    Metadata metadata;
    Reading r;
    try {
        readHeader(value["Header"], metadata.Header, r);
        const Json::Value& blocks = value["Blocks"];
        for (const std::string& name : blocks.getMemberNames()) {
            Metadata_Block block;
            // A block with a fault is added with what was read of it. Its name field stays empty,
            // as the map key carries the name.
            readBlock(blocks[name], block, r);
            metadata.Blocks.emplace(TsString(name), block);
        }
    } catch (const std::exception&) {
        r.faulted = true;
    }
    if (readWhole) *readWhole = !r.faulted;
    return metadata;
}

TsBlockMetadata::TsBlockMetadata(const TsString& first, const TsString& second, const TsString& third,
                                 const TsBlockPreviewParameter& previewParameter)
    : m_first(first), m_second(second), m_third(third), m_previewParameter(previewParameter) {}
