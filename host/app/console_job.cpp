/*
 * Runs one command on one drawing and turns the outcome into an exit status. After startup, prints
 * are routed through routePrint, the module is loaded, the drawing is opened and the first input
 * line is taken as the command. The rest of the input answers the command's prompts, while a
 * reactor and the shell's failure flag record how it went.
 */
#include "host/app/console_job.h"

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/ed/editor.h"
#include "host/ed/fdlines.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/ed/shell.h"
#include "host/kel/protocol.h"
#include "host/rx/dynlinker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr int kProtocolFd = 3;

void writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal can interrupt the write before any byte is taken, so the same rest is tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // the engine is gone; the command ends on its own
        done += static_cast<size_t>(n);
    }
}

void routePrint(const TsString& text) {
    std::string bytes = text.toUtf8();
    // Only the start of a single print is tested, so a prefix in the middle of a text, or one in
    // an echoed answer, stays on standard output.
    if (!tsutPrintingEcho() && std::string_view(bytes).starts_with(kTsKelProtocolPrefix)) {
        writeAll(kProtocolFd, bytes);
        return;
    }
    writeAll(STDOUT_FILENO, bytes);
}

class UnknownCommandWatch : public TsEditorReactor {
public:
    void unknownCommand(const TsString&) override { unknown = true; }
    bool unknown = false;
};

}  // namespace

int tsConsoleJobMain(const std::string& drawing) {
    // Tested before startup opens anything, since a file opened later could be given the free
    // number 3 and pass for the protocol channel.
    if (fcntl(kProtocolFd, F_GETFD) < 0) {
        std::fprintf(stderr, "tscoreconsole: --job needs the protocol descriptor 3\n");
        return kTsConsoleJobNoModule;
    }
    // Programs started through exec do not inherit the descriptor and so cannot hold the channel
    // open.
    fcntl(kProtocolFd, F_SETFD, FD_CLOEXEC);
    TsHostShell& shell = tsHostShell();
    shell.startup(TsHostRole::Console);
    tsedSetOutputSink(&routePrint);
    if (!tsrxLoadModule(u"TsBlock.cmx", false)) {
        std::fprintf(stderr, "tscoreconsole: TsBlock.cmx could not be loaded\n");
        shell.shutdown();
        return kTsConsoleJobNoModule;
    }
    Tsro::ErrorStatus es = Tsro::eOk;
    if (drawing.empty() ? !tsDocManagerPtr()->newDocument() : !tsDocManagerPtr()->openDocument(TsString(drawing), &es)) {
        std::fprintf(stderr, "tscoreconsole: cannot open %s: %s\n", drawing.c_str(),
                     TsApInput::statusText(es).toUtf8().c_str());
        shell.shutdown();
        return kTsConsoleJobNoDrawing;
    }
    TsEdFdLineReader& in = tsedStdinReader();
    std::string command;
    bool haveCommand = in.nextLine(command);
    // Also the result when the input ends before a command line.
    int result = kTsConsoleJobUnknownCommand;
    if (haveCommand) {
        // The reader that delivered the command carries on, so the answers begin at the second
        // line.
        TsEdInput::instance().setLineSource(tsedFdLineSource(in), false);
        tsutPrint(u"\nCommand: ");
        tsutPrintEcho(TsString(command));
        UnknownCommandWatch watch;
        tsedEditor()->addReactor(&watch);
        // A failure noted before this point must not count against the command.
        shell.clearCommandFailure();
        tsedRunCommand(TsString(command));
        // The watch lives on this block's stack and has to leave the editor's list before the
        // block ends.
        tsedEditor()->removeReactor(&watch);
        result = watch.unknown ? kTsConsoleJobUnknownCommand
                 : shell.commandFailedNow() ? kTsConsoleJobCommandFailed
                                            : kTsConsoleJobRan;
    }
    tsutPrint(u"\n");
    shell.shutdown();
    tsedSetOutputSink(nullptr);
    return result;
}
