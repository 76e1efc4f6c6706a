#pragma once
// The machine's identity. The operating system names each installation by a machine id
// (machine-id(5): 32 hexadecimal digits in /etc/machine-id); the host keeps it in the machine-wide
// settings as the value "MachineGuid" of the key "SOFTWARE\Microsoft\Cryptography", in the form
// programs read a machine GUID in, so that every copy of the host on the machine answers the same.

#include "host/base/tsstring.h"

#include <string>
#include <vector>

// The system's machine id as a GUID text ("8-4-4-4-12" lower-case hexadecimal digits), read from the
// first of the id files that holds one; empty when none does.
TsString tsPalSystemMachineGuid();
// Stores the machine GUID in the machine-wide settings unless a value is there already (the identity
// a machine was first given stays). True when a value is there afterwards.
bool tsPalEnsureMachineIdentity();
// Seam for tests: the files the machine id is read from, in order (empty: the system's own,
// /etc/machine-id, then /var/lib/dbus/machine-id).
void tsPalSetMachineIdFiles(std::vector<std::string> files);

// Where the identity is kept.
inline constexpr const char16_t* kTsPalMachineIdentityKey = u"SOFTWARE\\Microsoft\\Cryptography";
inline constexpr const char16_t* kTsPalMachineIdentityValue = u"MachineGuid";
