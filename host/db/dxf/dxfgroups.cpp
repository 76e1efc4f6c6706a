/*
 * Splits the bytes into pairs of code line and value line, one pair per next(), with a cursor that
 * only moves forward. Values are views into the caller's bytes, which must outlive the groups.
 * Faults are thrown as ReadFault, marked as no drawing until setInDrawing() is called.
 */
#include "host/db/dxf/dxfgroups.h"

#include "host/db/dxf/dxfcodec.h"

namespace TsDbDxf {

void GroupReader::fail(long line, const std::string& why) const {
    throw ReadFault{"line " + std::to_string(line) + ": " + why, !m_inDrawing};
}

bool GroupReader::nextLine(std::string_view& line) {
    if (m_pos >= m_bytes.size()) return false;
    size_t end = m_bytes.find('\n', m_pos);
    size_t stop = end == std::string_view::npos ? m_bytes.size() : end;
    line = m_bytes.substr(m_pos, stop - m_pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A last line without a line end still counts; the cursor then stands at the end and the next
    // call gives false.
    m_pos = end == std::string_view::npos ? m_bytes.size() : end + 1;
    ++m_line;
    return true;
}

bool GroupReader::next(Group& g) {
    // One slot only: a second pushBack() before next() replaces the first. The cursor and m_line
    // stay put.
    if (m_hasBack) {
        g = m_back;
        m_hasBack = false;
        return true;
    }
    std::string_view codeLine;
    if (!nextLine(codeLine)) return false;
    // Blank lines at the very end (after the last value) end the file.
    if (codeLine.find_first_not_of(" \t") == std::string_view::npos && m_bytes.find_first_not_of(" \t\r\n", m_pos) == std::string_view::npos)
        return false;
    long long code = 0;
    if (!parseInt(codeLine, code) || code < -5 || code > 1071) {
        std::string shown(codeLine.substr(0, 40));
        fail(m_line, "\"" + shown + "\" is not a group code");
    }
    g.code = static_cast<int>(code);
    g.line = m_line;
    if (!nextLine(g.value)) throw ReadFault{"the file ends within a group (line " + std::to_string(m_line) + ")", !m_inDrawing};
    return true;
}

Group GroupReader::expect() {
    Group g;
    if (!next(g)) throw ReadFault{"the file ends early (line " + std::to_string(m_line) + ")", !m_inDrawing};
    return g;
}

}  // namespace TsDbDxf
