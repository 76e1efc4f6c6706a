/*
 * Finds the block names in a text drawing without loading the drawing as a whole. readDwgStrings
 * passes pieces of the file to feed, which cuts them into lines; line pairs each group code with
 * its value, and group follows the sections as a state machine. A name is reported when the next
 * group 0 ends its object, and the scan stops at the end of the BLOCKS section. A line cut by a
 * piece's end waits in m_partial. The first result other than Reading is final, but names reported
 * before a failure have already reached the notifier.
 */
#include "host/db/dwgstrings.h"

#include "host/db/dxf/dxfcodec.h"
#include "host/db/objectid.h"
#include "host/pal/filereader.h"
#include "host/pal/fs.h"

#include <bit>
#include <cstring>

using namespace std::string_view_literals;

namespace {

// As the drawing reader: longer lines do not occur in drawing files.
constexpr std::size_t kMaxLine = 8192;

struct ReaderState {
    std::function<void(const TsString&)> observer;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

ReaderState& readerState() {
    // Allocated on first use and never freed, so it can still be used while other static objects
    // are being destroyed at exit.
    static auto* s = new ReaderState();
    return *s;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The end of the line that begins the bytes, or null. Lines of drawings are short: the first
// bytes are looked at eight at a time before the library's search takes over.
inline const char* findLineEnd(std::string_view bytes) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    constexpr std::uint64_t newlines = ones * '\n';
    // Looks at no more than 24 bytes this way. On a big-endian machine the loop does not run,
    // because the lowest set bit would not belong to the first byte.
    for (int word = 0; std::endian::native == std::endian::little && word < 3 && end - p >= 8; ++word, p += 8) {
        std::uint64_t v;
        // Copied because p may stand at any address, and reading a word directly would need
        // alignment.
        std::memcpy(&v, p, 8);
        const std::uint64_t x = v ^ newlines;  // a zero byte where a line ends
        // Sets the top bit of each zero byte. A borrow can also mark bytes above a real zero but
        // never below it, so the lowest mark is right. In "70" followed by a line end, bit 23 is
        // the lowest one set, and 23 >> 3 gives index 2.
        const std::uint64_t found = (x - ones) & ~x & highs;
        if (found) return p + (std::countr_zero(found) >> 3);  // the lowest byte first (little-endian)
    }
    // The test keeps memchr from being called on an empty rest.
    return p < end ? static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))) : nullptr;
}

}  // namespace

namespace {
// A group code as the drawing reader takes it: a whole number, blanks around it allowed.
inline bool parseCode(std::string_view text, int& code) {
    const char* a = text.data();
    const char* b = a + text.size();
    while (a < b && (*a == ' ' || *a == '\t')) ++a;
    while (b > a && (b[-1] == ' ' || b[-1] == '\t' || b[-1] == '\r')) --b;
    // At most six characters, sign included, so the value stays below a million and cannot
    // overflow an int.
    if (a == b || b - a > 6) return false;
    const bool negative = *a == '-';
    if (negative || *a == '+') ++a;
    // A sign without digits is no code.
    if (a == b) return false;
    int value = 0;
    for (; a < b; ++a) {
        if (*a < '0' || *a > '9') return false;
        value = value * 10 + (*a - '0');
    }
    code = negative ? -value : value;
    return true;
}
}  // namespace

// Takes the next piece, cut anywhere, even inside a line. Returns true while more input is wanted;
// once a result is fixed, further pieces are ignored.
bool TsHsDwgStringScanner::feed(std::string_view bytes) {
    if (m_result != Result::Reading) return false;
    // Lines are looked at for NUL bytes only in a piece that holds one.
    const bool hasNul = std::memchr(bytes.data(), '\0', bytes.size()) != nullptr;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end && m_result == Result::Reading) {
        // Inside an entity of a block only the next group 0 matters: pairs of lines are passed
        // over here, their codes checked, until one has code 0 or the piece ends.
        while (!hasNul && !m_haveCode && m_partial.empty() && m_where == Where::Blocks && m_object == Object::Other) {
            const char* codeEnd = findLineEnd(std::string_view(p, static_cast<std::size_t>(end - p)));
            // The pair is not whole in this piece. Nothing of it has been consumed, so the general
            // path below takes it up from the same place and keeps the rest.
            if (!codeEnd) break;
            const char* valueEnd = findLineEnd(std::string_view(codeEnd + 1, static_cast<std::size_t>(end - codeEnd - 1)));
            int code = 0;
            // Whatever is unusual about a pair, be it code 0, a bad code or an overlong line, is
            // left for the general path to judge, so the errors are decided in one place.
            if (!valueEnd || valueEnd - codeEnd - 1 > static_cast<std::ptrdiff_t>(kMaxLine) ||
                !parseCode(std::string_view(p, static_cast<std::size_t>(codeEnd - p)), code) || code == 0 ||
                code < -5 || code > 1071 || codeEnd - p > static_cast<std::ptrdiff_t>(kMaxLine))
                break;
            m_offset += static_cast<std::uint64_t>(valueEnd + 1 - p);
            p = valueEnd + 1;
        }
        if (p >= end) break;
        const char* nl = findLineEnd(std::string_view(p, static_cast<std::size_t>(end - p)));
        const std::size_t n = nl ? static_cast<std::size_t>(nl - p) : static_cast<std::size_t>(end - p);
        const std::string_view text(p, n);
        if (m_head.size() < 4)
            m_head.append(p, std::min<std::size_t>(4 - m_head.size(), static_cast<std::size_t>(end - p)));
        // No drawing text holds NUL bytes; a binary drawing begins with its version ("AC1032") and
        // holds them early on.
        // What comes first in the file decides, however the file arrives: a NUL byte, or the byte
        // that makes the line too long.
        const char* nul = hasNul ? static_cast<const char*>(std::memchr(p, '\0', n)) : nullptr;
        // With 8000 bytes carried over, a NUL at position 100 of this piece comes within the limit
        // and decides the result. At position 300 the line is already too long by then, and the
        // length test below answers instead.
        if (nul && m_partial.size() + static_cast<std::size_t>(nul - p) <= kMaxLine) {
            const std::uint64_t at = m_offset + static_cast<std::uint64_t>(nul - p);
            // Binary needs both the first four bytes and a NUL within the first 4096 bytes of the
            // file.
            fail(m_head == "AC10" && at < 4096 ? Result::Binary : Result::NotADrawing);
            break;
        }
        if (m_partial.size() + n > kMaxLine) {
            fail(Result::Damaged);
            break;
        }
        if (!nl) {
            // The start of a line whose end is in a later piece. Its bytes are counted now, so the
            // offset stays that of the file.
            m_partial.append(text);
            m_offset += n;
            break;
        }
        if (!m_partial.empty()) {
            m_partial.append(text);
            std::string whole;
            // Empties m_partial before the line is handled, so the next line starts afresh.
            whole.swap(m_partial);
            line(whole);
        } else if (!m_haveCode || m_code == 0 || m_where != Where::Blocks || m_object != Object::Other) {
            line(text);
        } else {
            // The flag still has to be cleared, or the next code line would be taken for a value
            // and all later pairs would be shifted by one.
            m_haveCode = false;  // a value of an entity of a block: nothing to look at
        }
        m_offset += n + 1;
        p = nl + 1;
    }
    return m_result == Result::Reading;
}

// To be called after the last piece. It handles a last line without a line end, then judges
// whether the file stopped at an acceptable place.
TsHsDwgStringScanner::Result TsHsDwgStringScanner::finish() {
    if (m_result != Result::Reading) return m_result;
    // A last line without its line end; blanks alone are the file's end.
    if (!m_partial.empty() && (m_haveCode || !trimmed(m_partial).empty())) {
        std::string last;
        last.swap(m_partial);
        line(last);
        // The last line can settle the matter itself: a closing "EOF" without a line end gives
        // Complete here.
        if (m_result != Result::Reading) return m_result;
    }
    // A code without its value or a section still open means that the file was cut short.
    if (m_haveCode || (m_where != Where::Top)) fail(m_sawSection ? Result::Damaged : Result::NotADrawing);
    else if (!m_sawSection) fail(Result::NotADrawing);
    else m_result = Result::Complete;  // whole sections without an end marker
    return m_result;
}

bool TsHsDwgStringScanner::line(std::string_view text) {
    if (!m_haveCode) {
        int code = 0;
        // Before the first section a bad code means the file is something else; after it, the
        // drawing is broken.
        if (!parseCode(text, code) || code < -5 || code > 1071) {
            fail(m_sawSection ? Result::Damaged : Result::NotADrawing);
            return false;
        }
        m_code = code;
        m_haveCode = true;
        return true;
    }
    m_haveCode = false;
    // Only the carriage return goes. Blanks stay part of a value, so "BLOCK" followed by a space
    // is not the keyword, while codes may have blanks around them.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    group(m_code, text);
    return m_result == Result::Reading;
}

// The handle is 0 when the object gave none.
void TsHsDwgStringScanner::report(TsString text, std::uint64_t handle) {
    // Older files name the spaces differently.
    if (text.equalsNoCase(u"$MODEL_SPACE")) text = u"*Model_Space";
    if (text.equalsNoCase(u"$PAPER_SPACE")) text = u"*Paper_Space";
    m_notifier.stringFound(text, TsHsStringKind::BlockName, handle, 2);
}

TsString TsHsDwgStringScanner::decode(std::string_view bytes) {
    // Made at the first name, so that it uses the version and code page the header has given by
    // then. A later change of either drops it.
    if (!m_codec) m_codec = std::make_unique<TsDbDxf::TextCodec>(m_version, m_codePage);
    return m_codec->decode(bytes);
}

// Called at each group 0 in the tables and blocks sections, since only the start of the next
// object shows that the last one is over. A name with both a record and a definition is reported
// twice.
void TsHsDwgStringScanner::endObject() {
    if (m_object == Object::BlockRecord && m_tableType == "BLOCK_RECORD" && m_haveName)
        report(decode(m_name), m_handle);
    if (m_object == Object::Block) {
        // A definition must have a name that is not empty, whereas a record without one is just
        // passed over.
        if (!m_haveName || m_name.empty()) return fail(Result::Damaged);
        // Two definitions of one name make the drawing unreadable.
        TsString text = decode(m_name);
        if (!m_definitions.insert(text).second) return fail(Result::Damaged);
        report(std::move(text), m_handle);
    }
    // Cleared so that no name, handle or open brace carries over to the next object.
    m_object = Object::None;
    m_depth = 0;
    m_name.clear();
    m_haveName = false;
    m_handle = 0;
}

void TsHsDwgStringScanner::group(int code, std::string_view value) {
    switch (m_where) {
        case Where::Top:
            // Comments are allowed between sections.
            if (code == 999) return;
            if (code != 0 || value != "SECTION") {
                if (code == 0 && value == "EOF" && m_sawSection) {
                    m_result = Result::Complete;
                    return;
                }
                return fail(m_sawSection ? Result::Damaged : Result::NotADrawing);
            }
            m_sawSection = true;
            m_where = Where::SectionName;
            return;
        case Where::SectionName:
            if (code != 2) return fail(Result::Damaged);
            // Sections such as ENTITIES become Other and are skipped up to their ENDSEC.
            m_where = value == "HEADER" ? Where::Header
                    : value == "TABLES" ? Where::Tables
                    : value == "BLOCKS" ? Where::Blocks
                                        : Where::Other;
            return;
        case Where::Header:
            if (code == 0) {
                if (value != "ENDSEC") return fail(Result::Damaged);
                m_where = Where::Top;
            } else if (code == 9) {
                // The variable's name comes first and its value in a later group: code 9 with
                // "$ACADVER", then code 1 with the version.
                m_headerVariable = value;
            } else if (code == 1 && m_headerVariable == "$ACADVER") {
                m_version = value;
                m_codec.reset();
            } else if (code == 3 && m_headerVariable == "$DWGCODEPAGE") {
                m_codePage = value;
                m_codec.reset();
            }
            return;
        case Where::Other:
            if (code == 0 && value == "ENDSEC") m_where = Where::Top;
            else if (code == 0 && value == "EOF") fail(Result::Damaged);
            return;
        case Where::Tables:
            if (code == 0) {
                // Must come before the new object is set up, as it reports from the fields of the
                // old one. It can also fail, hence the test after it.
                endObject();
                if (m_result != Result::Reading) return;
                if (value == "ENDSEC") {
                    if (m_inTable) return fail(Result::Damaged);
                    m_where = Where::Top;
                } else if (value == "TABLE") {
                    if (m_inTable) return fail(Result::Damaged);
                    m_inTable = true;
                    m_tableType.clear();
                    m_object = Object::Table;
                } else if (value == "ENDTAB") {
                    if (!m_inTable) return fail(Result::Damaged);
                    m_inTable = false;
                    // Groups after ENDTAB belong to no record and are ignored until the next group
                    // 0.
                    m_object = Object::Other;
                } else {
                    if (!m_inTable || value == "EOF" || value == "SECTION") return fail(Result::Damaged);
                    m_object = value == "BLOCK_RECORD" ? Object::BlockRecord : Object::Other;
                }
                return;
            }
            // A value before the section's first group 0 belongs to no object.
            if (m_object == Object::None) return fail(Result::Damaged);
            if (m_object == Object::Table) {
                if (code == 2 && m_tableType.empty()) m_tableType = value;
                return;
            }
            break;
        case Where::Blocks:
            if (code == 0) {
                endObject();
                if (m_result != Result::Reading) return;
                if (!m_inBlock) {
                    if (value == "ENDSEC") {
                        // Every definition has been seen: the rest of the file is not needed.
                        m_where = Where::Top;
                        // This ends the scan, so feed returns false and no further piece is read.
                        m_result = Result::Complete;
                        return;
                    }
                    if (value != "BLOCK") return fail(Result::Damaged);
                    m_inBlock = true;
                    m_object = Object::Block;
                } else if (value == "ENDBLK") {
                    m_inBlock = false;
                    // From here on the groups are treated like those of an entity, so feed can
                    // skip them quickly.
                    m_object = Object::Other;
                } else if (value == "ENDSEC" || value == "EOF" || value == "BLOCK") {
                    return fail(Result::Damaged);
                } else {
                    m_object = Object::Other;  // an entity of the block
                }
                return;
            }
            if (m_object == Object::None) return fail(Result::Damaged);
            break;
    }
    // The name and handle of a block record or a block definition, outside "{...}" groups.
    if (m_object != Object::Block && m_object != Object::BlockRecord) return;
    if (code == 102) {
        // A value starting with "{" opens a group and "}" closes it. A 330 between the two is some
        // other reference and must not be taken for the block's handle.
        m_depth += !value.empty() && value[0] == '{' ? 1 : (value == "}" ? -1 : 0);
        return;
    }
    if (m_depth > 0) return;
    // Only the first code 2 counts. The flag, not the text, records it, so an empty name also
    // counts as read.
    if (code == 2 && !m_haveName) {
        m_name = value;
        m_haveName = true;
    } else if ((code == 5 && m_object == Object::BlockRecord) || (code == 330 && m_object == Object::Block)) {
        TsDbHandle h;
        // The first handle that is not zero is kept. A record gives its own under code 5, a
        // definition that of its owner under 330.
        if (m_handle == 0 && TsDbHandle::parse(value, h)) m_handle = h.value();
    }
}

// True only when the scan ends as Complete. After false the notifier may already hold some names.
bool TsHsUtil::readDwgStrings(const TsString& path, TsHsObjStringNotifier* notifier) {
    if (!notifier) return false;
    TsPalFileReader file;
    ReaderState& state = readerState();
    if (!file.open(path, kTsPalDefaultReadLimit)) return false;
    // Files that cannot be opened are neither counted nor shown to the observer.
    ++state.files;
    if (state.observer) state.observer(path);
    TsHsDwgStringScanner scanner(*notifier);
    std::string piece;
    bool more = true;
    while (more && file.read(piece)) more = scanner.feed(piece);
    state.bytes += file.bytesRead();
    // If the scanner still wanted more, the loop ended on the reader's side, and an error there
    // means the file was not seen to its end. Without this test finish would judge a partial file.
    if (more && file.error() != 0) return false;  // the read itself failed
    TsHsDwgStringScanner::Result result = more ? scanner.finish() : scanner.result();
    return result == TsHsDwgStringScanner::Result::Complete;
}

// Replaces the earlier observer; an empty function turns the calls off.
void TsHsUtil::setReadObserver(std::function<void(const TsString& path)> observer) {
    readerState().observer = std::move(observer);
}

std::uint64_t TsHsUtil::filesRead() { return readerState().files; }
// Counts what was read, not file sizes: a scan that stops after the blocks adds only the bytes up
// to there.
std::uint64_t TsHsUtil::bytesRead() { return readerState().bytes; }
