/*
 * Holds the name-to-folder table in one static object whose destructor deletes the recorded
 * folders, skipping a path outside the temporary root.
 */
#include "tsblock/jobs/temp_folder_registry.h"

#include "host/pal/fs.h"
#include "host/pal/temp.h"

namespace {

struct Registry {
    TsTempFolderRegistry folders;
    ~Registry() {
        for (auto& [name, path] : folders)
            if (tsPalIsInsideTempRoot(path)) tsPalRemoveAll(path);
    }
};

Registry registry;  // created empty before the first entry message

}  // namespace

TsTempFolderRegistry& tempFolderRegistry() { return registry.folders; }
