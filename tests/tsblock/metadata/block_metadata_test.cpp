// The metadata record and its JSON: what a writer gives, and what the reader keeps of texts that are
// cut, mistyped or not objects at all.

#include "tests/support/test_env.h"
#include "tsblock/metadata/block_metadata.h"
#include "tsblock/metadata/metadata_files.h"
#include "tsblock/module/json_utils.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace MetadataWrapper;

namespace {

// Prints the map's key next to the key inside the record, so a reader that fills only one of them
// shows up. An empty map prints nothing, the same as "Previews" being null.
std::string previews(const PreviewMap& map) {
    std::string s;
    for (const auto& [key, p] : map) s += "[" + key.toUtf8() + "=" + p.key.toUtf8() + ":" + p.URL.toUtf8() + "|" + p.Checksum + "]";
    return s;
}

// The whole record in one line, so that a table can say what each text gives.
std::string summary(const Metadata& m) {
    // Flags print as 0 or 1. In a block they stand in the order Annotative, Dynamic, Explode,
    // ScaleUniformly, followed by the unit, so "Door{0110,6}" is dynamic, can be exploded and has
    // InsUnit 6.
    const Metadata_Att& a = m.Header.Att;
    std::ostringstream s;
    s << "att " << a.ModifiedTime << ',' << a.annotativeDwg << ',' << a.insunits << ',' << a.Annotative << ','
      << a.Dynamic << ',' << a.Explode << ',' << a.ScaleUniformly << ',' << a.GeoLoc.Has << ','
      << a.GeoLoc.CSId.toUtf8() << "; sum " << m.Header.Checksum << "; preview " << m.Header.Preview.URL.toUtf8()
      << '|' << m.Header.Preview.Checksum << "; previews " << previews(m.Header.Previews) << "; blocks";
    // A block's name member is not part of the JSON. The mark "(named)" appears in no expected
    // text, so a reader that started to fill the member would fail the comparisons.
    for (const auto& [name, b] : m.Blocks)
        s << " " << name.toUtf8() << '{' << b.Att.Annotative << b.Att.Dynamic << b.Att.Explode << b.Att.ScaleUniformly
          << ',' << b.Att.InsUnit << '}' << previews(b.Previews) << (b.name.isEmpty() ? "" : "(named)");
    return s.str();
}

// The text goes through a real file, so the cases cover the loader and its parser as well as the
// reader of the parsed value.
Metadata readText(const std::string& text, bool* whole = nullptr) {
    const std::string path = tsTestMakeFolder("json") + "/d.dwg.json";
    tsTestWriteFile(path, text);
    tsTestSaveFuzzSeed("metadata_json", text);
    Json::Value value;
    // When loading fails the value is set back to null, so nothing parsed before the error can
    // reach the reader, which then has to cope with null.
    if (!loadJsonFromFile(TsString(path), value)) value = Json::Value();
    return readBlockMetadataJson(value, whole);
}

// The cases below change this text by searching for exact pieces of it, so a new spelling here
// must be carried over to them and to kFullSummary. "Dynamic":true is found in Door because the
// header has false there.
const char* kFull =
    R"({"Header":{"Att":{"ModifiedTime":1700000000123,"annotativeDwg":true,"insunits":4,"Annotative":true,)"
    R"("Dynamic":false,"Explode":true,"ScaleUniformly":true,"GeoLoc":{"Has":true,"CSId":"UTM84-32N"}},)"
    R"("Checksum":"d1","Preview":{"Checksum":"p1","URL":"d.dwg.png"}},)"
    R"("Blocks":{"Door":{"Att":{"Annotative":false,"Dynamic":true,"Explode":true,"ScaleUniformly":false,"InsUnit":6},)"
    R"("Previews":{"144_64_64_0":{"URL":"d.dwg.Door.144_64_64_0.png","Checksum":"b1"}}},)"
    R"("Hinge":{"Att":{"Annotative":true,"Dynamic":false,"Explode":false,"ScaleUniformly":true,"InsUnit":1},"Previews":null}}})";

// Hinge has no brackets because its "Previews" is null, which the reader accepts as no previews.
const char* kFullSummary =
    "att 1700000000123,1,4,1,0,1,1,1,UTM84-32N; sum d1; preview d.dwg.png|p1; previews ; blocks "
    "Door{0110,6}[144_64_64_0=144_64_64_0:d.dwg.Door.144_64_64_0.png|b1] Hinge{1001,1}";

// What a default record prints. Texts that are rejected as a whole must give exactly this, with
// nothing kept from the part before the error.
const char* kEmptySummary = "att 0,0,0,0,0,0,0,0,; sum ; preview |; previews ; blocks";

}  // namespace

TEST(MetadataJson, WhatTheReaderKeepsOfEachText) {
    const std::string full = kFull;
    // Only the first match is replaced. If the piece is not there, find returns npos and replace
    // throws, so a misspelt case fails instead of testing the unchanged text.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = full;
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // The brackets are balanced, so only the depth can make the loader refuse the text. In the
    // case that puts it into a block, the rest of Hinge moves under "x" to keep the JSON well
    // formed, and still the whole file is dropped.
    std::string nested2000 = std::string(2000, '[') + std::string(2000, ']');
    // Attributes are read in a fixed order and reading stops at the first bad one. With insunits
    // at 4294967300 the time and annotativeDwg before it stay, while the flags and GeoLoc after it
    // keep their defaults. The value is 2^32 + 4, so 0 and not 4 shows that it is refused, not cut
    // to 32 bits. Reading the members in another order would change these results.
    struct Case {
        const char* what;
        std::string text;
        std::string summary;
    } cases[] = {
        {"a whole file", full, kFullSummary},
        {"comments are allowed", "// cache\n" + full, kFullSummary},
        {"a truncated file", full.substr(0, full.size() - 40), kEmptySummary},
        {"an array at the root", "[" + full + "]", kEmptySummary},
        {"a text at the root", "\"Header\"", kEmptySummary},
        {"2,000 nested arrays", nested2000, kEmptySummary},
        {"2,000 nested arrays as a block", replaced("\"Hinge\":{", "\"Hinge\":" + nested2000 + ",\"x\":{"), kEmptySummary},
        {"ModifiedTime a text: the rest of the attributes keep their defaults",
         replaced("1700000000123", "\"1700000000123\""),
         "att 0,0,0,0,0,0,0,0,; sum d1; preview d.dwg.png|p1; previews ; blocks "
         "Door{0110,6}[144_64_64_0=144_64_64_0:d.dwg.Door.144_64_64_0.png|b1] Hinge{1001,1}"},
        {"insunits beyond 32 bits", replaced("\"insunits\":4", "\"insunits\":4294967300"),
         "att 1700000000123,1,0,0,0,0,0,0,; sum d1; preview d.dwg.png|p1; previews ; blocks "
         "Door{0110,6}[144_64_64_0=144_64_64_0:d.dwg.Door.144_64_64_0.png|b1] Hinge{1001,1}"},
        {"InsUnit beyond 32 bits: the flags before it stay", replaced("\"InsUnit\":6", "\"InsUnit\":8589934592"),
         "att 1700000000123,1,4,1,0,1,1,1,UTM84-32N; sum d1; preview d.dwg.png|p1; previews ; blocks "
         "Door{0110,0}[144_64_64_0=144_64_64_0:d.dwg.Door.144_64_64_0.png|b1] Hinge{1001,1}"},
        {"CSId a number", replaced("\"UTM84-32N\"", "32632"),
         "att 1700000000123,1,4,1,0,1,1,1,; sum d1; preview d.dwg.png|p1; previews ; blocks "
         "Door{0110,6}[144_64_64_0=144_64_64_0:d.dwg.Door.144_64_64_0.png|b1] Hinge{1001,1}"},
        {"a flag a text", replaced("\"Dynamic\":true", "\"Dynamic\":\"yes\""),
         "att 1700000000123,1,4,1,0,1,1,1,UTM84-32N; sum d1; preview d.dwg.png|p1; previews ; blocks "
         "Door{0000,0}[144_64_64_0=144_64_64_0:d.dwg.Door.144_64_64_0.png|b1] Hinge{1001,1}"},
        {"the drawing's preview without URL: its preview stays empty, the blocks are read",
         replaced(R"(,"URL":"d.dwg.png")", ""),
         "att 1700000000123,1,4,1,0,1,1,1,UTM84-32N; sum d1; preview |; previews ; blocks "
         "Door{0110,6}[144_64_64_0=144_64_64_0:d.dwg.Door.144_64_64_0.png|b1] Hinge{1001,1}"},
        {"a keyed preview without URL: empty, the checksum too", replaced(R"("URL":"d.dwg.Door.144_64_64_0.png",)", ""),
         "att 1700000000123,1,4,1,0,1,1,1,UTM84-32N; sum d1; preview d.dwg.png|p1; previews ; blocks "
         "Door{0110,6}[144_64_64_0=144_64_64_0:|] Hinge{1001,1}"},
        {"a URL a number", replaced(R"("d.dwg.Door.144_64_64_0.png")", "7"),
         "att 1700000000123,1,4,1,0,1,1,1,UTM84-32N; sum d1; preview d.dwg.png|p1; previews ; blocks "
         "Door{0110,6}[144_64_64_0=144_64_64_0:|] Hinge{1001,1}"},
        {"Blocks an array", replaced(R"("Blocks":{"Door")", R"("Blocks":[],"x":{"Door")"),
         "att 1700000000123,1,4,1,0,1,1,1,UTM84-32N; sum d1; preview d.dwg.png|p1; previews ; blocks"},
        {"a block's Previews an array", replaced(R"("Previews":null)", R"("Previews":[1])"),
         "att 1700000000123,1,4,1,0,1,1,1,UTM84-32N; sum d1; preview d.dwg.png|p1; previews ; blocks "
         "Door{0110,6}[144_64_64_0=144_64_64_0:d.dwg.Door.144_64_64_0.png|b1] Hinge{1001,1}"},
        {"Header a text", R"({"Header":"x","Blocks":{"A":{}}})",
         "att 0,0,0,0,0,0,0,0,; sum ; preview |; previews ; blocks A{0000,0}"},
        {"an empty object", "{}", kEmptySummary},
        {"an empty file", "", kEmptySummary},
    };
    for (const Case& c : cases) {
        bool whole = false;
        // A preview is taken whole or not at all: without a usable URL its checksum is dropped
        // too. A keyed one still keeps its place in the map, as "[144_64_64_0=144_64_64_0:|]"
        // shows.
        EXPECT_EQ(summary(readText(c.text, &whole)), c.summary) << c.what;
        // Only a text that left nothing out reads as whole (a mistyped member that held nothing
        // does not); its readers trust nothing else.
        EXPECT_EQ(whole, c.text == full || c.text == "// cache\n" + full) << c.what;
    }
}

TEST(MetadataJson, TheWriterGivesTheFormItsReaderTakesBack) {
    Metadata m;
    // Below the 32-bit range and negative, so both a narrowed and an unsigned time would come back
    // changed.
    m.Header.Att.ModifiedTime = -5000000000LL;
    m.Header.Att.insunits = -1;
    m.Header.Att.GeoLoc = {true, u"LL84"};
    m.Header.Checksum = "d1";
    m.Header.Preview = {"p1", u"Tür.dwg.png"};
    // Indexing the map creates the block on first use. The name member stays empty, as it does
    // after reading.
    m.Blocks[u"Tür"].Att.InsUnit = 4;
    m.Blocks[u"Tür"].Previews[u"144_64_64_0"] = {u"144_64_64_0", "b1", u"Tür.dwg.Tür.144_64_64_0.png"};
    m.Blocks[u"a"].Att.Dynamic = true;
    m.Blocks[u"B"].Att.Explode = true;
    // Assigning the default changes no attribute; the line is here to create "b" beside "B".
    m.Blocks[u"b"].Att.Explode = false;
    const Json::Value json = writeBlockMetadataJson(m);
    // A block without previews has "Previews" null; the header has no "Previews" without sized ones.
    EXPECT_TRUE(json["Blocks"]["a"]["Previews"].isNull());
    EXPECT_TRUE(json["Blocks"]["a"].isMember("Previews"));
    EXPECT_FALSE(json["Header"].isMember("Previews"));
    EXPECT_TRUE(json["Header"]["Att"]["ModifiedTime"].isInt64());
    EXPECT_EQ(json["Header"]["Att"]["insunits"].asInt(), -1);
    EXPECT_FALSE(json["Blocks"]["a"].isMember("name"));
    bool whole = false;
    // Reads the value just built, with no file or parser between, so a difference can come only
    // from the writer or the reader.
    Metadata back = readBlockMetadataJson(json, &whole);
    EXPECT_TRUE(whole);
    EXPECT_EQ(summary(back), summary(m));
    // Names differing only in case are two blocks, ordered by code unit: "B" before "a" and "b".
    std::vector<std::string> order;
    for (const auto& [name, block] : back.Blocks) order.push_back(name.toUtf8());
    // The first code units are 0x42, 0x54, 0x61 and 0x62, which puts "Tür" between "B" and "a". A
    // map that ignored case would have merged "B" and "b" into one block.
    EXPECT_EQ(order, (std::vector<std::string>{"B", "Tür", "a", "b"}));
    // No member of the wrong type anywhere, and no empty-map member.
    Metadata empty;
    // Without blocks there is no "Blocks" member at all, unlike the null "Previews" inside a
    // block. Members come out sorted by name with capitals first, so annotativeDwg and insunits
    // follow ScaleUniformly.
    EXPECT_EQ(jsonToString(writeBlockMetadataJson(empty)),
              R"({"Header":{"Att":{"Annotative":false,"Dynamic":false,"Explode":false,"GeoLoc":{"CSId":"","Has":false},)"
              R"("ModifiedTime":0,"ScaleUniformly":false,"annotativeDwg":false,"insunits":0},"Checksum":"",)"
              R"("Preview":{"Checksum":"","URL":""}}})");
    tsTestSaveFuzzSeed("metadata_json", jsonToString(json));
}

// The full text used above has no sized previews in its header, so this is where a filled header
// map passes through both the writer and the reader.
TEST(MetadataJson, TheHeadersSizedPreviewsRoundTrip) {
    Metadata m;
    // The key is given twice, as the map's key and inside the record, because the reader fills
    // both and the summary prints both.
    m.Header.Previews[u"144_32_32_1"] = {u"144_32_32_1", "s1", u"d.dwg.144_32_32_1.png"};
    EXPECT_EQ(summary(readBlockMetadataJson(writeBlockMetadataJson(m))), summary(m));
}
