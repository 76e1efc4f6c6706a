#pragma once
// The blocks palette's system variables: BLOCKNAVIGATE and BLOCKSYNCFOLDER are vetted before the
// host takes a new value, BLOCKSRECENTFOLDER follows BLOCKSYNCFOLDER, BLOCKSYNCFOLDER shows the
// host's default folder while it is empty, and BLOCKMRULIST cuts the stored recent list.

#include "host/rx/sysvar.h"

class TsRxVariableBlockNavigateReactor : public TsRxVariableReactor {
public:
    void changing(const TsRxVariable* variable, TsRxVariableChangingEventArgs& args) override;
};

class TsRxVariableBlockMrulistReactor : public TsRxVariableReactor {
public:
    void changed(const TsRxVariable* variable, const TsVarValue& newValue) override;
};

// Supplies the default sync folder while enabled.
class TsRxVariableBlockSyncFolderOverrule : public TsRxVariableOverrule {
public:
    explicit TsRxVariableBlockSyncFolderOverrule(const TsString& name) : m_name(name) {}
    bool getValue(const TsRxVariable* variable, TsVarValue& out) override;
    const TsString& name() const { return m_name; }

private:
    TsString m_name;
};

class TsRxVariableBlockSyncFolderReactor : public TsRxVariableReactor {
public:
    TsRxVariableBlockSyncFolderReactor();
    void changing(const TsRxVariable* variable, TsRxVariableChangingEventArgs& args) override;
    void changed(const TsRxVariable* variable, const TsVarValue& newValue) override;
    TsRxVariableBlockSyncFolderOverrule& overrule() { return m_overrule; }

private:
    TsRxVariableBlockSyncFolderOverrule m_overrule;
    TsRxVariable* m_linked;  // BLOCKSRECENTFOLDER; null when the host has none
};

void createBlockSysvarHooks();
// Once until the unload; false without the host's variables dictionary.
bool registerBlockSysvarHooks();
// The unload's part: the reactors leave their variables and the overrule is unregistered; the
// objects stay until the process ends.
void removeBlockSysvarHooks();
bool blockSysvarHooksRegistered();
// BLOCKSYNCFOLDER takes BLOCKSRECENTFOLDER's value when they differ (letter case aside).
void syncBlockSyncFolderFromRecentFolder();
