/*
 * Ties the palette to the host's system variables with reactors, which vet or follow a new value,
 * and an overrule, which answers reads of the sync folder. A changing() call may veto or rewrite
 * the proposed value; a changed() call carries the accepted one on to the linked variable and the
 * overrule's switch, or refreshes the stored recent list and the block data cache's capacity. The
 * objects live in file-level pointers, and gRegistered tells whether they were handed to the host.
 * Registering builds fresh objects and attaches them; removing detaches them without deleting
 * them.
 */
#include "tsblock/module/sysvar_hooks.h"

#include "host/db/database.h"
#include "host/pal/fs.h"
#include "tsblock/content/block_data_cache.h"
#include "tsblock/content/content_utils.h"
#include "tsblock/module/block_service.h"
#include "tsblock/module/change_notifier.h"
#include "tsblock/module/constants.h"
#include "tsblock/recent/recent_block_list.h"
#include "tsblock/recent/recent_registry_store.h"

#include <memory>

using namespace TsBlockConstants;

namespace {

std::unique_ptr<TsRxVariableBlockNavigateReactor> gNavigate;
std::unique_ptr<TsRxVariableBlockMrulistReactor> gMrulist;
std::unique_ptr<TsRxVariableBlockSyncFolderReactor> gSyncFolder;
bool gRegistered = false;

// White space, then double quotes, trimmed at both ends.
TsString unquoted(const TsString& text) {
    // Outer white space goes first, then the quotes, so blanks inside the quotes stay. A text made
    // of quotes alone comes out empty, because the two ends meet and never cross.
    TsString t = text.trimmed();
    size_t from = 0, to = t.length();
    while (from < to && t[from] == u'"') ++from;
    while (to > from && t[to - 1] == u'"') --to;
    return t.mid(from, to - from);
}

bool isEmptyOrDot(const TsString& text) { return text.isEmpty() || text == u"."; }

}  // namespace

void TsRxVariableBlockNavigateReactor::changing(const TsRxVariable*, TsRxVariableChangingEventArgs& args) {
    const TsString value = unquoted(args.proposedValue().text);
    // A dot or an existing folder passes at once. Other text, the empty one included, must first
    // be found as a file and then pass one of the four drawing type checks, so a missing file gets
    // the first message whatever its type.
    bool accepted = value == u"." || (!value.isEmpty() && tsPalIsFolder(value));
    if (!accepted) {
        TsString found;
        if (!TsContentUtils::FindFile(value.c_str(), found)) {
            args.veto(loadBlockResourceString(30122));
            return;
        }
        if (!TsContentUtils::isDwg(value) && !TsContentUtils::isDws(value) && !TsContentUtils::isDwt(value) &&
            !TsContentUtils::isDxf(value)) {
            args.veto(loadBlockResourceString(1585));
            return;
        }
    }
    // The value put forward is the typed text without its quotes, not the path that FindFile
    // returned in found.
    args.setProposedValue(TsVarValue::ofString(value));
}

void TsRxVariableBlockMrulistReactor::changed(const TsRxVariable*, const TsVarValue& newValue) {
    TsContentRecentBlocks list, kept;
    TsContentRecentBlockList(tsdbWorkingDatabase()).readRecentBlockList(list);
    for (const TsContentRecentBlock& item : list)
        if (!item.filePath().isEmpty()) kept.push_back(item);
    saveRecentBlockListToRegistry(kept);
    getNotifierDirtyFlag(1) = true;
    // The integer is narrowed to 16 bits, and a value of another type counts as 50. The cache gets
    // 50 more than that: 20 gives a capacity of 70, a non-integer gives 100.
    const int length = newValue.isInteger() ? static_cast<short>(newValue.integer) : 50;
    tsBlockDataCacheInstance().setCapacity(length + 50);
}

bool TsRxVariableBlockSyncFolderOverrule::getValue(const TsRxVariable*, TsVarValue& out) {
    out = TsVarValue::ofString(TsContentUtils::getBlockSyncFolderDefault());
    return true;
}

TsRxVariableBlockSyncFolderReactor::TsRxVariableBlockSyncFolderReactor() : m_overrule(kVarBlockSyncFolder) {
    // The linked variable is looked up once, here. An object built without the dictionary keeps
    // null, and changed() then skips the link.
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    m_linked = dict ? dict->getVariable(kVarBlocksRecentFolder) : nullptr;
}

void TsRxVariableBlockSyncFolderReactor::changing(const TsRxVariable*, TsRxVariableChangingEventArgs& args) {
    if (!args.proposedValue().isString()) return;
    TsString text = unquoted(args.proposedValue().text);
    // A dot is turned into the empty text, so both spellings reach the state in which the overrule
    // supplies the default folder.
    if (isEmptyOrDot(text)) {
        args.setProposedValue(TsVarValue::ofString(TsString()));
        return;
    }
    // Both separators go from the end; the root itself keeps its "/".
    size_t end = text.length();
    while (end > 0 && (text[end - 1] == u'\\' || text[end - 1] == u'/')) --end;
    TsString stripped = text.left(end);
    if (stripped.isEmpty() && text[0] == u'/') stripped = u"/";
    const TsString probe = stripped == u"/" ? stripped : stripped + u"/";
    if (!stripped.isEmpty() && tsPalIsFolder(probe)) {
        args.setProposedValue(TsVarValue::ofString(stripped));
        return;
    }
    args.veto(TsString::format(loadBlockResourceString(19370), text));
}

void TsRxVariableBlockSyncFolderReactor::changed(const TsRxVariable*, const TsVarValue& newValue) {
    if (m_linked) m_linked->setValue(newValue, nullptr, true);
    m_overrule.setIsEnabled(newValue.isString() && isEmptyOrDot(newValue.text));
}

void createBlockSysvarHooks() {
    // Replaces all three objects and so destroys earlier ones; it must not run while the host's
    // variables still hold pointers to them.
    gNavigate = std::make_unique<TsRxVariableBlockNavigateReactor>();
    gMrulist = std::make_unique<TsRxVariableBlockMrulistReactor>();
    gSyncFolder = std::make_unique<TsRxVariableBlockSyncFolderReactor>();
}

bool registerBlockSysvarHooks() {
    // Without this return a second call would destroy reactors that are still attached.
    if (gRegistered) return true;
    createBlockSysvarHooks();
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    if (!dict) return false;
    if (TsRxVariable* v = dict->getVariable(kVarBlockNavigate)) v->addReactor(gNavigate.get());
    if (TsRxVariable* v = dict->getVariable(kVarBlockMruList)) v->addReactor(gMrulist.get());
    if (TsRxVariable* v = dict->getVariable(kVarBlockSyncFolder)) {
        v->addReactor(gSyncFolder.get());
        const TsVarValue current = v->storedValue();
        // No change event has come yet, so the overrule's first state is taken from the value the
        // variable already holds.
        gSyncFolder->overrule().setIsEnabled(current.isString() && current.text.isEmpty());
        tsrxRegisterVariableOverrule(kVarBlockSyncFolder, &gSyncFolder->overrule());
    }
    gRegistered = true;
    return true;
}

void removeBlockSysvarHooks() {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    if (!gRegistered || !dict) return;
    if (TsRxVariable* v = dict->getVariable(kVarBlockNavigate)) v->removeReactor(gNavigate.get());
    if (TsRxVariable* v = dict->getVariable(kVarBlockMruList)) v->removeReactor(gMrulist.get());
    if (TsRxVariable* v = dict->getVariable(kVarBlockSyncFolder)) {
        v->removeReactor(gSyncFolder.get());
        tsrxUnregisterVariableOverrule(gSyncFolder->overrule().name(), &gSyncFolder->overrule());
    }
    gRegistered = false;
}

bool blockSysvarHooksRegistered() { return gRegistered; }

void syncBlockSyncFolderFromRecentFolder() {
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    if (!dict) return;
    TsRxVariable* sync = dict->getVariable(kVarBlockSyncFolder);
    TsRxVariable* recent = dict->getVariable(kVarBlocksRecentFolder);
    if (!sync || !recent) return;
    TsVarValue recentValue, syncValue;
    if (recent->getValue(recentValue) != Tsro::eOk || sync->getValue(syncValue) != Tsro::eOk) return;
    if (!recentValue.isString() || !syncValue.isString()) return;
    // Texts that differ only in letter case count as equal, and nothing is written.
    if (recentValue.text.compareNoCase(syncValue.text) != 0) sync->setValue(recentValue);
}
