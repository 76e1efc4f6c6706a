#pragma once
// One entry of the recent-blocks list and its item text, the form in which entries travel to the
// registry, the host's data-item manager and the palette:
//   <file path>?BlockName=<name>&InsertTime=<seconds>&IsPinned=True|False
// with every "&" inside a piece written as "?amp;". The serialize form appends the block's flags
// and its serialize state:
//   ...&Annotative=0&Dynamic=1&Explodable=1&SCALE_UNIFORM=0&INSUNITS=4&SerializeState=SERIALIZABLE

#include "host/db/objectid.h"
#include "tsblock/content/content_tree.h"

#include <cstdint>
#include <functional>
#include <map>

class TsContentRecentBlock : public TsContentBlock {
public:
    // Inserted now, not pinned, not new, no block id.
    TsContentRecentBlock();
    TsContentRecentBlock(const TsString& filePath, const TsString& blockName);
    // Read from an item text; an absent or empty InsertTime leaves the time 0.
    explicit TsContentRecentBlock(const TsString& itemText);
    TsContentRecentBlock(const TsContentRecentBlock&) = default;
    TsContentRecentBlock(TsContentRecentBlock&&) = default;
    TsContentRecentBlock& operator=(const TsContentRecentBlock&) = default;
    TsContentRecentBlock& operator=(TsContentRecentBlock&&) = default;
    ~TsContentRecentBlock() override = default;

    TsDbObjectId blockId() const { return m_blockId; }
    void setBlockId(TsDbObjectId id) { m_blockId = id; }
    // Seconds since 1970 of the last insertion.
    std::int64_t insertTime() const { return m_insertTime; }
    void setInsertTime(std::int64_t t) { m_insertTime = t; }
    bool isPinned() const { return m_pinned; }
    void setIsPinned(bool on) { m_pinned = on; }
    bool isNewBlock() const { return m_newBlock; }
    void setIsNewBlock(bool on) { m_newBlock = on; }

    // The entry names a block of the drawing it lives in.
    bool isFromCurrentDrawing() const { return filePath().isEmpty(); }
    // The identity of an entry: path and block name, both ignoring case.
    bool isBlockPathEqualTo(const TsContentRecentBlock& other) const;
    // Pinned entries first, then the newest.
    bool operator<(const TsContentRecentBlock& other) const;

    virtual TsString getPropertyStr() const;

    using PropertyMap = std::map<TsString, TsString>;

protected:
    // Reads an item text onto the entry as it stands (the caller's constructor set the defaults);
    // the map receives every key and value read.
    void initFromPropertyStr(const TsString& itemText, PropertyMap& map);
    static void parsePropertyStr(const TsString& rest, PropertyMap& map);
    // A decimal integer as item texts write them (leading blanks and a sign allowed, reading
    // stops at the first other character); 0 for no digits.
    static std::int64_t parseNumber(const TsString& text);

private:
    TsDbObjectId m_blockId;
    std::int64_t m_insertTime = 0;
    bool m_pinned = false;
    bool m_newBlock = false;
};

class TsContentRecentBlockWithSerializeState : public TsContentRecentBlock {
public:
    enum SerializeState : std::int32_t { IN_MEMORY = 0, SERIALIZABLE = 1, SERIALIZING = 2, SERIALIZED = 3 };

    // A copy of the entry, in memory; a live block's flags are put into the block data cache.
    explicit TsContentRecentBlockWithSerializeState(const TsContentRecentBlock& item);
    // Read from an item text (an absent InsertTime leaves the current time). The flags the text
    // carries go into the block data cache.
    explicit TsContentRecentBlockWithSerializeState(const TsString& itemText);
    TsContentRecentBlockWithSerializeState(const TsContentRecentBlockWithSerializeState&) = default;
    TsContentRecentBlockWithSerializeState(TsContentRecentBlockWithSerializeState&&) = default;
    TsContentRecentBlockWithSerializeState& operator=(const TsContentRecentBlockWithSerializeState&) = default;
    TsContentRecentBlockWithSerializeState& operator=(TsContentRecentBlockWithSerializeState&&) = default;
    ~TsContentRecentBlockWithSerializeState() override = default;

    SerializeState serializeState() const { return m_state; }
    void setSerializeState(SerializeState state) { m_state = state; }
    // The item text with the block's flags (from the block data cache) and the state.
    TsString getPropertyStr() const override;

    static const TsString& serializeStateName();

private:
    using Setter = std::function<void(TsContentRecentBlockWithSerializeState&, const TsString&)>;
    static std::map<TsString, Setter> getPropSetters();
    static SerializeState stateFromString(const TsString& name);
    static TsString stateToString(SerializeState state);
    static void initStateStrToStateMap();
    // The cache key of the entry's block; false without a working drawing for an entry of it.
    bool cacheKey(TsContentBlockDataCache::CacheKey& key) const;

    SerializeState m_state = IN_MEMORY;
    bool m_annotative = false;
    bool m_dynamic = false;
    bool m_explodable = false;
    bool m_scaleUniform = false;
    TsDb::UnitsValue m_insUnits = TsDb::kUnitsUndefined;

    static const TsString m_stateToStringMap[4];
    static std::map<TsString, SerializeState> mStateStrToStateMap;
};
