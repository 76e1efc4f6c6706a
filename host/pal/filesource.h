#pragma once
// File-source information: where the file at a path is kept. A folder that a sync client keeps in
// step with an online storage is registered in the host's file-source table with its storage
// technology, subscription type and provider; every other path is "Local".

#include "host/base/tsstring.h"

struct TsPalFileSourceInfo {
    bool isFileSource = false;   // the path lies in a folder of the file-source table; false when "Local"
    TsString storageTechnology;  // "Local", or the storage of a registered folder
    TsString subscriptionType;   // "NULL" when "Local"
    TsString providerId;
    TsString relativePath;       // below the registered folder ('/' separated); the path itself when local
    bool isDirectory = false;
};

// False (info left alone) for an empty path.
bool tsPalGetFileSourceInfoFromFullPath(const TsString& path, TsPalFileSourceInfo& info);
// Enters a synced folder in the table (a folder entered again takes the new values).
void tsPalRegisterFileSource(const TsString& root, const TsString& storageTechnology,
                             const TsString& subscriptionType, const TsString& providerId);
void tsPalClearFileSources();
// The folder registered for a storage technology, subscription type and provider (each compared
// exactly; the first registered when several match); false when none is.
bool tsPalFindFileSourceRoot(const TsString& storageTechnology, const TsString& subscriptionType,
                             const TsString& providerId, TsString& root);

// A text for the file at a path that is the same wherever the file is kept in step: for a file of
// a synced folder "<storage>|<subscription>|<provider>|<path below the folder>", for a local
// file its path ('/' separated). Empty for an empty path.
TsString tsPalGetSecureTranslatedPath(const TsString& path);
