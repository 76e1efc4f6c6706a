#pragma once
// Block files for the content tests: drawings with named blocks written to a folder of the test
// process, with their file times set explicitly.

#include "host/db/objectid.h"

#include <cstdint>
#include <string>
#include <vector>

class TsDbDatabase;

inline constexpr std::int64_t kTestSecond = 1'000'000'000;
inline constexpr std::int64_t kTestT0 = 1'700'000'000 * kTestSecond;

// A drawing whose block table has the named blocks (one line each) and one reference of the first.
void tsTestAddBlocks(TsDbDatabase* db, const std::vector<std::string>& blocks);
// Writes such a drawing under the path and gives the file the time.
TsString tsTestWriteBlockFile(const std::string& path, const std::vector<std::string>& blocks,
                              std::int64_t time = kTestT0);
// The block names of a list of ids.
std::vector<std::string> tsTestBlockNames(const std::vector<TsDbObjectId>& ids);
