#pragma once
// The module's service object, through which other modules reach it ("TsroBlockDialogs_CMX").

#include "host/rx/service.h"
#include "tsblock/module/constants.h"

class IBlockThumbnailCreationTask;

class BlockCMXService
    : public TsRxServiceBase<BlockCMXService, TsBlockCmx::getTsBlockCmxServiceName, TsBlockCmx::getTsBlockCmxModuleName> {
public:
    // The runtime class made at initialisation; looked up by name while the pointer is null.
    TsRxClass* isA() const override;

    // Reached by name through the dynamic linker in the module that offers the service; false when
    // it has no such function.
    virtual bool createBlockThumbnail(IBlockThumbnailCreationTask* task);
    virtual bool abortBlockThumbnailCreation(IBlockThumbnailCreationTask* task);
};

// The module-wide service object.
BlockCMXService& blockCMXServiceObject();

// The runtime class "BlockCMXService" of this module, null while it is not registered.
TsRxClass*& blockCMXServiceClass();
// True once the class exists and the service object has been offered to the host.
bool& blockCMXServiceSetUp();

// A numbered string of the block resource library; empty when it cannot be loaded.
TsString loadBlockResourceString(unsigned id);
