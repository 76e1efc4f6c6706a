#pragma once
// Temporary folders of the module, deleted at process exit when they still exist.

#include "host/base/tsstring.h"

#include <unordered_map>

using TsTempFolderRegistry = std::unordered_map<TsString, TsString>;  // name -> folder path

TsTempFolderRegistry& tempFolderRegistry();
