/*
 * Turns the system's machine id into GUID text and keeps it in the machine-wide settings.
 * tsPalEnsureMachineIdentity asks the settings first and reads the id files only when no non-empty
 * string comes back, so a stored identity outlasts a changed id file. The list of files is shared
 * by the whole process, and an empty list selects the system's own.
 */
#include "host/pal/machineid.h"

#include "host/pal/fs.h"
#include "host/pal/registry.h"

#include <cctype>

namespace {

std::vector<std::string>& idFiles() {
    static auto* files = new std::vector<std::string>();
    return *files;
}

// 32 hexadecimal digits, a line end allowed after them, as machine-id(5) writes the file.
bool guidOf(const std::string& bytes, TsString& guid) {
    std::string id = bytes;
    while (!id.empty() && (id.back() == '\n' || id.back() == '\r')) id.pop_back();
    if (id.size() != 32) return false;
    std::string text;
    for (size_t i = 0; i < id.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(id[i]);
        if (!std::isxdigit(c)) return false;
        // The index counts digits of the id, not characters of the text:
        // 0123456789abcdef0123456789abcdef becomes 01234567-89ab-cdef-0123-456789abcdef.
        if (i == 8 || i == 12 || i == 16 || i == 20) text += '-';
        text += static_cast<char>(std::tolower(c));
    }
    // An id of zeros stands for none (an image not yet given its identity).
    if (id.find_first_not_of('0') == std::string::npos) return false;
    guid = TsString(text);
    return true;
}

}  // namespace

void tsPalSetMachineIdFiles(std::vector<std::string> files) { idFiles() = std::move(files); }

TsString tsPalSystemMachineGuid() {
    std::vector<std::string> files = idFiles();
    if (files.empty()) files = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    for (const std::string& file : files) {
        std::string bytes;
        TsString guid;
        // A file that cannot be read or holds no valid id passes the search on to the next.
        if (tsPalReadFile(tsPalPathFromNative(file), bytes, 256) && guidOf(bytes, guid)) return guid;
    }
    return TsString();
}

bool tsPalEnsureMachineIdentity() {
    TsString stored;
    if (tsRegQueryString(TS_HKEY_LOCAL_MACHINE, kTsPalMachineIdentityKey, kTsPalMachineIdentityValue, stored) ==
            TsReg::Success &&
        !stored.isEmpty())
        return true;
    // An empty stored string counts as no identity and is overwritten.
    TsString guid = tsPalSystemMachineGuid();
    return !guid.isEmpty() &&
           tsRegWriteString(TS_HKEY_LOCAL_MACHINE, kTsPalMachineIdentityKey, kTsPalMachineIdentityValue, guid) ==
               TsReg::Success;
}
