// The host command SETTING: reads, writes, deletes and lists values of the settings store below the
// current profile's key, so that scripts can set up and check what the module keeps there.

#include "host/base/resultcodes.h"
#include "host/ed/hostcommands.h"
#include "host/ed/input.h"
#include "host/ed/print.h"
#include "host/pal/registry.h"
#include "host/rx/appservices.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// "<name> = <value>" for a string or a number, "<name> (type N)" for anything else.
TsString describeValue(TsHKey key, const TsString& name) {
    // Asks for the size with a null buffer first, then reads into a buffer of that size. An empty
    // answer means that one of the two reads failed; the text is otherwise never empty, since a
    // nameless value is shown as "(default)". The Get branch relies on this to tell a value that
    // is not set.
    unsigned type = 0, bytes = 0;
    if (tsRegGetValue(key, name, 0, &type, nullptr, &bytes) != TsReg::Success) return TsString();
    std::string data(bytes, '\0');
    if (tsRegGetValue(key, name, 0, &type, data.data(), &bytes) != TsReg::Success) return TsString();
    TsString shown = name.isEmpty() ? TsString(u"(default)") : name;
    if (type == TsReg::TypeString) {
        // The byte count includes the terminating zero when one was stored: "ab" written by
        // tsRegWriteString takes 6 bytes, so 3 units, and is cut to 2 at the first zero. Data
        // without a zero is shown whole, and an odd last byte is dropped.
        std::u16string text(bytes / 2, u'\0');
        if (!text.empty()) std::memcpy(text.data(), data.data(), text.size() * 2);
        if (size_t nul = text.find(u'\0'); nul != std::u16string::npos) text.resize(nul);
        return shown + u" = " + TsString(text);
    }
    // A number of any other size than 4 bytes falls through to the "(type 4)" form.
    if (type == TsReg::TypeDword && bytes == 4) {
        std::uint32_t v = 0;
        std::memcpy(&v, data.data(), 4);
        return shown + TsString::format(u" = %u", v);
    }
    return shown + TsString::format(u" (type %u)", type);
}

// Calls f with the name of each value of the key, in the store's order.
template <class F>
void forEachValueName(TsHKey key, F f) {
    // The first code that is neither success nor a too small buffer ends the walk, so NoMoreItems
    // and a real failure look the same to the caller.
    for (unsigned index = 0;; ++index) {
        std::vector<char16_t> name(256);
        unsigned length = static_cast<unsigned>(name.size());
        long rc = tsRegEnumValue(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        while (rc == TsReg::MoreData && name.size() < 65536) {
            name.resize(name.size() * 4);
            // The call uses length for both input and output, so it must be set to the new size
            // before each retry. The buffer grows 256, 1024, 4096, 16384, 65536 units.
            length = static_cast<unsigned>(name.size());
            rc = tsRegEnumValue(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        }
        if (rc != TsReg::Success) return;
        f(TsString(name.data(), length));
    }
}

// The name as the store keeps it (names are found ignoring case).
TsString storedName(TsHKey key, const TsString& name) {
    // Without a match the name comes back as typed, and the read that follows then reports it as
    // not set.
    TsString stored = name;
    forEachValueName(key, [&](const TsString& n) {
        if (n.equalsNoCase(name)) stored = n;
    });
    return stored;
}

}  // namespace

TS_HOST_COMMAND(SETTING) {
    TsString option, keyPath, name, value;
    if (tsedGetString(0, u"\nEnter an option [Get/Set/Delete/List]: ", option) != TsRt::Normal) return;
    const TsString o = option.toUpper();
    // Only the first letter decides, in either case: "g", "Get" and "GXY" all read a value. An
    // empty answer becomes '?', which the check below refuses.
    const char16_t which = o.isEmpty() ? u'?' : o[0];
    if (which != u'G' && which != u'S' && which != u'D' && which != u'L') {
        tsutPrintf(u"\nUnknown option \"%s\".", option);
        tsHostCommandFailed(TsString::format(u"unknown option \"%s\"", option));
        return;
    }
    if (tsedGetString(1, u"\nKey below the current profile: ", keyPath) != TsRt::Normal) return;
    // List needs no value name and only Set needs a value, so a script must supply just the
    // answers its option asks for.
    if (which != u'L' && tsedGetString(1, u"\nValue name: ", name) != TsRt::Normal) return;
    if (which == u'S' && tsedGetString(1, u"\nValue: ", value) != TsRt::Normal) return;

    TsHostApplicationServices* services = TsHostApplicationServices::current();
    TsString profile;
    if (!services->currentProfile(profile) || profile.isEmpty()) {
        // A store that cannot be used has no profile either: the cause is what the user needs.
        TsString problem = tsRegStoreProblem();
        if (problem.isEmpty()) tsutPrint(u"\nThere is no current profile.");
        else tsutPrintf(u"\n%s", problem);
        return;
    }
    TsString path = services->userProductRegistryKey() + u"\\Profiles\\" + profile;
    // A blank key path addresses the profile's own key. Appending the separator regardless would
    // leave an empty component, which the store answers with BadPathName.
    if (!keyPath.trimmed().isEmpty()) path += u"\\" + keyPath.trimmed();

    // Set comes before the open because tsRegWriteString creates a missing key, while the other
    // options need an existing one. The value is stored as a string, so 42 is kept as text, not as
    // a number.
    if (which == u'S') {
        long rc = tsRegWriteString(TS_HKEY_CURRENT_USER, path, name, value);
        if (rc != TsReg::Success) {
            tsutPrintf(u"\nThe setting could not be written (%d).", static_cast<int>(rc));
            tsHostCommandFailed(TsString::format(u"the setting could not be written (%d)", static_cast<int>(rc)));
        }
        return;
    }
    TsHKey key = nullptr;
    const unsigned access = which == u'D' ? TsReg::Write : TsReg::Read;
    long rc = tsRegOpenKeyEx(TS_HKEY_CURRENT_USER, path, 0, access, &key);
    if (rc != TsReg::Success) {
        tsutPrintf(u"\nNo such key (%d).", static_cast<int>(rc));
        // A missing key fails the command only for Delete; Get and List just print the message.
        if (which == u'D') tsHostCommandFailed(TsString::format(u"no such key (%d)", static_cast<int>(rc)));
        return;
    }
    if (which == u'L') {
        forEachValueName(key, [&](const TsString& n) { tsutPrintf(u"\n%s", describeValue(key, n)); });
    } else if (which == u'D') {
        rc = tsRegDeleteValue(key, name);
        if (rc != TsReg::Success) {
            tsutPrintf(u"\n%s is not set (%d).", name, static_cast<int>(rc));
            tsHostCommandFailed(TsString::format(u"%s is not set (%d)", name, static_cast<int>(rc)));
        }
    } else {
        // The lookup ignores case, so the stored name is fetched first to print the value under
        // its own spelling.
        TsString shown = describeValue(key, storedName(key, name));
        if (shown.isEmpty()) tsutPrintf(u"\n%s is not set.", name);
        else tsutPrintf(u"\n%s", shown);
    }
    tsRegCloseKey(key);
}
