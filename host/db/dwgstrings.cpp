#include "host/db/dwgstrings.h"

#include "host/db/dxf/dxfcodec.h"
#include "host/db/objectid.h"
#include "host/pal/filereader.h"
#include "host/pal/fs.h"

#include <cstring>

namespace {

// As the drawing reader: longer lines do not occur in drawing files.
constexpr std::size_t kMaxLine = 8192;

struct ReaderState {
    std::function<void(const TsString&)> observer;
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

ReaderState& readerState() {
    static auto* s = new ReaderState();
    return *s;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

}  // namespace

bool TsHsDwgStringScanner::feed(std::string_view bytes) {
    if (m_result != Result::Reading) return false;
    while (!bytes.empty() && m_result == Result::Reading) {
        const char* nl = static_cast<const char*>(std::memchr(bytes.data(), '\n', bytes.size()));
        const std::size_t n = nl ? static_cast<std::size_t>(nl - bytes.data()) : bytes.size();
        const std::string_view text = bytes.substr(0, n);
        if (m_head.size() < 4) m_head.append(bytes.substr(0, std::min<std::size_t>(4 - m_head.size(), bytes.size())));
        // No drawing text holds NUL bytes; a binary drawing begins with its version ("AC1032") and
        // holds them early on.
        if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
            const std::uint64_t at = m_offset + static_cast<std::uint64_t>(static_cast<const char*>(nul) - text.data());
            fail(m_head == "AC10" && at < 4096 ? Result::Binary : Result::NotADrawing);
            break;
        }
        if (m_partial.size() + n > kMaxLine) {
            fail(Result::Damaged);
            break;
        }
        if (!nl) {
            m_partial.append(text);
            m_offset += n;
            break;
        }
        if (m_partial.empty()) {
            line(text);
        } else {
            m_partial.append(text);
            std::string whole;
            whole.swap(m_partial);
            line(whole);
        }
        m_offset += n + 1;
        bytes.remove_prefix(n + 1);
    }
    return m_result == Result::Reading;
}

TsHsDwgStringScanner::Result TsHsDwgStringScanner::finish() {
    if (m_result != Result::Reading) return m_result;
    // A last line without its line end; blanks alone are the file's end.
    if (!m_partial.empty() && (m_haveCode || !trimmed(m_partial).empty())) {
        std::string last;
        last.swap(m_partial);
        line(last);
        if (m_result != Result::Reading) return m_result;
    }
    if (m_haveCode || (m_where != Where::Top)) fail(m_sawSection ? Result::Damaged : Result::NotADrawing);
    else if (!m_sawSection) fail(Result::NotADrawing);
    else m_result = Result::Complete;  // whole sections without an end marker
    return m_result;
}

bool TsHsDwgStringScanner::line(std::string_view text) {
    if (!m_haveCode) {
        std::string_view code = trimmed(text);
        long long value = 0;
        if (!TsDbDxf::parseInt(code, value) || value < -5 || value > 1071) {
            fail(m_sawSection ? Result::Damaged : Result::NotADrawing);
            return false;
        }
        m_code = static_cast<int>(value);
        m_haveCode = true;
        return true;
    }
    m_haveCode = false;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    group(m_code, std::string(text));
    return m_result == Result::Reading;
}

void TsHsDwgStringScanner::report(const std::string& name, std::uint64_t handle) {
    TsString text = TsDbDxf::decodeText(name, m_utf8);
    // Older files name the spaces differently.
    if (text.equalsNoCase(u"$MODEL_SPACE")) text = u"*Model_Space";
    if (text.equalsNoCase(u"$PAPER_SPACE")) text = u"*Paper_Space";
    m_notifier.stringFound(text, TsHsStringKind::BlockName, handle, 2);
}

void TsHsDwgStringScanner::endObject() {
    if (m_object == "BLOCK_RECORD" && m_tableType == "BLOCK_RECORD" && m_haveName) report(m_name, m_handle);
    if (m_object == "BLOCK") {
        if (!m_haveName || m_name.empty()) return fail(Result::Damaged);
        // Two definitions of one name make the drawing unreadable.
        TsString text = TsDbDxf::decodeText(m_name, m_utf8);
        if (!m_definitions.insert(text).second) return fail(Result::Damaged);
        report(m_name, m_handle);
    }
    m_object.clear();
    m_depth = 0;
    m_name.clear();
    m_haveName = false;
    m_handle = 0;
}

void TsHsDwgStringScanner::group(int code, const std::string& value) {
    switch (m_where) {
        case Where::Top:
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
                m_headerVariable = value;
            } else if (code == 1 && m_headerVariable == "$ACADVER") {
                m_utf8 = value >= "AC1021";
            }
            return;
        case Where::Other:
            if (code == 0 && value == "ENDSEC") m_where = Where::Top;
            else if (code == 0 && value == "EOF") fail(Result::Damaged);
            return;
        case Where::Tables:
            if (code == 0) {
                endObject();
                if (m_result != Result::Reading) return;
                if (value == "ENDSEC") {
                    if (m_inTable) return fail(Result::Damaged);
                    m_where = Where::Top;
                } else if (value == "TABLE") {
                    if (m_inTable) return fail(Result::Damaged);
                    m_inTable = true;
                    m_tableType.clear();
                    m_object = value;
                } else if (value == "ENDTAB") {
                    if (!m_inTable) return fail(Result::Damaged);
                    m_inTable = false;
                    m_object = value;
                } else {
                    if (!m_inTable || value == "EOF" || value == "SECTION") return fail(Result::Damaged);
                    m_object = value;
                }
                return;
            }
            if (m_object.empty()) return fail(Result::Damaged);
            if (m_object == "TABLE") {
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
                        m_result = Result::Complete;
                        return;
                    }
                    if (value != "BLOCK") return fail(Result::Damaged);
                    m_inBlock = true;
                } else if (value == "ENDBLK") {
                    m_inBlock = false;
                } else if (value == "ENDSEC" || value == "EOF" || value == "BLOCK") {
                    return fail(Result::Damaged);
                }
                m_object = value;
                return;
            }
            if (m_object.empty()) return fail(Result::Damaged);
            break;
    }
    // The name and handle of a block record or a block definition, outside "{...}" groups.
    if (m_object != "BLOCK" && m_object != "BLOCK_RECORD") return;
    if (code == 102) {
        m_depth += !value.empty() && value[0] == '{' ? 1 : (value == "}" ? -1 : 0);
        return;
    }
    if (m_depth > 0) return;
    if (code == 2 && !m_haveName) {
        m_name = value;
        m_haveName = true;
    } else if ((code == 5 && m_object == "BLOCK_RECORD") || (code == 330 && m_object == "BLOCK")) {
        TsDbHandle h;
        if (m_handle == 0 && TsDbHandle::parse(value, h)) m_handle = h.value();
    }
}

bool TsHsUtil::readDwgStrings(const TsString& path, TsHsObjStringNotifier* notifier) {
    if (!notifier) return false;
    TsPalFileReader file;
    ReaderState& state = readerState();
    if (!file.open(path, kTsPalDefaultReadLimit)) return false;
    ++state.files;
    if (state.observer) state.observer(path);
    TsHsDwgStringScanner scanner(*notifier);
    std::string piece;
    bool more = true;
    while (more && file.read(piece)) more = scanner.feed(piece);
    state.bytes += file.bytesRead();
    if (more && file.error() != 0) return false;  // the read itself failed
    TsHsDwgStringScanner::Result result = more ? scanner.finish() : scanner.result();
    return result == TsHsDwgStringScanner::Result::Complete;
}

void TsHsUtil::setReadObserver(std::function<void(const TsString& path)> observer) {
    readerState().observer = std::move(observer);
}

std::uint64_t TsHsUtil::filesRead() { return readerState().files; }
std::uint64_t TsHsUtil::bytesRead() { return readerState().bytes; }
