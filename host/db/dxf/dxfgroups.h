#pragma once
// The group layer of the drawing reader: the bytes of a file as groups (a code line and a value
// line), nothing interpreted. Windows line ends are taken as they come; a cut group is a fault.

#include <string>
#include <string_view>

namespace TsDbDxf {

struct Group {
    int code = 0;
    std::string_view value;  // the value line without its line end, as the file has it
    long line = 0;           // of the code
};

// A fault of the file. Before the first section a fault means the bytes are no drawing at all.
struct ReadFault {
    std::string what;
    bool notDrawing = false;
};

class GroupReader {
public:
    explicit GroupReader(std::string_view bytes) : m_bytes(bytes) {}
    // The next group; false at the end of the bytes.
    bool next(Group& g);
    // The next group, which must be there.
    Group expect();
    void pushBack(const Group& g) {
        m_back = g;
        m_hasBack = true;
    }
    long line() const { return m_line; }
    // Set once a section began: faults from then on are damage, not a foreign file.
    void setInDrawing() { m_inDrawing = true; }
    [[noreturn]] void fail(long line, const std::string& why) const;

private:
    bool nextLine(std::string_view& line);
    std::string_view m_bytes;
    size_t m_pos = 0;
    long m_line = 0;
    bool m_hasBack = false;
    bool m_inDrawing = false;
    Group m_back;
};

}  // namespace TsDbDxf
