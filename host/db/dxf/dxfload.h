#pragma once
// The drawing reader's own header. Reading has three layers: groups (dxfgroups.h: lines in, nothing
// interpreted); sections and ownership (dxfsections.cpp reads each section and the objects' common
// groups, dxfresolve.cpp ties handles, owners and names together once everything is read); and
// builders, one small class per modelled kind, found by the kind's name in a table (dxfkinds.cpp).
// A kind without a builder is kept as its groups (TsDbKeptEntity, TsDbKeptObject); a builder keeps
// every group it does not take. Only what a builder takes is interpreted.

#include "host/base/errorstatus.h"
#include "host/db/database.h"
#include "host/db/dxf/dxfcodec.h"
#include "host/db/dxf/dxfgroups.h"
#include "host/db/keptgroups.h"
#include "host/ge/vector.h"

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class TsDbEntity;

namespace TsDbDxf {
// A unit vector as the file has it: normalised again only when it is not one already, so that
// reading what was written gives the same bits; the fallback for one of no length.
inline TsGeVector3d unitVector(const TsGeVector3d& v, const TsGeVector3d& fallback) {
    double len = v.length();
    if (!(len > 0) || !std::isfinite(len)) return fallback;
    return std::fabs(len - 1.0) <= 1e-12 ? v : v / len;
}
}  // namespace TsDbDxf

class TsDbDxfReader {
public:
    using Group = TsDbDxf::Group;
    static constexpr size_t kNone = static_cast<size_t>(-1);

    TsDbDxfReader(std::string_view bytes, TsDbDatabase& db);
    ~TsDbDxfReader();
    Tsro::ErrorStatus read(TsString& message);

    // What a read object still needs once every object is there.
    struct Pending {
        std::unique_ptr<TsDbObject> obj;
        TsDbHandle fileHandle, ownerHandle, extDict;
        TsDbHandle assigned;
        TsString layer;  // by name
        bool paperSpace = false;
        bool followersFollow = false;  // ATTRIB or VERTEX entities follow, up to a SEQEND
        bool drop = false;             // not an object of the drawing (the host's own application)
        bool blockDefined = false;     // a block record whose BLOCK was read
        // What only some objects need, apart so that the pendings stay small (a large drawing's
        // pendings are walked several times).
        struct More {
            TsString linetype, style, block;  // records named by name
            std::vector<size_t> followers;    // attributes of a reference, vertices of a kept mesh
            size_t seqEnd = kNone;
            std::vector<std::pair<TsString, TsDbHandle>> entries;  // of a dictionary
            TsDbHandle sortBlock;
            std::vector<std::pair<TsDbHandle, TsDbHandle>> sortPairs;
            std::vector<std::pair<size_t, TsDbHandle>> pointerValues;   // of an xrecord
            std::vector<std::pair<TsDbObjectId*, TsDbHandle>> pointers;  // ids a builder names by handle
        };
        More& more() {
            if (!m_more) m_more = std::make_unique<More>();
            return *m_more;
        }
        const More& extra() const {
            static const More none;
            return m_more ? *m_more : none;
        }

    private:
        std::unique_ptr<More> m_more;
    };

    // The builder of one object of a modelled kind: it is handed the groups the common layer leaves,
    // in file order, with the subclass marker they follow ("" before any, and in files without
    // markers); a group it does not take is kept. end() checks what was read and sets the values.
    class Builder {
    public:
        virtual ~Builder() = default;
        virtual TsDbObject* object() = 0;
        virtual std::unique_ptr<TsDbObject> release() = 0;
        virtual bool take(const Group& g, std::string_view subclass) = 0;
        virtual void end(const Group& start) { (void)start; }
        TsDbDxfReader* r = nullptr;
        Pending* p = nullptr;
    };
    template <class T>
    class BuilderOf : public Builder {
    public:
        TsDbObject* object() override { return m.get(); }
        std::unique_ptr<TsDbObject> release() override { return std::move(m); }

    protected:
        std::unique_ptr<T> m = std::make_unique<T>();
    };
    // The builder of each modelled kind is a specialisation of this.
    template <class T>
    struct Kind;
    // What the builders of the texts share, and those of circles and arcs.
    template <class T>
    struct TextBuilder;
    template <class T>
    struct CircularBuilder;
    // Makes the builder for an object's groups; null keeps the object unmodelled (a kind the host
    // models only in some forms: a polyline that is a mesh).
    using Factory = std::unique_ptr<Builder> (*)(const std::vector<Group>& tags);
    struct KindTable {
        std::unordered_map<std::string, Factory> entities, records, objects;
    };
    static const KindTable& kinds();
    // Each file of builders adds its kinds.
    static void addCurveKinds(KindTable& t);
    static void addPolylineKinds(KindTable& t);
    static void addReferenceKinds(KindTable& t);
    static void addTextKinds(KindTable& t);
    static void addHatchKinds(KindTable& t);
    static void addLightKinds(KindTable& t);
    static void addOleKinds(KindTable& t);
    static void addRecordKinds(KindTable& t);
    static void addObjectKinds(KindTable& t);

    // ---- values (a value that does not fit its group is a fault of the file, with its line) ----
    [[noreturn]] void fail(const Group& g, const std::string& why) const { m_groups.fail(g.line, why); }
    double real(const Group& g) const;
    // An integer within the range of its group's kind (16 or 32 bits, 64 for 160-169).
    long long integer(const Group& g) const;
    // An integer the host takes only between lo and hi; another one gives the fallback.
    long long integer(const Group& g, long long lo, long long hi, long long fallback) const {
        long long v = integer(g);
        return v >= lo && v <= hi ? v : fallback;
    }
    TsDbHandle handle(const Group& g) const;
    TsString text(const Group& g) const { return m_codec->decode(g.value); }
    std::string bytes(const Group& g) const;
    bool isUtf8() const { return m_codec->isUtf8(); }
    // Points of a group triple (base, base + 10, base + 20); true when the group is one of them.
    bool point(const Group& g, int base, TsGePoint3d& p) const {
        if (g.code == base) p.x = real(g);
        else if (g.code == base + 10) p.y = real(g);
        else if (g.code == base + 20) p.z = real(g);
        else return false;
        return true;
    }
    template <class B>
    static std::unique_ptr<Builder> make(const std::vector<Group>&) {
        return std::make_unique<B>();
    }
    // Keeps a group with the object (for builders that find a group of their own they cannot use).
    void keep(Pending& p, std::string_view subclass, const Group& g, int markerCode = 100);

private:
    struct BlockDef {
        size_t record = kNone;  // pending index of the block's record
        std::vector<size_t> entities;
    };
    // Records of a table by name ignoring case. The keys are views of the records' own names (no
    // copy per record): a name must not change once registered.
    struct FoldedHash {
        size_t operator()(std::u16string_view s) const;
    };
    struct FoldedEqual {
        bool operator()(std::u16string_view a, std::u16string_view b) const;
    };
    struct Names {
        std::unordered_map<std::u16string_view, size_t, FoldedHash, FoldedEqual> index;
        std::vector<size_t> order;
        size_t find(const TsString& name) const {
            auto it = index.find(std::u16string_view(name.str()));
            return it == index.end() ? kNone : it->second;
        }
        bool add(const TsString& ownName, size_t i) { return index.emplace(std::u16string_view(ownName.str()), i).second; }
    };

    // ---- sections (dxfsections.cpp) ----
    void header();
    void classes();
    void tables();
    void blocks();
    void entities(BlockDef* block, bool topLevel);
    void objects();
    void thumbnail();
    void keptSection(const std::string& name);
    void collect(const Group& start, std::vector<Group>& tags);
    size_t add(std::unique_ptr<TsDbObject> obj);
    // Reads an object's groups: the common ones here, the rest through the builder or kept.
    enum class Section { Entities, Tables, Objects };
    size_t readObject(const std::vector<Group>& tags, Section section, const std::string& table = std::string());
    void readXData(TsDbObject* obj, const std::vector<Group>& tags, size_t from, std::map<std::string, std::string>& host);
    TsDbKeptGroup keptGroup(const Group& g) const;
    void readFollowers(size_t owner, const std::string& type);
    void readVertex(TsDbEntity* polyline, const std::vector<Group>& tags);
    void markR12Subclasses(TsDbKeptGroups& kept, const std::string& type) const;

    // ---- ownership, handles and names (dxfresolve.cpp) ----
    void finish();
    void checkNesting(const std::vector<size_t>& records);
    // Registers a record of a modelled table by its name (a name twice is a fault).
    void registerRecord(const std::string& table, Pending& p, const Group& start);

    TsDbDxf::GroupReader m_groups;
    TsDbDatabase& m_db;
    std::unique_ptr<TsDbDxf::TextCodec> m_codec;
    std::shared_ptr<TsDbFileKeep> m_file;
    bool m_hasMarkers = false;  // the file marks subclasses (R13 and later)
    bool m_sawEof = false;
    // Header values.
    TsGePoint3d m_insbase;
    long long m_insunits = 0;
    TsString m_clayer;
    std::string m_thumbnail;

    std::vector<Pending> m_pending;
    Names m_layers, m_linetypes, m_styles, m_apps, m_blockRecords;
    Names m_viewports;  // in file order; names may repeat
    std::vector<BlockDef> m_blocks;  // BLOCKS-section definitions
    std::unordered_map<std::uint64_t, size_t> m_recordByHandle;  // block record by file handle
    BlockDef m_modelEntities, m_paperEntities;
    size_t m_rootDict = kNone;
    std::map<std::string, TsDbHandle> m_tableHandles;
    std::map<std::string, TsDbKeptGroups> m_tableKept;  // groups of the modelled tables' own heads
    std::vector<size_t> m_keptTables;
    std::map<std::string, int> m_keptKinds;  // what was kept without being modelled, by kind
    int m_undefinedBlocks = 0;
    std::map<size_t, std::map<std::string, std::string>> m_hostData;  // pending index -> host keys
};
