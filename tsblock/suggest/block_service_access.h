#pragma once
// Access to the module's service from the block-suggestion code, and the searches that the
// replacement test command started.

#include <memory>
#include <vector>

class BlockCMXService;
class IBlockSearchTask;

// The registered service object, or null; loads the module once when it is not registered yet.
BlockCMXService* getBlockCMXService();

std::vector<std::shared_ptr<IBlockSearchTask>>& pendingReplaceTestSearches();
