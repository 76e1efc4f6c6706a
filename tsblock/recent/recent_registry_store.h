#pragma once
// The two lists of the palette that outlive a run of the host, kept below the current profile in
// the key "BlockContent": "Recent" holds one item text per recent entry (Recent1, Recent2, ...),
// "Content" one path per local block folder (Path1, Path2, ...). A save writes the whole list
// under consecutive numbers; readers take every value of the key, whatever its name.

#include "tsblock/content/content_tree.h"
#include "tsblock/recent/recent_block.h"

#include <vector>

// "<profiles key>\<current profile>\BlockContent", created when missing; empty without a profile.
TsString buildBlockContentProfileKeyPath();

// The stored recent entries with a file path, sorted (pinned first, then the newest) and cut to
// BLOCKMRULIST entries.
void readRecentBlockListFromRegistry(std::vector<TsContentRecentBlock>& out);
// Stores the list sorted and cut to BLOCKMRULIST entries, in one batch of the store: a save that
// fails at any step leaves the earlier list whole.
void saveRecentBlockListToRegistry(const std::vector<TsContentRecentBlock>& list);
// An entry of the list has exactly the item's text.
bool isInRecentList(const std::vector<TsContentRecentBlock>& list, const TsContentRecentBlock& item);
// Adds the item to the stored list, or refreshes the time and block id of the entries of its
// block (their pinned mark stays); nothing is written when its text is stored already.
void upsertRecentItem(const TsContentRecentBlock& item);

// The stored folder paths in the registry's order.
void readBlockContentFolders(TsArray<TsString>& out);
// Stores the folder paths (empty ones left out), whole or not at all as the recent list.
void saveBlockContentFolders(const TsArray<TsString>& folders);
