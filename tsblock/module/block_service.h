#pragma once
// The module's service object, through which other modules reach it ("TsroBlockDialogs_CMX").

#include "host/rx/service.h"
#include "tsblock/module/constants.h"

class IBlockSearchTask;
class IBlockSVGCreationTask;

class BlockCMXService
    : public TsRxServiceBase<BlockCMXService, TsBlockCmx::getTsBlockCmxServiceName, TsBlockCmx::getTsBlockCmxModuleName> {
public:
    // The runtime class made at initialisation; looked up by name while the pointer is null.
    TsRxClass* isA() const override;

    // Reached by name: each calls the module's exported function of the same name, looked up anew
    // through the host's dynamic linker under the service's name; false when it is not found.
    virtual bool searchSimilarBlockInLibrary(IBlockSearchTask* task);       // 17
    virtual bool abortSimilarBlockSearchInLibrary(IBlockSearchTask* task);  // 18
    virtual bool createBlockSVG(IBlockSVGCreationTask* task);               // 21
    virtual bool abortBlockSVGCreation(IBlockSVGCreationTask* task);        // 22
    virtual void ensureLocalServerStarted(int value);                       // 23
};

// The module-wide service object.
BlockCMXService& blockCMXServiceObject();

// The runtime class "BlockCMXService" of this module, null while it is not registered.
TsRxClass*& blockCMXServiceClass();
// True once the class exists and the service object has been offered to the host.
bool& blockCMXServiceSetUp();

// A numbered string of the block resource library; empty when it cannot be loaded.
TsString loadBlockResourceString(unsigned id);
