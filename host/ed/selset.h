#pragma once
// Entity names and selection sets. An entity name stands for an entity of an open drawing; a
// selection set is a list of entity names kept by the host until it is freed. The pick-first set
// holds what the user selected before starting a command (the host's SELECT command makes it).
// Highlighting draws nothing on this host; it is counted.

#include "host/base/errorstatus.h"
#include "host/db/objectid.h"
#include "host/ed/resbuf.h"

class TsDbEntity;

// ---- entity names ----
// The last entity made in the working drawing (attributes and sequence ends are part of their
// reference): TsRt::Normal, or TsRt::Error when the drawing has none.
int tsdbEntLast(TsDsName& entity);
// The entity after the one named (by handle, in the layouts of the working drawing; an erased
// entity still names its place), or with null the first one: TsRt::Normal, or TsRt::Error when
// there is none or the name is no entity name of the working drawing.
int tsdbEntNext(const TsDsName* entity, TsDsName& next);
// The entity's data as groups (the caller frees them with tsutRelRb): -1 its name, 0 its type,
// 5 its handle, 67 1 in paper space, 8 its layer, 6 its linetype (not when by layer), 62 its
// colour index, 420 its true colour, 430 its colour book's "BOOK$COLOR", 370 its lineweight (each
// only when not by layer); for a block reference 66 1 when attributes follow, 2 its block, 10 its
// position, 41 to 43 its scale, 50 its rotation in degrees, 70 and 71 its column and row counts,
// 44 and 45 their spacings. Null for a name of no live entity.
TsResbuf* tsdbEntGet(const TsDsName& entity);
// The kind of an entity as drawing files name it ("LINE", "INSERT"...); empty for a kind the host
// has no name for.
TsString tsdbEntityTypeName(const TsDbEntity* entity);
// eOk; eInvalidInput for a name that is no entity name or names no entity of an open drawing.
Tsro::ErrorStatus tsdbGetObjectId(TsDbObjectId& id, const TsDsName& entity);
// eOk; eNullObjectId for a null id, eInvalidInput for an id that names nothing.
Tsro::ErrorStatus tsdbGetTsDsName(TsDsName& entity, TsDbObjectId id);

// ---- selection sets ----
// Selects entities (a leading '_' of the mode is dropped):
//   ""   ask for objects until an empty answer ("L" the last entity, "ALL", or handles);
//   ":S" one answer only;
//   "I"  the pick-first set, without asking;
//   "X"  every entity of the working drawing, without asking.
// The filter (null: none) keeps the entities whose groups match: 0 entity type (a list separated
// by commas, case ignored), 2 block name of a reference, 8 layer, 66 attributes follow, 67 paper
// space (1) or model space (0), 69 viewport id (never matched: this host has no viewports),
// combined by the operators "<AND" "AND>", "<OR" "OR>", "<XOR" "XOR>", "<NOT" "NOT>" under -4.
// TsRt::Normal with a new set of at least one entity; TsRt::Cancel when the input was
// cancelled; TsRt::Error when nothing was selected, with ERRNO 52 for an empty answer and 7 for
// an answer that found nothing (an unknown mode gives ERRNO 3).
int tsedSSGet(const TsString& mode, const TsResbuf* filter, TsDsName& selectionSet);
// The same with the modes combined after a colon (":L:$:S"): ":S" one answer, ":L" entities on
// locked layers left out, ":$" prompts[0] asked instead of "Select objects: " (prompts[1], the
// prompt for removing objects, is not asked by this host; without prompts the usual one is asked).
// Filter operators match in any case.
int tsedSSGet(const TsString& mode, const TsString* prompts, const TsResbuf* filter, TsDsName& selectionSet);
int tsedSSLength(const TsDsName& selectionSet, int& length);
// The entity at the index: TsRt::Normal, or TsRt::Error for a bad set or index.
int tsedSSName(const TsDsName& selectionSet, int index, TsDsName& entity);
// With no set: a new set holding the entity (or an empty one without an entity). With a set:
// the entity is added unless it is in it already; result is the set.
int tsedSSAdd(const TsDsName* entity, const TsDsName* selectionSet, TsDsName& result);
int tsedSSDel(const TsDsName& entity, const TsDsName& selectionSet);
int tsedSSFree(const TsDsName& selectionSet);
// The number of sets made and not freed.
int tsedSSOpenCount();

// The pick-first set, as a new set (possibly empty) the caller frees; erased entities left out.
int tsedSSGetFirst(TsDsName& picked);
// Makes the set's entities the pick-first set; null empties it.
int tsedSSSetFirst(const TsDsName* picked);

// ---- highlighting ----
// Mode 3 highlights the entity (every entity of a set given as the name), 4 takes the highlight
// away, 1 and 2 redraw or hide; a null name is the whole drawing.
int tsedRedraw(const TsDsName* name, int mode);
struct TsEdHighlightCounters {
    long highlighted = 0;
    long unhighlighted = 0;
    long redrawn = 0;
    long graphicsScreen = 0;  // tsedGraphScr calls
};
// Shows the graphics screen instead of the text window; TsRt::Normal. Counted, as this host has
// one window.
int tsedGraphScr();
TsEdHighlightCounters& tsedHighlightCounters();
