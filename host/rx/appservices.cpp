/*
 * Supplies the host's services to modules: feature switches, the root folder, the product's
 * registry keys and the current profile. The switches live in one map of this process, while the
 * profile is read from the settings store at each call. The current profile's name is the default
 * value of the Profiles key, and each profile has its own key below that one.
 */
#include "host/rx/appservices.h"

#include "host/pal/env.h"
#include "host/pal/platform.h"
#include "host/pal/fs.h"
#include "host/pal/registry.h"

#include <map>

namespace {

// Built on first use, when the environment variable, if set, gives the switch its first state: "1"
// is on, any other text off. The map is never deleted, so it can still be used during process
// exit.
std::map<std::uint64_t, bool>& features() {
    static auto* f = [] {
        auto* m = new std::map<std::uint64_t, bool>();
        TsString v;
        if (tsPalGetEnv(u"TESSARO_FEATURE_XPLODE_AS_LISP", v)) (*m)[TsHostFeature::XplodeAsLispFunction] = v == u"1";
        return m;
    }();
    return *f;
}

bool featureSwitch(const TsHostFeatureRecord* record) { return record && tsHostFeatureEnabled(record->key); }

}  // namespace

TsHostApplicationServices* TsHostApplicationServices::current() {
    static auto* services = new TsHostApplicationServices();
    return services;
}

void* TsHostApplicationServices::hostFunction(int number) const {
    // The caller must cast the pointer back to featureSwitch's exact signature before calling it.
    if (number == TsHostFunction::FeatureSwitch) return reinterpret_cast<void*>(&featureSwitch);
    return nullptr;
}

int TsHostApplicationServices::getRootFolder(TsString& folder) const {
    folder.clear();
    // A recorded failure wins over the real folder, and the folder is left empty.
    if (m_rootFailure != 0) return m_rootFailure;
    folder = tsPalParentFolder(tsRegStorePath());
    return folder.isEmpty() ? 2 : 0;
}

void tsHostSetFeature(std::uint64_t key, bool on) { features()[key] = on; }

bool tsHostFeatureEnabled(std::uint64_t key) {
    auto it = features().find(key);
    // A feature nobody has set counts as off, and asking does not add it to the map.
    return it != features().end() && it->second;
}

TsString TsHostApplicationServices::userProductRegistryKey() const { return u"Software\\Tessaro\\R1.0\\Tessaro"; }
TsString TsHostApplicationServices::machineProductRegistryKey() const {
    return Morvane::Tessaro::PAL::Settings::Roots::productGlobalRootName();
}

namespace {
TsString profilesKey() { return TsHostApplicationServices::current()->userProductRegistryKey() + u"\\Profiles"; }
}  // namespace

bool TsHostApplicationServices::currentProfile(TsString& name) const {
    return tsRegQueryString(TS_HKEY_CURRENT_USER, profilesKey(), TsString(), name) == TsReg::Success;
}

bool TsHostApplicationServices::setCurrentProfile(const TsString& name) {
    if (name.isEmpty()) return false;
    TsHKey profile = nullptr;
    // The profile's key is made before the name is stored, so a failure here leaves the previous
    // profile current.
    if (tsRegCreateKeyEx(TS_HKEY_CURRENT_USER, profilesKey() + u"\\" + name, 0, TsString(), 0, TsReg::Write, nullptr,
                         &profile, nullptr) != TsReg::Success)
        return false;
    tsRegCloseKey(profile);
    return tsRegWriteString(TS_HKEY_CURRENT_USER, profilesKey(), TsString(), name) == TsReg::Success;
}

bool TsHostApplicationServices::currentProfileKey(TsString& key) const {
    TsString name;
    if (!currentProfile(name) || name.isEmpty()) return false;
    key = profilesKey() + u"\\" + name;
    return true;
}

void TsHostApplicationServices::ensureCurrentProfile() {
    TsString name;
    // Only a failed read sets the default, so a profile already chosen stays.
    if (!currentProfile(name)) setCurrentProfile(kTsHostDefaultProfile);
}

bool TsHostApplicationServices::defaultBlockSyncFolder(TsString& folder) const {
    TsString home;
    if (!tsPalGetEnv(u"HOME", home) || home.isEmpty()) return false;
    folder = home + u"/Documents/Tessaro/Blocks";
    return true;
}
