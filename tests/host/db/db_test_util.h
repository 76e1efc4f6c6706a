#pragma once
// Helpers of the database tests: a text dump of everything a database models (to compare two
// databases), a sample drawing with every kind of entity, and the independent reader.

#include "host/db/database.h"

#include <string>
#include <vector>

// Every record, entity, dictionary entry and header value, one per line, ids written as the
// names or positions of what they name. Numbers are rounded to 9 decimals.
std::string tsTestDumpDatabase(TsDbDatabase* db, bool withHandles = false);

// A drawing with nested blocks, attribute definitions (plain, constant, preset), references
// with attributes, layers (frozen, off, locked), a linetype, and every kind of entity the
// database has, in model space and in blocks.
void tsTestBuildSampleDrawing(TsDbDatabase* db);

// Runs a Python program with ezdxf; returns its exit code and its output.
struct TsTestPythonResult {
    int exitCode = -1;
    std::string output;
};
TsTestPythonResult tsTestRunPython(const std::string& program, const std::vector<std::string>& args = {});
// Whether the independent DXF library is installed.
bool tsTestHaveEzdxf();
