/*
 * Keeps commands in groups, stacked in the order the groups were made, and finds a command by name
 * from the top group down. addCommand files a command under its group; the lookups return pointers
 * to objects the stack owns, which end with removeCmd or removeGroup. Help entries live in a
 * separate table with no link to the stack, so a name can have help without a command, and
 * removing a command leaves its help in place.
 */
#include "host/rx/command.h"

#include <map>

// The header only declares this type, so the constructor and destructor are defaulted in this
// file, where unique_ptr can see the whole of it.
struct TsEdCommandStack::Group {
    TsString name;
    std::vector<std::unique_ptr<TsEdCommand>> commands;
};

TS_RX_DEFINE_MEMBERS(TsEdCommandStack, TsRxObject)

TsEdCommandStack::TsEdCommandStack() = default;
TsEdCommandStack::~TsEdCommandStack() = default;

TsEdCommandStack* tsedRegCmds() {
    return TsEdCommandStack::cast(tsrxSysRegistry()->at(TsRxSysNames::CommandStack));
}

// Input and duplicates are checked before the groups are touched, so a refused call leaves them as
// they were. Global names are compared with global names and local with local, within this group
// only: with LINE in group A, adding "line" to A gives eDuplicateKey, while adding it to a later
// group B succeeds and hides A's.
Tsro::ErrorStatus TsEdCommandStack::addCommand(const TsString& group, const TsString& globalName,
                                               const TsString& localName, int flags, TsRxFunctionPtr function,
                                               TsEdUIContext* uiContext, int functionNumber,
                                               const TsRxResourceInstance& resources, TsEdCommand** command) {
    if (command) *command = nullptr;
    if (group.isEmpty() || globalName.isEmpty() || !function) return Tsro::eInvalidInput;
    Group* g = nullptr;
    for (auto& existing : m_groups)
        if (existing->name.equalsNoCase(group)) g = existing.get();
    if (g) {
        for (auto& c : g->commands) {
            if (c->m_global.equalsNoCase(globalName)) return Tsro::eDuplicateKey;
            if (!localName.isEmpty() && c->m_local.equalsNoCase(localName)) return Tsro::eDuplicateKey;
        }
    } else {
        // A new group goes on top; adding to an existing group does not move it up.
        m_groups.push_back(std::make_unique<Group>());
        g = m_groups.back().get();
        g->name = group;
    }
    auto cmd = std::make_unique<TsEdCommand>();
    cmd->m_group = g->name;
    cmd->m_global = globalName;
    cmd->m_local = localName;  // may be empty: the command is then reached by its global name only
    cmd->m_flags = flags;
    cmd->m_function = function;
    cmd->m_ui = uiContext;
    cmd->m_fcode = functionNumber;
    cmd->m_resource = resources;
    if (command) *command = cmd.get();
    g->commands.push_back(std::move(cmd));
    return Tsro::eOk;
}

// The group stays even when its last command goes, and so keeps its place in the stack.
Tsro::ErrorStatus TsEdCommandStack::removeCmd(const TsString& group, const TsString& globalName) {
    for (auto& g : m_groups) {
        if (!g->name.equalsNoCase(group)) continue;
        for (auto it = g->commands.begin(); it != g->commands.end(); ++it) {
            if ((*it)->m_global.equalsNoCase(globalName)) {
                g->commands.erase(it);
                return Tsro::eOk;
            }
        }
    }
    return Tsro::eKeyNotFound;
}

Tsro::ErrorStatus TsEdCommandStack::removeGroup(const TsString& group) {
    for (auto it = m_groups.begin(); it != m_groups.end(); ++it) {
        if ((*it)->name.equalsNoCase(group)) {
            m_groups.erase(it);
            return Tsro::eOk;
        }
    }
    return Tsro::eKeyNotFound;
}

TsEdCommand* TsEdCommandStack::lookupGlobalCmd(const TsString& name) const {
    for (auto g = m_groups.rbegin(); g != m_groups.rend(); ++g)
        for (auto& c : (*g)->commands)
            if (c->m_global.equalsNoCase(name)) return c.get();
    return nullptr;
}

TsEdCommand* TsEdCommandStack::lookupLocalCmd(const TsString& name) const {
    for (auto g = m_groups.rbegin(); g != m_groups.rend(); ++g)
        for (auto& c : (*g)->commands)
            if (!c->m_local.isEmpty() && c->m_local.equalsNoCase(name)) return c.get();
    return nullptr;
}

// A local name in a lower group beats a global name in a higher one, since every group is searched
// for local names first.
TsEdCommand* TsEdCommandStack::lookupCmd(const TsString& name) const {
    if (TsEdCommand* c = lookupLocalCmd(name)) return c;
    return lookupGlobalCmd(name);
}

std::vector<TsEdCommand*> TsEdCommandStack::commandsOfGroup(const TsString& group) const {
    std::vector<TsEdCommand*> list;
    for (auto& g : m_groups)
        if (g->name.equalsNoCase(group))
            for (auto& c : g->commands) list.push_back(c.get());
    return list;
}

std::vector<TsString> TsEdCommandStack::groups() const {
    std::vector<TsString> names;
    for (auto g = m_groups.rbegin(); g != m_groups.rend(); ++g) names.push_back((*g)->name);
    return names;
}

size_t TsEdCommandStack::commandCount() const {
    size_t n = 0;
    for (auto& g : m_groups) n += g->commands.size();
    return n;
}

// ---- help ----

namespace {
// Allocated once and not deleted, so it can still be used while static objects are destroyed at
// exit.
std::map<TsString, TsHelpEntry, TsStringNoCaseLess>& helpTable() {
    static auto* t = new std::map<TsString, TsHelpEntry, TsStringNoCaseLess>();
    return *t;
}
}  // namespace

int tsedSetFunHelp(const char16_t* name, const char16_t* helpFile, const char16_t* topic, int command) {
    if (!name || !*name) return 0;
    TsHelpEntry e;
    e.name = name;
    e.hasHelpFile = helpFile != nullptr;
    e.helpFile = helpFile ? TsString(helpFile) : TsString();
    e.topic = topic ? TsString(topic) : TsString();
    e.command = command;
    helpTable()[e.name] = e;
    return 1;
}

// The pointer stays good until the name is removed; storing the name again changes the same entry
// in place.
const TsHelpEntry* tsedFindFunHelp(const TsString& name) {
    auto it = helpTable().find(name);
    return it == helpTable().end() ? nullptr : &it->second;
}

void tsedRemoveFunHelp(const TsString& name) { helpTable().erase(name); }
