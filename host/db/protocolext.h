#pragma once
// Protocol extensions: objects that add a set of operations to a runtime class and to every
// class derived from it. A query walks from the class to its parents and answers with the first
// extension of that protocol it meets. The host registers its own extensions on first use; a
// test may remove one to stand for a host without it. The registry does not own the extensions.

#include "host/rx/object.h"

// Registers an extension of a protocol (the extension's own class, or a parent of it) for a
// class, replacing any earlier one; returns the one it replaced, or null.
TsRxObject* tsdbAddX(TsRxClass* cls, TsRxClass* protocol, TsRxObject* extension);
// Removes the extension of a protocol registered for exactly that class; returns it, or null.
TsRxObject* tsdbDelX(TsRxClass* cls, TsRxClass* protocol);
// The extension of a protocol for a class or its nearest parent that has one; null when none.
TsRxObject* tsdbQueryX(const TsRxClass* cls, const TsRxClass* protocol);
// The same for the class of an object.
inline TsRxObject* tsdbQueryX(const TsRxObject* obj, const TsRxClass* protocol) {
    return obj ? tsdbQueryX(obj->isA(), protocol) : nullptr;
}
