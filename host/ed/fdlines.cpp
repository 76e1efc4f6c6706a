/*
 * Cuts the bytes of a descriptor into lines. nextLine hands out buffered lines first and otherwise
 * waits, reads a chunk and passes it to append, which enforces the length limit before takeLine
 * sees the data. m_partial and m_dropping describe the unfinished line at the end of the buffer
 * and must change together with it.
 */
#include "host/ed/fdlines.h"

#include "host/ed/onidle.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

bool TsEdFdLineReader::takeLine(std::string& line) {
    size_t nl = m_buffer.find('\n');
    if (nl == std::string::npos) return false;
    line.assign(m_buffer, 0, nl);
    m_buffer.erase(0, nl + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

bool TsEdFdLineReader::nextLine(std::string& line) {
    bool delivered = false;
    for (;;) {
        if (takeLine(line)) {
            // A line that was already buffered involved no wait, so the idle message is delivered
            // here.
            if (!delivered) tsedDeliverIdleMessage();
            return true;
        }
        if (m_eof) {
            // Input that ends without a line feed yields its remainder as one last line; the next
            // call finds the buffer empty and returns false.
            if (m_buffer.empty()) return false;
            line.swap(m_buffer);
            m_buffer.clear();
            m_partial = 0;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!delivered) tsedDeliverIdleMessage();
            return true;
        }
        bool ready = tsedWaitForIdle(m_fd);
        delivered = true;
        if (!ready) continue;
        char chunk[65536];
        ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            m_eof = true;
            continue;
        }
        if (n == 0) {
            m_eof = true;
            continue;
        }
        append(std::string_view(chunk, static_cast<size_t>(n)));
    }
}

void TsEdFdLineReader::append(std::string_view bytes) {
    while (!bytes.empty()) {
        size_t nl = bytes.find('\n');
        std::string_view text = bytes.substr(0, nl);
        // m_partial never exceeds kMaxLine, so this cannot wrap. The count carries over between
        // chunks, and an overlong line still gets its line feed.
        size_t room = kMaxLine - m_partial;
        if (!m_dropping) {
            m_buffer.append(text.substr(0, room));
            m_partial += std::min(room, text.size());
            if (text.size() > room) m_dropping = true;
        }
        if (nl == std::string_view::npos) return;
        m_buffer.push_back('\n');
        m_partial = 0;
        m_dropping = false;
        bytes.remove_prefix(nl + 1);
    }
}

void TsEdFdLineReader::dropPartialLine() {
    if (!isatty(m_fd)) return;
    // The lines the terminal has ended are kept: read them first, then the terminal forgets the
    // rest, which is the line being typed.
    for (;;) {
        // A zero timeout keeps the read from blocking once the ended lines are taken.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) break;
        char chunk[4096];
        ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0) break;
        append(std::string_view(chunk, static_cast<size_t>(n)));
    }
    tcflush(m_fd, TCIFLUSH);
    // Cuts what follows the last line feed: "a\nb" leaves "a\n", and a buffer without a line feed
    // is emptied.
    size_t nl = m_buffer.rfind('\n');
    m_buffer.erase(nl == std::string::npos ? 0 : nl + 1);
    m_partial = 0;
    m_dropping = false;
}

TsEdFdLineReader& tsedStdinReader() {
    static auto* reader = new TsEdFdLineReader(STDIN_FILENO);
    return *reader;
}

std::function<bool(TsString&)> tsedFdLineSource(TsEdFdLineReader& reader) {
    return [&reader](TsString& out) {
        std::string line;
        if (!reader.nextLine(line)) return false;
        out = TsString(line);
        return true;
    };
}
