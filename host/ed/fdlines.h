#pragma once
// Lines read from a descriptor (standard input: a terminal, a pipe or a file) with read(2), so that
// nothing waits in a stream buffer that poll(2) cannot see. While no whole line is there, the reader
// waits in the host's idle wait, so the job engine is served meanwhile.

#include "host/base/tsstring.h"

#include <functional>
#include <string>

class TsEdFdLineReader {
public:
    explicit TsEdFdLineReader(int fd) : m_fd(fd) {}
    // The next line without its line feed (and without a CR before it); false at the end of input.
    // An idle message is delivered before each line. The last line need not end in a line feed.
    bool nextLine(std::string& line);
    int fd() const { return m_fd; }
    // Drops the line the user is typing at a terminal and has not ended yet (what the terminal
    // holds of it, and what was read of it); lines already ended stay. On a pipe or a file an
    // unfinished line is a line still arriving, and it stays too.
    void dropPartialLine();

    // A line longer than this is cut there; the rest of it is dropped.
    static constexpr std::size_t kMaxLine = std::size_t(16) << 20;

private:
    bool takeLine(std::string& line);
    void append(std::string_view bytes);
    int m_fd;
    std::string m_buffer;
    bool m_eof = false;
    std::size_t m_partial = 0;  // bytes of the line not yet ended
    bool m_dropping = false;
};

// The reader of standard input, shared by the command line and the dialogs' answers.
TsEdFdLineReader& tsedStdinReader();
// A line source over a reader (which must outlive it) for TsEdInput and the task dialogs.
std::function<bool(TsString&)> tsedFdLineSource(TsEdFdLineReader& reader);
