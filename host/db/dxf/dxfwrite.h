#pragma once
// The drawing writer's own header. The groups go out through libdxflib's writer interface into
// the one safe file writer; which groups each object has is decided here. Every object writes the
// groups it models, and the groups it was read with that the host does not interpret are written
// back in place: after the groups of the same subclass (see keptgroups.h).

#include "host/db/database.h"
#include "host/db/dxf/dxfcodec.h"
#include "host/db/keptgroups.h"

#include <dl_writer.h>

#include <string>
#include <vector>

class TsDbEntity;
class TsDbText;
class TsDbBlockTableRecord;
class TsPalAtomicFile;

namespace TsDbDxf {
// Groups as text lines, buffered, into a file written whole or not at all.
class GroupWriter : public DL_Writer {
public:
    explicit GroupWriter(TsPalAtomicFile& file) : DL_Writer(DL_Codes::AC1015), m_file(file) {}
    void dxfReal(int gc, double value) const override { dxfString(gc, formatReal(value)); }
    void dxfInt(int gc, int value) const override { dxfString(gc, std::to_string(value)); }
    void dxfHex(int gc, int value) const override;
    void dxfString(int gc, const char* value) const override { dxfString(gc, std::string(value)); }
    void dxfString(int gc, const std::string& value) const override;
    // Writes what is buffered; false once a write failed.
    bool flush() const;

private:
    TsPalAtomicFile& m_file;
    mutable std::string m_buffer;
    mutable bool m_failed = false;
};
}  // namespace TsDbDxf

class TsDbDxfWriter {
public:
    TsDbDxfWriter(const TsDbDatabase& db, const DL_Writer& out);
    void write();

    // ---- groups ----
    void str(int c, const std::string& v) { m_w.dxfString(c, v); }
    void txt(int c, const TsString& v) { m_w.dxfString(c, m_codec.encode(v)); }
    void real(int c, double v) { m_w.dxfString(c, TsDbDxf::formatReal(v)); }
    void integer(int c, long long v) { m_w.dxfString(c, std::to_string(v)); }
    void hnd(int c, TsDbHandle h) { m_w.dxfString(c, h.hex()); }
    void hnd(int c, TsDbObjectId id) { m_w.dxfString(c, id.isAlive() ? id.handle().hex() : std::string("0")); }
    void pt(int c, const TsGePoint3d& p) {
        real(c, p.x);
        real(c + 10, p.y);
        real(c + 20, p.z);
    }
    void pt2(int c, double x, double y) {
        real(c, x);
        real(c + 10, y);
    }
    void vec(int c, const TsGeVector3d& v) { pt(c, TsGePoint3d(v.x, v.y, v.z)); }
    void binary(int c, const std::string& bytes);
    void kept(const TsDbKeptGroup& g);

    // ---- the kept groups of the object being written ----
    void begin(const TsDbObject* obj);
    // Writes the subclass marker, after the kept groups of the subclass before it.
    void sub(const char* marker);
    // The kept groups of the current subclass, now rather than at its end.
    void keptHere();
    // Whether the object was read with a group of this code in the current subclass.
    bool keptHas(int code) const;
    // The kept groups not written yet: the current subclass's, then the other subclasses'.
    void end();

    // ---- parts ----
    void header();
    void tables();
    void blocks();
    void entitiesSection();
    void objectsSection();
    void thumbnail();
    void keptSections();
    void tableStart(const char* name, TsDbHandle h, const TsDbObject* table, int count);
    void recordStart(const char* type, const TsDbObject* rec, TsDbHandle table, const char* marker);
    void ownHead(const char* type, const TsDbObject* obj, TsDbObjectId owner, bool ownerAsReactor, int handleCode = 5);
    void xdata(const TsDbObject* obj);
    struct HostValue {
        std::string key;
        int code = 1070;  // 1070, 1040, or 1004 for bytes
        long long integer = 0;
        double real = 0;
        std::string bytes;
        static HostValue flag(const char* key, bool on) { return {key, 1070, on ? 1 : 0, 0, {}}; }
        static HostValue data(const char* key, const std::string& bytes) { return {key, 1004, 0, 0, bytes}; }
    };
    void xdata(const TsDbObject* obj, const std::vector<HostValue>& host);
    void entity(const TsDbEntity* e, bool paperSpace);
    void entityHeader(const char* type, const TsDbEntity* e, TsDbHandle h, TsDbObjectId owner, bool paperSpace);
    void textBody(const TsDbText* t, bool attribute);
    void object(const TsDbObject* obj);
    std::string nameOf(TsDbObjectId id, const char* fallback) const;
    static bool written(TsDbObjectId id) { return id.isAlive(); }
    std::vector<const TsDbBlockTableRecord*> liveBlocks() const;
    TsDbHandle temp() { return TsDbHandle(m_nextTemp++); }

private:
    const TsDbDatabase& m_db;
    const DL_Writer& m_w;
    TsDbDxf::TextCodec m_codec;
    std::string m_version;
    std::uint64_t m_nextTemp = 0;
    std::uint64_t m_handseed = 0;
    TsDbHandle m_hostApp;
    // The kept groups of the object being written.
    const TsDbKeptGroups* m_kept = nullptr;
    std::vector<bool> m_partDone;
    int m_part = -1;
};
