#include "tsblock/module/commands.h"

#include "host/rx/command.h"
#include "tsblock/insert/block_command.h"
#include "tsblock/insert/cmdline_insert.h"
#include "tsblock/insert/resetblock.h"
#include "tsblock/insert/wblock_command.h"
#include "tsblock/insert/xplode.h"
#include "tsblock/jobs/extraction_commands.h"
#include "tsblock/jobs/metadata_work_item.h"
#include "tsblock/metadata/library_extraction.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/entry.h"
#include "tsblock/suggest/replace_test.h"

#include <optional>

namespace {

// Where a command's local name comes from.
enum class LocalNameSource {
    GlobalName,        // the global name itself
    BlockResHandle,    // a string of "TsBlockres.dll" through the module's handle; none: not registered
    BlockResString,    // loadBlockResourceString; registered even when empty
    XplodeBuffer,      // a string of "tsxploderes.dll" read into a 256-unit buffer
};

// Help registered right after the command.
enum class HelpKind {
    None,
    LocalNameEmptyFile,  // name and topic the local name, help file ""
    LocalNameNoFile,     // name and topic the local name, no help file
    Fixed,               // the row's help name and topic, no help file
};

struct CommandRow {
    TsBlockCommandPhase phase;
    const char16_t* globalName;
    LocalNameSource source;
    unsigned stringId;
    int flags;
    TsRxFunctionPtr handler;
    HelpKind help = HelpKind::None;
    const char16_t* helpName = nullptr;
    const char16_t* helpTopic = nullptr;
};

const CommandRow kCommands[] = {
    {TsBlockCommandPhase::Entry, u"-INSERTCONTENT", LocalNameSource::BlockResString, 32780, 0x400002,
     &insertContentCommand},
    {TsBlockCommandPhase::Entry, u"-INSERTDRAWINGASBLOCK", LocalNameSource::BlockResString, 7358, 0xC00002,
     &insertDrawingAsBlockCommand},
    {TsBlockCommandPhase::Register, u"RESETBLOCK", LocalNameSource::BlockResHandle, 120, 0x2, &resetBlockCommandHandler,
     HelpKind::LocalNameEmptyFile},
    {TsBlockCommandPhase::Register, u"BMAKE", LocalNameSource::BlockResHandle, 2, 0x2000002, &runBlockCommand},
    {TsBlockCommandPhase::Register, u"BMOD", LocalNameSource::BlockResHandle, 84, 0x2000002, &runBlockCommand},
    {TsBlockCommandPhase::Register, u"TsroBlockDialog", LocalNameSource::BlockResHandle, 3, 0x2000002,
     &runBlockCommand},
    {TsBlockCommandPhase::Register, u"TsroWblockDialog", LocalNameSource::BlockResHandle, 5, 0x2000002,
     &runWblockCommand},
    {TsBlockCommandPhase::Register, u"*ModelessBlockInsert", LocalNameSource::GlobalName, 0, 0xC00000,
     &modelessBlockInsertCommand},
    // The console copy's extraction commands, driven by the job engine's work items.
    {TsBlockCommandPhase::Register, u"ExtractAllBlockPreviews", LocalNameSource::GlobalName, 0, 0xC00000,
     &extractAllBlockPreviewsCommand},
    {TsBlockCommandPhase::Register, u"ExtractBlockPreview", LocalNameSource::GlobalName, 0, 0xC00000,
     &extractBlockPreviewCommand},
    {TsBlockCommandPhase::Register, u"ExtractBlockNameList", LocalNameSource::GlobalName, 0, 0xC00000,
     &extractBlockNameListCommand},
    {TsBlockCommandPhase::Register, u"ExtractFileMetaData", LocalNameSource::GlobalName, 0, 0xC00000,
     &extractFileMetaDataCommand},
    // Offered a second time; the stack refuses the duplicate and the result is not examined.
    {TsBlockCommandPhase::Register, u"-INSERTCONTENT", LocalNameSource::BlockResString, 32780, 0x400002,
     &insertContentCommand},
    {TsBlockCommandPhase::Register, u"sendworkitem", LocalNameSource::GlobalName, 0, 0x400000, &sendWorkItemCommand},
    {TsBlockCommandPhase::Register, u"BlockReplaceTest", LocalNameSource::GlobalName, 0, 0x800000,
     &blockReplaceTestCommand},
    {TsBlockCommandPhase::Register, u"CancelBlockReplaceTest", LocalNameSource::GlobalName, 0, 0x800000,
     &cancelBlockReplaceTestCommand},
    {TsBlockCommandPhase::Register, u"GetRecentWBlockListTest", LocalNameSource::GlobalName, 0, 0x800000,
     &recentWBlockListTestCommand},
    {TsBlockCommandPhase::Xplode, u"XPLODE", LocalNameSource::XplodeBuffer, 4, 0x6, &xplodeCommand,
     HelpKind::LocalNameNoFile},
    {TsBlockCommandPhase::Xplode, u"XP", LocalNameSource::XplodeBuffer, 12, 0x6, &xplodeCommand, HelpKind::Fixed,
     u"XP", u"xplode"},
};

std::optional<TsString> localNameOf(const CommandRow& row) {
    switch (row.source) {
        case LocalNameSource::GlobalName: return TsString(row.globalName);
        case LocalNameSource::BlockResString: return loadBlockResourceString(row.stringId);
        case LocalNameSource::BlockResHandle: {
            TsString text;
            if (!TsUtResource::loadString(hResDllTsBlock(), row.stringId, text)) return std::nullopt;
            return text;
        }
        case LocalNameSource::XplodeBuffer: {
            // Cleared first: a string that does not load leaves the buffer as it was.
            char16_t buffer[256] = {};
            tsLoadString(xplodeResourceHandle(), row.stringId, buffer, 256);
            // Without its string the command keeps its global name as local name.
            return TsString(buffer[0] ? buffer : row.globalName);
        }
    }
    return std::nullopt;
}

void registerHelp(const CommandRow& row, const TsString& localName) {
    switch (row.help) {
        case HelpKind::None: break;
        case HelpKind::LocalNameEmptyFile: tsedSetFunHelp(localName.c_str(), u"", localName.c_str(), 0); break;
        case HelpKind::LocalNameNoFile: tsedSetFunHelp(localName.c_str(), nullptr, localName.c_str(), 0); break;
        case HelpKind::Fixed: tsedSetFunHelp(row.helpName, nullptr, row.helpTopic, 0); break;
    }
}

}  // namespace

void registerCommandsOfPhase(TsBlockCommandPhase phase) {
    TsEdCommandStack* stack = tsedRegCmds();
    for (const CommandRow& row : kCommands) {
        if (row.phase != phase) continue;
        std::optional<TsString> localName = localNameOf(row);
        if (!localName) continue;
        stack->addCommand(kBlockCommandGroup, row.globalName, *localName, row.flags, row.handler, nullptr, -1,
                          TsRxResourceInstance::empty(), nullptr);
        registerHelp(row, *localName);
    }
}
