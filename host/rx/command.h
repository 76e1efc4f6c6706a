#pragma once
// The command stack: commands registered by group, with global and local names. Names are
// compared ignoring case; the group registered last wins a name that two groups share.

#include "host/base/errorstatus.h"
#include "host/rx/dictionary.h"
#include "host/rx/resource.h"

#include <functional>
#include <memory>
#include <vector>

using TsRxFunctionPtr = void (*)();

// Command flags. Bits the host does not act on are kept as given.
namespace TsCmdFlags {
constexpr int Modal = 0x0;
constexpr int Transparent = 0x1;
constexpr int UsePickSet = 0x2;  // the command receives the pick-first selection
constexpr int Redraw = 0x4;      // the pick-first selection and grips stay after the command
}  // namespace TsCmdFlags

class TsEdUIContext;

class TsEdCommand {
public:
    const TsString& groupName() const { return m_group; }
    const TsString& globalName() const { return m_global; }
    const TsString& localName() const { return m_local; }
    int flags() const { return m_flags; }
    TsRxFunctionPtr function() const { return m_function; }
    int functionNumber() const { return m_fcode; }
    TsEdUIContext* uiContext() const { return m_ui; }
    const TsRxResourceInstance& resourceInstance() const { return m_resource; }

private:
    friend class TsEdCommandStack;
    TsString m_group, m_global, m_local;
    int m_flags = 0;
    TsRxFunctionPtr m_function = nullptr;
    TsEdUIContext* m_ui = nullptr;
    int m_fcode = -1;
    TsRxResourceInstance m_resource;
};

class TsEdCommandStack : public TsRxObject {
    TS_RX_DECLARE_MEMBERS(TsEdCommandStack)
public:
    TsEdCommandStack();
    ~TsEdCommandStack() override;

    // eDuplicateKey when the group already has a command of that global or local name;
    // eInvalidInput for an empty group or global name or a null function.
    Tsro::ErrorStatus addCommand(const TsString& group, const TsString& globalName, const TsString& localName,
                                 int flags, TsRxFunctionPtr function, TsEdUIContext* uiContext = nullptr,
                                 int functionNumber = -1,
                                 const TsRxResourceInstance& resources = TsRxResourceInstance::empty(),
                                 TsEdCommand** command = nullptr);
    Tsro::ErrorStatus removeCmd(const TsString& group, const TsString& globalName);
    Tsro::ErrorStatus removeGroup(const TsString& group);

    TsEdCommand* lookupGlobalCmd(const TsString& name) const;
    TsEdCommand* lookupLocalCmd(const TsString& name) const;
    // Local names first, then global names.
    TsEdCommand* lookupCmd(const TsString& name) const;
    std::vector<TsEdCommand*> commandsOfGroup(const TsString& group) const;
    std::vector<TsString> groups() const;  // top of the stack first
    size_t commandCount() const;

private:
    struct Group;
    std::vector<std::unique_ptr<Group>> m_groups;  // last added is on top
};

TsEdCommandStack* tsedRegCmds();

// Help of a command or LISP function by name.
struct TsHelpEntry {
    TsString name;
    bool hasHelpFile = false;  // a help file was given (it may be empty)
    TsString helpFile;
    TsString topic;
    int command = 0;
};
// Null help file: none. Returns 1 when stored, 0 for an empty name.
int tsedSetFunHelp(const char16_t* name, const char16_t* helpFile, const char16_t* topic, int command);
const TsHelpEntry* tsedFindFunHelp(const TsString& name);
void tsedRemoveFunHelp(const TsString& name);
