#pragma once
// A console child of the job engine: started by posix_spawn with pipes on its descriptors 0, 1, 2 and
// 3 (the protocol), everything else closed; the parent's ends are non-blocking. It is signalled only
// by its own process id and only while it is unreaped, so no other process can ever be hit.

#include <sys/types.h>

#include <string>
#include <vector>

class TsKelChildProcess {
public:
    TsKelChildProcess() = default;
    ~TsKelChildProcess();  // kills and reaps a child still running
    TsKelChildProcess(const TsKelChildProcess&) = delete;
    TsKelChildProcess& operator=(const TsKelChildProcess&) = delete;

    // False with the system's reason when it could not start.
    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& workingFolder,
               const std::vector<std::string>& environment, std::string& error);

    pid_t pid() const { return m_pid; }
    bool started() const { return m_pid > 0; }
    bool reaped() const { return m_reaped; }
    int waitStatus() const { return m_status; }

    // Parent ends, -1 once closed. A pidfd (when the system has them) becomes readable at the exit.
    int stdinFd() const { return m_in; }
    int stdoutFd() const { return m_out; }
    int stderrFd() const { return m_err; }
    int protocolFd() const { return m_proto; }
    int exitFd() const { return m_pidfd; }

    // Queues bytes for standard input and writes what the pipe takes now.
    void send(std::string_view bytes);
    void flushInput();
    bool hasPendingInput() const { return !m_toChild.empty() && m_in >= 0; }

    // Reads what one descriptor has now, at most maxBytes; closes it at its end. Returns the bytes.
    std::string readAvailable(int& fd, size_t maxBytes);
    std::string readStdout(size_t maxBytes) { return readAvailable(m_out, maxBytes); }
    std::string readStderr(size_t maxBytes) { return readAvailable(m_err, maxBytes); }
    std::string readProtocol(size_t maxBytes) { return readAvailable(m_proto, maxBytes); }
    void closeProtocol() { closeFd(m_proto); }

    void signal(int sig);  // nothing once reaped
    // Reaps the child when it has exited (or, with block, waits for it). True once reaped.
    bool reap(bool block);
    void closeAll();

private:
    static void closeFd(int& fd);
    pid_t m_pid = -1;
    bool m_reaped = false;
    int m_status = 0;
    int m_in = -1, m_out = -1, m_err = -1, m_proto = -1, m_pidfd = -1;
    std::string m_toChild;
};
