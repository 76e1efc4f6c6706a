/*
 * Turns recent-list entries into one line of text and back, and orders and compares them. A line
 * is the file path, a question mark, then key=value pieces joined by ampersands; the plain entry
 * handles name, time and pin, and the derived entry adds block flags, units and a serialize state.
 * Reading fills a property map first, from which each class takes its own keys. The derived entry
 * also feeds the shared block data cache, from a live block or from the flags its text carried.
 */
#include "tsblock/recent/recent_block.h"

#include "host/base/clock.h"
#include "host/db/database.h"
#include "tsblock/content/content_utils.h"

namespace {

// These keys are used for both writing and reading; changing one makes entries stored earlier lose
// that property.
const TsString kBlockNameKey(u"BlockName");
const TsString kInsertTimeKey(u"InsertTime");
const TsString kIsPinnedKey(u"IsPinned");
const TsString kAmpersand(u"&");
const TsString kEscapedAmpersand(u"?amp;");

TsString escapePiece(TsString piece) {
    piece.replace(kAmpersand, kEscapedAmpersand);
    return piece;
}

TsString unescapePiece(TsString piece) {
    piece.replace(kEscapedAmpersand, kAmpersand);
    return piece;
}

}  // namespace

// ---- the plain entry ----

TsContentRecentBlock::TsContentRecentBlock() : m_insertTime(tsClockNowSeconds()) {}

TsContentRecentBlock::TsContentRecentBlock(const TsString& filePath, const TsString& blockName)
    : TsContentBlock(filePath, blockName), m_insertTime(tsClockNowSeconds()) {}

TsContentRecentBlock::TsContentRecentBlock(const TsString& itemText) {
    // Unlike the other two constructors, this one does not stamp the current time; the time comes
    // from the text.
    PropertyMap map;
    initFromPropertyStr(itemText, map);
}

bool TsContentRecentBlock::isBlockPathEqualTo(const TsContentRecentBlock& other) const {
    // Pin and time play no part, so two insertions of the same block at different times count as
    // equal.
    return filePath().equalsNoCase(other.filePath()) && blockName().equalsNoCase(other.blockName());
}

bool TsContentRecentBlock::operator<(const TsContentRecentBlock& other) const {
    // Pinned entries come first, and within each group the newest leads: a pinned entry of time
    // 100 precedes an unpinned one of time 200. Two entries with the same pin and time are
    // equivalent here even when they name different blocks, so this order must not serve as
    // identity.
    if (m_pinned != other.m_pinned) return m_pinned;
    return m_insertTime > other.m_insertTime;
}

TsString TsContentRecentBlock::getPropertyStr() const {
    // "%-d" reads a 32-bit number: the text holds the time's low 32 bits.
    TsString text = filePath();
    // The path goes in unescaped, and the reader ends it at the first question mark. Block "A&B"
    // of D:\a.dwg, time 1000, pinned, becomes
    // D:\a.dwg?BlockName=A?amp;B&InsertTime=1000&IsPinned=True.
    text += u"?";
    text += escapePiece(kBlockNameKey + u"=" + blockName());
    text += kAmpersand;
    text += escapePiece(kInsertTimeKey + u"=" + TsString::format(u"%-d", static_cast<std::int32_t>(m_insertTime)));
    text += kAmpersand;
    text += escapePiece(kIsPinnedKey + u"=" + (m_pinned ? u"True" : u"False"));
    return text;
}

std::int64_t TsContentRecentBlock::parseNumber(const TsString& text) {
    // Reads leading blanks, one sign and then digits up to the first other character: "12x" gives
    // 12, and text without digits gives 0. Numbers beyond the range stop at its nearest end
    // instead of wrapping.
    size_t i = 0;
    while (i < text.length() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    if (i < text.length() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    std::uint64_t value = 0;
    for (; i < text.length() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        // An unsigned product that wraps comes out too small, so dividing it by 10 no longer gives
        // the old value; that is how overflow is noticed.
        std::uint64_t next = value * 10 + static_cast<std::uint64_t>(text[i] - u'0');
        if (next / 10 != value) return negative ? INT64_MIN : INT64_MAX;  // beyond 64 bits
        value = next;
    }
    // Catches what fits 64 unsigned bits but not the signed range. The lowest signed value also
    // takes this way, so the negation below cannot overflow.
    if (value > static_cast<std::uint64_t>(INT64_MAX)) return negative ? INT64_MIN : INT64_MAX;
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

void TsContentRecentBlock::parsePropertyStr(const TsString& rest, PropertyMap& map) {
    size_t start = 0;
    while (start <= rest.length()) {
        size_t amp = rest.find(u'&', start);
        // Splitting comes before unescaping; the other way round, an ampersand inside a block name
        // would be taken for a separator.
        TsString piece = rest.mid(start, amp == TsString::npos ? TsString::npos : amp - start);
        if (!piece.isEmpty()) {
            piece = unescapePiece(piece);
            size_t eq = piece.find(u'=');
            // The first equals sign divides key and value, so "BlockName=a=b" yields "a=b". Pieces
            // without a key are dropped, and a repeated key keeps its last value.
            if (eq != TsString::npos && eq > 0) map[piece.left(eq)] = piece.mid(eq + 1);
        }
        if (amp == TsString::npos) break;
        start = amp + 1;
    }
}

void TsContentRecentBlock::initFromPropertyStr(const TsString& itemText, PropertyMap& map) {
    size_t question = itemText.find(u'?');
    // Text without a question mark is not taken as a path: the entry gets an empty path and no
    // properties. Entries with an empty path are left out when the BLOCKMRULIST reactor saves the
    // list.
    TsString path = question == TsString::npos ? TsString() : itemText.left(question);
    TsString rest = question == TsString::npos ? TsString() : itemText.mid(question + 1);
    setFilePath(path);
    parsePropertyStr(rest, map);
    auto value = [&](const TsString& key) {
        auto it = map.find(key);
        return it == map.end() ? TsString() : it->second;
    };
    setBlockName(value(kBlockNameKey));
    TsString time = value(kInsertTimeKey);
    // A missing time leaves the member as the constructor set it.
    if (!time.isEmpty()) m_insertTime = parseNumber(time);
    // Only the word True, in any letter case, pins the entry; a missing key or "1" does not.
    m_pinned = value(kIsPinnedKey).equalsNoCase(u"True");
}

// ---- the entry with its serialize state ----

const TsString TsContentRecentBlockWithSerializeState::m_stateToStringMap[4] = {u"IN_MEMORY", u"SERIALIZABLE",
                                                                                 u"SERIALIZING", u"SERIALIZED"};
std::map<TsString, TsContentRecentBlockWithSerializeState::SerializeState>
    TsContentRecentBlockWithSerializeState::mStateStrToStateMap;

const TsString& TsContentRecentBlockWithSerializeState::serializeStateName() {
    static const TsString name(u"SerializeState");
    return name;
}

void TsContentRecentBlockWithSerializeState::initStateStrToStateMap() {
    if (!mStateStrToStateMap.empty()) return;
    // The position in the name table is the state's number, so the table and the enum must keep
    // the same order; stateToString indexes the table the same way.
    for (int i = 0; i < 4; ++i) mStateStrToStateMap[m_stateToStringMap[i]] = static_cast<SerializeState>(i);
}

TsContentRecentBlockWithSerializeState::SerializeState TsContentRecentBlockWithSerializeState::stateFromString(
    const TsString& name) {
    initStateStrToStateMap();
    auto it = mStateStrToStateMap.find(name);
    // An unknown or empty name is read as IN_MEMORY rather than reported.
    return it == mStateStrToStateMap.end() ? IN_MEMORY : it->second;
}

TsString TsContentRecentBlockWithSerializeState::stateToString(SerializeState state) {
    // A state without a name (only setSerializeState can make one) is written empty and reads
    // back as IN_MEMORY.
    return state >= IN_MEMORY && state <= SERIALIZED ? m_stateToStringMap[state] : TsString();
}

std::map<TsString, TsContentRecentBlockWithSerializeState::Setter> TsContentRecentBlockWithSerializeState::getPropSetters() {
    static std::map<TsString, Setter> setters = [] {
        // Flags are numbers here, unlike IsPinned: "1" is true, while "True" has no digits and
        // reads as false.
        auto flag = [](const TsString& v) { return static_cast<std::int32_t>(parseNumber(v)) != 0; };
        std::map<TsString, Setter> m;
        m[serializeStateName()] = [](auto& e, const TsString& v) { e.m_state = stateFromString(v); };
        m[u"Annotative"] = [flag](auto& e, const TsString& v) { e.m_annotative = flag(v); };
        m[u"Dynamic"] = [flag](auto& e, const TsString& v) { e.m_dynamic = flag(v); };
        m[u"Explodable"] = [flag](auto& e, const TsString& v) { e.m_explodable = flag(v); };
        m[u"SCALE_UNIFORM"] = [flag](auto& e, const TsString& v) { e.m_scaleUniform = flag(v); };
        m[u"INSUNITS"] = [](auto& e, const TsString& v) {
            e.m_insUnits = static_cast<TsDb::UnitsValue>(static_cast<std::int32_t>(parseNumber(v)));
        };
        return m;
    }();
    return setters;
}

bool TsContentRecentBlockWithSerializeState::cacheKey(TsContentBlockDataCache::CacheKey& key) const {
    return blockDataCacheKey(filePath(), blockName(), key);
}

TsContentRecentBlockWithSerializeState::TsContentRecentBlockWithSerializeState(const TsContentRecentBlock& item)
    : TsContentRecentBlock(item) {
    TsContentBlockDataCache::CacheKey key;
    // Only an item with a valid block id can fill the cache; otherwise the cache stays as it was.
    if (blockId().isValid() && cacheKey(key)) fillBlockDataCache(key, blockId());
}

// The base part is built by its default constructor, which stamps the current time, so a text
// without InsertTime keeps the moment of reading.
TsContentRecentBlockWithSerializeState::TsContentRecentBlockWithSerializeState(const TsString& itemText) {
    PropertyMap map;
    initFromPropertyStr(itemText, map);
    const std::map<TsString, Setter> setters = getPropSetters();
    for (const auto& [key, value] : map) {
        auto setter = setters.find(key);
        // The map also holds the keys the base class has already used; they have no setter and are
        // passed over.
        if (setter != setters.end()) setter->second(*this, value);
    }
    // Only what the text carried may go into the cache: an absent flag is unknown, not false.
    const TsString flagKeys[] = {u"Dynamic", u"Annotative", u"Explodable", u"SCALE_UNIFORM", u"INSUNITS"};
    bool carried[5] = {};
    int carriedCount = 0;
    // Marks and counts in one step. The positions follow flagKeys, and the numbered tests further
    // down rely on that order.
    for (int i = 0; i < 5; ++i) carriedCount += (carried[i] = map.count(flagKeys[i]) != 0) ? 1 : 0;
    TsContentBlockDataCache::CacheKey key;
    if (carriedCount == 0 || !cacheKey(key)) return;
    TsContentBlockDataCache& cache = tsBlockDataCacheInstance();
    TsContentBlockDataCache::CacheData data;
    // Flags the text left out keep what the cache knows; without an entry, a partial text is not
    // enough to make one.
    if (!cache.lookup(key, data) && carriedCount < 5) return;
    // With only Dynamic=1 in the text and an entry in the cache, just that field changes and the
    // other four are written back as found. With all five carried, every field is replaced, so no
    // earlier entry is needed.
    if (carried[0]) data.dynamic = m_dynamic;
    if (carried[1]) data.annotative = m_annotative;
    if (carried[2]) data.explodable = m_explodable;
    if (carried[3]) data.uniformScale = m_scaleUniform;
    if (carried[4]) data.insUnits = m_insUnits;
    cache.insert(key, data);
}

TsString TsContentRecentBlockWithSerializeState::getPropertyStr() const {
    TsString text = TsContentRecentBlock::getPropertyStr();
    // All five flags are written every time, so a text made here carries enough to create a cache
    // entry when it is read back. Their values come from the getters, not straight from the
    // members the setters fill.
    text += TsString::format(u"&%s=%d", u"Annotative", isAnnotative() ? 1 : 0);
    text += TsString::format(u"&%s=%d", u"Dynamic", isDynamic() ? 1 : 0);
    text += TsString::format(u"&%s=%d", u"Explodable", explodable() ? 1 : 0);
    text += TsString::format(u"&%s=%d", u"SCALE_UNIFORM", uniformScale() ? 1 : 0);
    text += TsString::format(u"&%s=%d", u"INSUNITS", static_cast<int>(insunits()));
    // The state is not one of the five flag keys, so it never counts toward the cache update on
    // reading.
    text += TsString::format(u"&%s=%s", serializeStateName(), stateToString(m_state));
    return text;
}
