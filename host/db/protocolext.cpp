/*
 * Keeps one map from a pair of class and protocol to an extension object. Adding, removing and
 * querying each make sure first that the host's own extensions are in, so a caller's registration
 * replaces a host one and not the other way round.
 */
#include "host/db/protocolext.h"

#include "host/db/annotative.h"
#include "host/db/blockrep.h"
#include "host/db/objectcontext.h"

#include <map>
#include <utility>

namespace {

using Key = std::pair<const TsRxClass*, const TsRxClass*>;  // class, protocol

std::map<Key, TsRxObject*>& registry() {
    static auto* extensions = new std::map<Key, TsRxObject*>();
    return *extensions;
}

// The host's own extensions, registered once before the first change or query, so that a
// removal a caller makes stays removed.
void ensureHostExtensions() {
    static bool done = false;
    if (done) return;
    // Set before the calls below, since tsdbRegisterObjectContextExtensions calls tsdbAddX, which
    // comes back here; set after them, the calls would recurse without end.
    done = true;
    tsdbRegisterAnnotativeExtensions();
    tsdbRegisterBlockRepresentationExtension();
    tsdbRegisterObjectContextExtensions();
}

}  // namespace

TsRxObject* tsdbAddX(TsRxClass* cls, TsRxClass* protocol, TsRxObject* extension) {
    ensureHostExtensions();
    if (!cls || !protocol || !extension) return nullptr;
    // A first registration creates the slot as null, and that null is then the answer.
    TsRxObject*& slot = registry()[{cls, protocol}];
    TsRxObject* previous = slot;
    slot = extension;
    return previous;
}

TsRxObject* tsdbDelX(TsRxClass* cls, TsRxClass* protocol) {
    ensureHostExtensions();
    auto it = registry().find({cls, protocol});
    if (it == registry().end()) return nullptr;
    TsRxObject* ext = it->second;
    registry().erase(it);
    return ext;
}

TsRxObject* tsdbQueryX(const TsRxClass* cls, const TsRxClass* protocol) {
    ensureHostExtensions();
    for (const TsRxClass* c = cls; c && protocol; c = c->myParent()) {
        auto it = registry().find({c, protocol});
        if (it != registry().end()) return it->second;
    }
    return nullptr;
}
