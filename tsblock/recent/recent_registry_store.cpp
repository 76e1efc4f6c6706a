#include "tsblock/recent/recent_registry_store.h"

#include "tsblock/content/content_utils.h"
#include "tsblock/module/palisade_repository.h"

#include <algorithm>

namespace {

TsString subKey(const TsString& name) {
    TsString key = buildBlockContentProfileKeyPath();
    return key.isEmpty() ? TsString() : key + u"\\" + name;
}

void sortAndCap(std::vector<TsContentRecentBlock>& list) {
    std::stable_sort(list.begin(), list.end());
    const int cap = TsContentUtils::getBlockMRUListCount();
    const size_t keep = cap <= 0 ? 0 : static_cast<size_t>(cap);
    if (list.size() > keep) list.resize(keep);
}

// Rewrites a key with the texts as "<prefix>1", "<prefix>2"... (empty texts skipped), in one batch
// of the store: every old value goes and the new ones come, or, when any step fails, the key keeps
// what it held.
void rewriteKey(const TsString& key, const TsString& prefix, const std::vector<TsString>& texts) {
    if (key.isEmpty()) return;
    TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
    TsPalisadeRepositoryBatch batch(store);
    if (!batch.isOpen() || !store->writeString(key, TsString(), TsString())) return;
    std::vector<TsString> before;
    if (!store->enumValueNames(key, before)) return;
    for (const TsString& name : before)
        if (!store->deleteValue(key, name)) return;
    int n = 1;
    for (const TsString& text : texts) {
        if (text.isEmpty()) continue;
        if (!store->writeString(key, TsString::format(u"%s%-d", prefix, n), text)) return;
        ++n;
    }
    batch.commit();
}

// Every value of the key, in the registry's order; values that cannot be read are skipped.
std::vector<TsString> readKey(const TsString& key) {
    std::vector<TsString> texts;
    if (key.isEmpty()) return texts;
    TsPalisadeRepository* store = TsPalisadeRepository::instance_currentUser();
    std::vector<TsString> names;
    store->enumValueNames(key, names);
    for (const TsString& name : names) {
        TsString text;
        if (store->readString(key, name, text)) texts.push_back(text);
    }
    return texts;
}

}  // namespace

TsString buildBlockContentProfileKeyPath() { return buildCurrentProfileKeyPath(u"BlockContent"); }

void readRecentBlockListFromRegistry(std::vector<TsContentRecentBlock>& out) {
    out.clear();
    for (const TsString& text : readKey(subKey(u"Recent"))) {
        TsContentRecentBlock entry(text);
        if (!entry.filePath().isEmpty()) out.push_back(std::move(entry));
    }
    sortAndCap(out);
}

void saveRecentBlockListToRegistry(const std::vector<TsContentRecentBlock>& list) {
    std::vector<TsContentRecentBlock> copy;
    copy.reserve(list.size());
    for (const TsContentRecentBlock& e : list) copy.push_back(TsContentRecentBlock(e));
    sortAndCap(copy);
    std::vector<TsString> texts;
    for (const TsContentRecentBlock& e : copy) texts.push_back(e.getPropertyStr());
    rewriteKey(subKey(u"Recent"), u"Recent", texts);
}

bool isInRecentList(const std::vector<TsContentRecentBlock>& list, const TsContentRecentBlock& item) {
    const TsString text = item.getPropertyStr();
    return std::any_of(list.begin(), list.end(), [&](const TsContentRecentBlock& e) { return e.getPropertyStr() == text; });
}

void upsertRecentItem(const TsContentRecentBlock& item) {
    // One batch from the read to the save: another copy of the host cannot slip a change between.
    TsPalisadeRepositoryBatch batch(TsPalisadeRepository::instance_currentUser());
    std::vector<TsContentRecentBlock> list;
    readRecentBlockListFromRegistry(list);
    if (isInRecentList(list, item)) return;
    bool matched = false;
    for (TsContentRecentBlock& e : list)
        if (e.isBlockPathEqualTo(item)) {
            e.setInsertTime(item.insertTime());
            e.setBlockId(item.blockId());
            matched = true;
        }
    if (!matched) list.insert(list.begin(), item);
    saveRecentBlockListToRegistry(list);
    batch.commit();
}

void readBlockContentFolders(TsArray<TsString>& out) {
    out.clear();
    for (const TsString& path : readKey(subKey(u"Content"))) out.push_back(path);
}

void saveBlockContentFolders(const TsArray<TsString>& folders) { rewriteKey(subKey(u"Content"), u"Path", folders); }
