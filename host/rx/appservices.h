#pragma once
// Host application services: the host's numbered functions, its feature switches and its role.

#include "host/base/tsstring.h"

#include <cstdint>

namespace TsHostFunction {
constexpr int FeatureSwitch = 109;  // bool (*)(const TsHostFeatureRecord*)
}

struct TsHostFeatureRecord {
    std::uint64_t key;
};
using TsHostFeatureSwitchFn = bool (*)(const TsHostFeatureRecord*);

// Feature keys the host knows.
namespace TsHostFeature {
// XPLODE and XP are offered as the LISP functions "c:xplode" and "c:xp" instead of commands.
// Environment setting TESSARO_FEATURE_XPLODE_AS_LISP=1 turns it on at start.
constexpr std::uint64_t XplodeAsLispFunction = 0x5453'4650'584C'0001ULL;
}  // namespace TsHostFeature

enum class TsHostRole { Shell, Console };

// The profile a fresh settings store starts with.
inline constexpr const char16_t* kTsHostDefaultProfile = u"Default";

class TsHostApplicationServices {
public:
    static TsHostApplicationServices* current();
    // The host function with that number, null when the host has none.
    void* hostFunction(int number) const;

    TsHostRole role() const { return m_role; }
    void setRole(TsHostRole role) { m_role = role; }
    // False in the console copy and while the host runs without a user interface.
    bool hasUserInterface() const { return m_role == TsHostRole::Shell && m_userInterface; }
    void setUserInterface(bool on) { m_userInterface = on; }
    // True while a script file is being run.
    bool isScriptActive() const { return m_scriptActive; }
    void setScriptActive(bool on) { m_scriptActive = on; }

    // The product's registry keys, below the current user's root and below the machine's.
    TsString userProductRegistryKey() const;
    TsString machineProductRegistryKey() const;
    // The current profile: the default value of "<user product key>\Profiles"; false when none is set.
    bool currentProfile(TsString& name) const;
    // Sets the current profile and creates its key.
    bool setCurrentProfile(const TsString& name);
    // The current profile's key below the current user's root ("<user product key>\Profiles\<name>");
    // false when no profile is set.
    bool currentProfileKey(TsString& key) const;
    // At start: a store without a current profile gets the default profile.
    void ensureCurrentProfile();
    // The folder the host keeps synced blocks in by default: "<home>/Documents/Tessaro/Blocks";
    // false when the user's home is unknown.
    bool defaultBlockSyncFolder(TsString& folder) const;

    // The host's root folder, where its per-user data lives: $TESSARO_HOME (default
    // ~/.config/tessaro), the settings store's folder. 0 on success, else the status of the failure.
    int getRootFolder(TsString& folder) const;
    // Seam: a status other than 0 makes every root folder query fail with it.
    void setRootFolderFailure(int status) { m_rootFailure = status; }

private:
    int m_rootFailure = 0;
    TsHostRole m_role = TsHostRole::Shell;
    bool m_userInterface = true;
    bool m_scriptActive = false;
};

// The application services under the name the database library gives them.
inline TsHostApplicationServices* tsdbHostApplicationServices() { return TsHostApplicationServices::current(); }

void tsHostSetFeature(std::uint64_t key, bool on);
bool tsHostFeatureEnabled(std::uint64_t key);
