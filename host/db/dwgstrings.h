#pragma once
// The strings a drawing file keeps, read from the file without building a database: the reader
// streams the file and stops as soon as it has seen the block definitions, so that asking which
// blocks a drawing defines costs a fraction of opening it. Block names come as kind 49.

#include "host/base/tsstring.h"
#include "host/db/dxf/dxfcodec.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace TsHsStringKind {
constexpr int BlockName = 49;
}

// Receives the strings the reader finds, in file order.
class TsHsObjStringNotifier {
public:
    // A string of the kind; the handle of the object that holds it (0 when the file gives none) and
    // the group code it is stored under.
    virtual void stringFound(const TsString& text, int kind, std::uint64_t ownerHandle, int groupCode) = 0;
    virtual ~TsHsObjStringNotifier() = default;
};

// The scanner behind readDwgStrings, fed piece by piece. It reports the names of the block table's
// records and of the block definitions (a name may come twice) and checks the file's structure as
// far as it reads it.
class TsHsDwgStringScanner {
public:
    enum class Result { Reading, Complete, NotADrawing, Binary, Damaged };

    explicit TsHsDwgStringScanner(TsHsObjStringNotifier& notifier) : m_notifier(notifier) {}
    // Takes the next bytes of the file; false once the scan has ended (complete or failed), so that
    // the caller reads no further.
    bool feed(std::string_view bytes);
    // The file ended: Complete when it holds whole sections, else why not.
    Result finish();
    Result result() const { return m_result; }

private:
    bool line(std::string_view text);
    void group(int code, std::string_view value);
    void endObject();
    TsString decode(std::string_view bytes);
    void fail(Result why) { m_result = why; }
    void report(TsString name, std::uint64_t handle);

    enum class Where { Top, SectionName, Header, Tables, Blocks, Other };

    TsHsObjStringNotifier& m_notifier;
    Result m_result = Result::Reading;
    std::string m_partial;
    std::string m_head;  // the file's first bytes
    std::uint64_t m_offset = 0;
    bool m_haveCode = false;
    int m_code = 0;
    bool m_sawSection = false;
    // The file's version and code page, which say how its names are encoded.
    std::string m_version, m_codePage;
    std::unique_ptr<TsDbDxf::TextCodec> m_codec;
    Where m_where = Where::Top;
    std::string m_headerVariable;
    bool m_inTable = false;
    bool m_inBlock = false;
    std::string m_tableType;
    // The object whose groups come: a table's head, a block record, a block definition or another.
    enum class Object { None, Table, BlockRecord, Block, Other };
    Object m_object = Object::None;
    int m_depth = 0;       // inside "{...}" groups 102
    std::string m_name;
    bool m_haveName = false;
    std::uint64_t m_handle = 0;
    std::set<TsString> m_definitions;
};

class TsHsUtil {
public:
    // Reports the strings of a drawing file to the notifier. False for a missing file, anything but
    // a regular file, a binary drawing or one whose structure is damaged as far as it was read.
    static bool readDwgStrings(const TsString& path, TsHsObjStringNotifier* notifier);
    // Seam for tests: called with the path once the file is open, before anything is reported.
    static void setReadObserver(std::function<void(const TsString& path)> observer);
    // Files read so far by this process (successfully or not), and the bytes taken from them.
    static std::uint64_t filesRead();
    static std::uint64_t bytesRead();
};
