/*
 * Carries early results of an extraction from the console to the host through small JSON files.
 * The senders gather the data, write it under a fresh temporary name and then announce the path;
 * the two reader classes take such a path and turn the file back into items or into a name and a
 * PNG path. The keys written here and those looked up by the readers must stay the same, as a
 * reader treats an unknown or missing key as absent and reports nothing.
 */
#include "tsblock/metadata/partial_results.h"

#include "host/pal/fs.h"
#include "host/pal/temp.h"
#include "host/pal/unique.h"
#include "tsblock/content/block_names_data_manager.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/content/file_mod_time.h"
#include "tsblock/content/reuseable_database_ptr.h"
#include "tsblock/jobs/local_server.h"
#include "tsblock/module/constants.h"
#include "tsblock/module/json_utils.h"

#include <cstring>

namespace {

// 16 shifted left by 20 bits is 16,777,216 bytes, or 16 MiB.
constexpr std::size_t kMaxPartialResultBytes = std::size_t(16) << 20;

// The classic reader (comments allowed, any value at the root) over a bounded read of a regular file.
bool loadPartialResult(const TsString& path, Json::Value& value) {
    std::string bytes;
    if (!tsPalReadFile(path, bytes, kMaxPartialResultBytes)) return false;
    try {
        Json::Reader reader;
        // The parser reports bad syntax by its result but can throw on nesting that is too deep;
        // both end as false.
        return reader.parse(bytes.data(), bytes.data() + bytes.size(), value);
    } catch (const std::exception&) {
        return false;
    }
}

const Json::Value* member(const Json::Value& object, const char* key) {
    // The kind is tested first because find may not be called on an array or a plain value. The
    // pointer leads into the object and is valid only as long as that object lives unchanged.
    return object.isObject() ? object.find(key, key + std::strlen(key)) : nullptr;
}

TsString stringOf(const Json::Value& object, const char* key) {
    const Json::Value* v = member(object, key);
    return v && v->isString() ? TsString(v->asString()) : TsString();
}

bool boolOf(const Json::Value& object, const char* key) {
    const Json::Value* v = member(object, key);
    // Numbers count too, so 1 is true and 0 is false, while the text "true" is false because
    // strings are not converted.
    return v && (v->isBool() || v->isNumeric()) && v->asBool();
}

Json::Value blockItem(const TsString& name, TsDbObjectId id, std::int64_t modified) {
    Json::Value item(Json::objectValue);
    item["Name"] = name.toUtf8();
    item["IsAnnotative"] = TsContentUtils::isAnnotativeBlock(id);
    item["IsDynamic"] = TsContentUtils::isDynamicBlock(id);
    item["ScaleUniformly"] = TsContentUtils::isScaleUniformBlock(id);
    item["Explode"] = TsContentUtils::isExplodableBlock(id);
    item["InsUnit"] = static_cast<int>(TsContentUtils::blockInsUnit(id));
    item["ModifiedTime"] = static_cast<Json::Int64>(modified);
    return item;
}

}  // namespace

TsBlockMetadataPartialResults_BlockList::TsBlockMetadataPartialResults_BlockList(const TsString& associated,
                                                                                 const TsString& filePath)
    : m_filePath(filePath), m_associated(associated) {}

bool TsBlockMetadataPartialResults_BlockList::buildBlockList(std::vector<TsBlockDisplayItemData>& items) {
    Json::Value root;
    if (!loadPartialResult(m_filePath, root)) return false;
    const Json::Value* list = member(root, "BlockList");
    // A file that parses but holds no list is a success with no items; false is kept for a file
    // that could not be read or parsed.
    if (!list || !(list->isArray() || list->isObject())) return true;
    for (const Json::Value& e : *list) {
        const Json::Value* name = member(e, "Name");
        if (!name || !name->isString()) continue;
        const Json::Value* units = member(e, "InsUnit");
        const Json::Value* time = member(e, "ModifiedTime");
        // Each number is tested for its range before it is converted, which would otherwise throw:
        // a time of 1.5 or units of 5000000000 become 0.
        items.emplace_back(TsString(name->asString()), time && time->isInt64() ? time->asInt64() : 0,
                           boolOf(e, "IsDynamic"), boolOf(e, "IsAnnotative"), boolOf(e, "ScaleUniformly"),
                           boolOf(e, "Explode"),
                           static_cast<TsDb::UnitsValue>(units && units->isInt() ? units->asInt() : 0), false,
                           TsString(), TsString(), TsString(), false);
    }
    return true;
}

TsBlockMetadataPartialResults_BlockPreview::TsBlockMetadataPartialResults_BlockPreview(const TsString& filePath)
    : m_filePath(filePath) {
    Json::Value root;
    // A failed load leaves both texts empty, and the caller sees no other sign of it.
    if (!loadPartialResult(m_filePath, root)) return;
    m_blockName = stringOf(root, "BlockName");
    m_blockPreview = stringOf(root, "URL");
}

TsString makePartialResultPath(const TsString& outputName) {
    TsString folder = tsPalTempRoot();
    if (folder.isEmpty()) return TsString();
    // The percent signs are placeholders that become hexadecimal digits, which keeps several
    // results of the same kind apart.
    return tsPalMakeUniquePath(tsPalJoin(folder, u"%%%%-%%%%-%%%%-%%%%_" + outputName + u".json"));
}

void sendPartialResultBlockList(const TsString& dwgFile, const std::vector<TsDbObjectId>& blockIds) {
    std::int64_t modified = TsFileModTime::getFileModifyTime(dwgFile);
    Json::Value list(Json::arrayValue);
    {
        // The inner scope lets go of this database pointer before the file is written and the
        // announcement waits for the host.
        TsDbReuseableDatabasePtr db(dwgFile);
        if (!db) return;
        // The empty name marks the drawing's own item, so it can't be confused with the blocks
        // below, whose names are never empty.
        list.append(blockItem(TsString(), findModelSpaceBlockId(db.get()), modified));
    }
    for (TsDbObjectId id : blockIds) {
        TsString name = TsContentUtils::getBlockName(id);
        // Blocks named "Door", "*U3" and "" add just "Door", since a leading '*' marks anonymous
        // and layout blocks.
        if (name.isEmpty() || name.startsWith(u"*")) continue;
        list.append(blockItem(name, id, modified));
    }
    // The path is made after the list, so a drawing that cannot be opened uses up no temporary
    // name.
    TsString path = makePartialResultPath(TsBlockConstants::kPartialResultBlockList);
    if (path.isEmpty()) return;
    Json::Value root(Json::objectValue);
    root["BlockList"] = list;
    // A file that cannot be written is still announced: its reader then finds nothing in it.
    writeJsonFile(path, root);
    TsLocalServer::OnOutputReady(TsBlockConstants::kPartialResultBlockList, path, false);
}

void sendPartialResultBlockInfo(const TsString& dwgFile, const TsString& blockName, const TsString& pngPath) {
    TsString path = makePartialResultPath(TsBlockConstants::kPartialResultBlockPreview);
    if (path.isEmpty()) return;
    // For plan.dwg the name is "*plan.dwg". The '*' keeps it apart from the blocks in the list, as
    // none of those begins with one.
    TsString name = blockName.isEmpty() ? u"*" + TsContentUtils::getFileNameWithExt(dwgFile) : blockName;
    Json::Value root(Json::objectValue);
    root["BlockName"] = name.toUtf8();
    root["URL"] = pngPath.toUtf8();
    writeJsonFile(path, root);
    // Announced only after the write, because the host may open the file as soon as it learns the
    // path.
    TsLocalServer::OnOutputReady(TsBlockConstants::kPartialResultBlockPreview, path, false);
}
