/*
 * Runs one child program over four pipes and follows it until it is reaped. start() creates the
 * pipes, spawns the child and keeps the parent's ends in the members; the owner then alternates
 * send() or flushInput() with the read calls, none of which wait. A descriptor member of -1 means
 * closed, and the calls that use it then do nothing. reap() records the exit, after which signal()
 * has no effect.
 */
#include "host/kel/childprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Pipes the child gets are moved above its four descriptors, so that no dup2 in the child maps a
// descriptor onto itself (which would keep its close-on-exec flag).
bool movedAbove3(int& fd) {
    if (fd > 3) return true;
    // Takes the lowest free descriptor from 4 up. The old one is closed even when this fails, so
    // fd is then -1 and makePipe has nothing left to close for it.
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 4);
    ::close(fd);
    fd = moved;
    return fd >= 0;
}

bool makePipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    if (movedAbove3(ends[0]) && movedAbove3(ends[1])) return true;
    if (ends[0] >= 0) ::close(ends[0]);
    if (ends[1] >= 0) ::close(ends[1]);
    return false;
}

void setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

TsKelChildProcess::~TsKelChildProcess() {
    if (started() && !m_reaped) {
        signal(SIGKILL);
        reap(true);
    }
    closeAll();
}

void TsKelChildProcess::closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void TsKelChildProcess::closeAll() {
    closeFd(m_in);
    closeFd(m_out);
    closeFd(m_err);
    closeFd(m_proto);
    closeFd(m_pidfd);
    m_toChild.clear();
}

bool TsKelChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                              const std::string& workingFolder, const std::vector<std::string>& environment,
                              std::string& error) {
    // Index: the child's descriptor; [0] the child's end, [1] the parent's.
    int pipes[4][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};
    // Skips entries of -1, so it can run after any number of pipes were made.
    auto closePipes = [&] {
        for (auto& p : pipes)
            for (int& fd : p)
                if (fd >= 0) ::close(fd), fd = -1;
    };
    for (int i = 0; i < 4; ++i) {
        int ends[2];
        if (!makePipe(ends)) {
            error = std::strerror(errno);
            closePipes();
            return false;
        }
        // Standard input: the child reads; the others: the child writes.
        pipes[i][0] = i == 0 ? ends[0] : ends[1];
        pipes[i][1] = i == 0 ? ends[1] : ends[0];
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All sources are above 3, so filling 0 to 3 in turn can't overwrite one still to be copied.
    // The copies lose close-on-exec; closing from 4 up must come after them.
    for (int i = 0; i < 4; ++i) posix_spawn_file_actions_adddup2(&actions, pipes[i][0], i);
    posix_spawn_file_actions_addclosefrom_np(&actions, 4);
    // This happens before the exec, so a relative program path is looked up from workingFolder.
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    // The parent ignores SIGPIPE; the child starts with every signal at its default and none blocked.
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> argStore{program};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argStore is complete, as growing it could move the strings.
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore = environment;
    std::vector<char*> envp;
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        // posix_spawn returns its error number, so rc is used here and not errno.
        error = std::strerror(rc);
        closePipes();
        return false;
    }
    m_pid = pid;
    m_reaped = false;
    // If the parent kept the child's writing ends, its reads would never see the end of the
    // output. Non-blocking mode is set on the parent's end alone; the child's end still blocks.
    for (auto& p : pipes) {
        ::close(p[0]);
        p[0] = -1;
        setNonBlocking(p[1]);
    }
    m_in = pipes[0][1];
    m_out = pipes[1][1];
    m_err = pipes[2][1];
    m_proto = pipes[3][1];
#ifdef SYS_pidfd_open
    long pidfd = syscall(SYS_pidfd_open, pid, 0);
    m_pidfd = pidfd >= 0 ? static_cast<int>(pidfd) : -1;
    if (m_pidfd >= 0) fcntl(m_pidfd, F_SETFD, FD_CLOEXEC);
#endif
    return true;
}

void TsKelChildProcess::send(std::string_view bytes) {
    if (m_in < 0) return;
    m_toChild.append(bytes);
    flushInput();
}

// Sends from the front of the queue and keeps the rest: with 100000 bytes queued and 65536 taken,
// 34464 stay until the next call.
void TsKelChildProcess::flushInput() {
    while (!m_toChild.empty() && m_in >= 0) {
        ssize_t n = ::write(m_in, m_toChild.data(), m_toChild.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN) return;
            // The child closed its input or is gone: nothing more reaches it.
            closeFd(m_in);
            m_toChild.clear();
            return;
        }
        m_toChild.erase(0, static_cast<size_t>(n));
    }
}

// An empty result means either nothing yet or the end; only at the end, or on a lasting error,
// does fd become -1.
std::string TsKelChildProcess::readAvailable(int& fd, size_t maxBytes) {
    std::string got;
    char chunk[65536];
    while (fd >= 0 && got.size() < maxBytes) {
        size_t want = std::min(sizeof chunk, maxBytes - got.size());
        ssize_t n = ::read(fd, chunk, want);
        if (n > 0) {
            got.append(chunk, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        closeFd(fd);  // its end, or an error that will not go away
    }
    return got;
}

void TsKelChildProcess::signal(int sig) {
    if (started() && !m_reaped) ::kill(m_pid, sig);
}

// Without block, a child still running makes waitpid return 0, and the result is false. The stored
// status is waitpid's raw value, or -1 when it was lost.
bool TsKelChildProcess::reap(bool block) {
    if (!started() || m_reaped) return m_reaped;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(m_pid, &status, block ? 0 : WNOHANG);
        if (r == m_pid) {
            m_reaped = true;
            m_status = status;
            closeFd(m_pidfd);
            return true;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno == ECHILD) {
            // Reaped elsewhere (a SIGCHLD set to be ignored): it is gone; its status is lost.
            m_reaped = true;
            m_status = -1;
            closeFd(m_pidfd);
            return true;
        }
        return false;
    }
}
