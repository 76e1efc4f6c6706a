#include "host/ed/shell.h"

#include "host/ap/cmdinput.h"
#include "host/ap/docman.h"
#include "host/base/resultcodes.h"
#include "host/ed/editor.h"
#include "host/ed/fdlines.h"
#include "host/ed/hostcommands.h"
#include "host/ed/idle.h"
#include "host/ed/input.h"
#include "host/ed/onidle.h"
#include "host/ed/print.h"
#include "host/ed/view.h"
#include "host/pal/machineid.h"
#include "host/pal/registry.h"
#include "host/pal/fs.h"
#include "host/rx/dynlinker.h"
#include "host/rx/lisp.h"
#include "host/rx/service.h"
#include "host/rx/sysvar.h"
#include "host/ui/hostdialog.h"
#include "host/ui/taskdialog.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>

#include <unistd.h>

TsHostShell& tsHostShell() {
    static auto* shell = new TsHostShell();
    return *shell;
}

void TsHostShell::startup(TsHostRole role) {
    TsHostApplicationServices::current()->setRole(role);
    if (m_started) return;
    m_started = true;
    tsrxSysRegistry();
    // The host's base classes exist before any module derives from them.
    TsRxService::desc();
    TsApHostDialogParams::desc();
    tsHostRegisterCommands();
    tsedBindViewVariables();
    TsHostApplicationServices::current()->ensureCurrentProfile();
    // Said once: without a store nothing the user sets is kept.
    TsString problem = tsRegStoreProblem();
    if (!problem.isEmpty()) tsutPrintf(u"\n%s Settings are not kept in this session.", problem);
    // The machine's identity is in the machine-wide settings from the first start on.
    else tsPalEnsureMachineIdentity();
}

void TsHostShell::shutdown() {
    if (TsEditor* ed = tsedEditor()) ed->fireBeginQuit();
    tsDocManagerPtr()->closeAll();
    tsrxDynamicLinker()->unloadAllModules();
}

int TsHostShell::runLine(const TsString& line) {
    TsString text = line.trimmed();
    if (text.isEmpty()) return TsRt::None;
    if (text.startsWith(u"(") && text.endsWith(u")")) {
        TsString name = text.mid(1, text.length() - 2).trimmed();
        if (!tsedEditor()->runLisp(name)) {
            tsutPrintf(u"\n; error: no function definition: %s", name.toUpper());
            return TsRt::Error;
        }
        return TsRt::Normal;
    }
    return tsedRunCommand(text);
}

void TsHostShell::commandFailed(const TsString& why) {
    m_failed = true;
    m_failure = why;
}

void TsHostShell::runCommandLoop() {
    TsEdInput& input = TsEdInput::instance();
    while (!m_quit) {
        // Between command lines the host is idle: what waits for that (events, polling) runs now.
        tsedRunIdle();
        std::optional<TsString> line = input.next(u"\nCommand: ");
        if (!line) break;
        const long at = m_scriptLine ? *m_scriptLine : 0;
        m_failed = false;
        runLine(*line);
        if (m_failed && TsHostApplicationServices::current()->isScriptActive()) {
            tsutPrintf(u"\n; the script stops at line %d (%s): %s", static_cast<int>(at), line->trimmed(), m_failure);
            m_exitCode = 2;
            break;
        }
    }
    // At QUIT and at the end of input the jobs still running are seen to their end.
    tsedWaitWhileIdleWork();
    tsutPrint(u"\n");
}

void tsHostCommandFailed(const TsString& why) { tsHostShell().commandFailed(why); }

namespace {

void usage() {
    std::fprintf(stderr, "usage: tessaro [--script FILE] [--answers FILE] [DRAWING]\n");
}

// Lines of a file, read as the command loop asks for them; a script delivers an idle message before
// each of its lines, so that jobs are served while it runs.
std::function<bool(TsString&)> lineSource(std::shared_ptr<std::istream> in, bool idleBeforeEachLine = false) {
    return [in, idleBeforeEachLine](TsString& out) {
        if (idleBeforeEachLine) tsedDeliverIdleMessage();
        std::string line;
        if (!std::getline(*in, line)) return false;
        // Bytes that are not UTF-8 (a Latin-1 file name) are kept, to name their file again.
        out = tsPalPathFromNative(line);
        return true;
    };
}

}  // namespace

int tsHostMain(int argc, char** argv, TsHostRole role) {
    std::string scriptPath, answersPath, drawingPath;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if ((a == "--script" || a == "--answers") && i + 1 < argc) {
            (a == "--script" ? scriptPath : answersPath) = argv[++i];
        } else if (a == "-h" || a == "--help") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] != '-' && drawingPath.empty()) {
            drawingPath = a;
        } else {
            usage();
            return 2;
        }
    }
    TsHostShell& shell = tsHostShell();
    shell.startup(role);
    TsEdInput& input = TsEdInput::instance();
    if (!scriptPath.empty()) {
        auto file = std::make_shared<std::ifstream>(scriptPath);
        if (!*file) {
            std::fprintf(stderr, "tessaro: cannot read script %s\n", scriptPath.c_str());
            return 2;
        }
        auto counter = std::make_shared<long>(0);
        shell.setScriptLineCounter(counter);
        input.setLineSource([source = lineSource(file, true), counter](TsString& out) {
            if (!source(out)) return false;
            ++*counter;
            return true;
        });
        TsHostApplicationServices::current()->setScriptActive(true);
    } else {
        input.setLineSource(tsedFdLineSource(tsedStdinReader()));
        input.setPartialLineDropper([] { tsedStdinReader().dropPartialLine(); });
    }
    // Dialogs take their answers from the answers file, or from the terminal when a user sits at it.
    if (!answersPath.empty()) {
        auto file = std::make_shared<std::ifstream>(answersPath);
        if (!*file) {
            std::fprintf(stderr, "tessaro: cannot read answers %s\n", answersPath.c_str());
            return 2;
        }
        TsHostTaskDialogs::instance().setAnswerSource(lineSource(file));
    } else if (isatty(STDIN_FILENO)) {
        TsHostTaskDialogs::instance().setAnswerSource(tsedFdLineSource(tsedStdinReader()));
    }

    if (!tsrxLoadModule(u"TsBlock.cmx", false)) tsutPrint(u"\nTsBlock.cmx could not be loaded.");
    if (drawingPath.empty()) {
        tsDocManagerPtr()->newDocument();
    } else {
        Tsro::ErrorStatus es = Tsro::eOk;
        if (!tsDocManagerPtr()->openDocument(tsPalPathFromNative(drawingPath), &es)) {
            // A job must not run on some other drawing than the one it names.
            const TsString& why = tsDocManagerPtr()->lastOpenMessage();
            std::fprintf(stderr, "tessaro: cannot open %s: %s%s%s%s\n", drawingPath.c_str(),
                         TsApInput::statusText(es).toUtf8().c_str(), why.isEmpty() ? "" : " (", why.toUtf8().c_str(),
                         why.isEmpty() ? "" : ")");
            shell.shutdown();
            return 2;
        }
    }
    shell.runCommandLoop();
    shell.shutdown();
    return shell.exitCode();
}
