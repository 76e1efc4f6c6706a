#pragma once
// Input of the host's own drawing commands: points, numbers, keywords and objects typed on the
// command line. Each returns TsRt::Normal with the value, TsRt::None for an empty answer where
// one is allowed, TsRt::Cancel when the input was cancelled or ran out, TsRt::Error otherwise.

#include "host/db/database.h"

class TsDbEntity;

namespace TsApInput {

// "x,y" or "x,y,z"; "@dx,dy[,dz]" is relative to the base point when one is given.
bool parsePoint(const TsString& text, TsGePoint3d& point, const TsGePoint3d* base = nullptr);
// A point typed in the working drawing's current UCS, in world coordinates (the base too is a
// world point).
bool parseWorldPoint(const TsString& text, TsGePoint3d& point, const TsGePoint3d* base = nullptr);
// Asks for a point typed in the current UCS; the point is in world coordinates.
int getPoint(const TsString& prompt, TsGePoint3d& point, const TsGePoint3d* base = nullptr, bool allowNone = false);
// A number; an empty answer gives TsRt::None and leaves the value.
int getReal(const TsString& prompt, double& value, bool allowNone = true);
int getInteger(const TsString& prompt, int& value, bool allowNone = true);
// A text (blanks allowed when spaces is true).
int getText(const TsString& prompt, TsString& text, bool spaces = false);
// One of the keywords (matched ignoring case; an answer may be any start of a keyword that
// is at least as long as its capitals, as "LA" for "LAyer"); the keyword is returned as given.
int getKeyword(const TsString& prompt, const std::vector<TsString>& keywords, TsString& keyword, bool allowNone = true);
// A yes/no question; the default answers an empty line.
int getYesNo(const TsString& prompt, bool defaultAnswer, bool& answer);

// Objects of the current space: answers "L" (the last entity), "ALL", or handles (hexadecimal,
// "#" in front allowed), until an empty answer. Erased objects are not taken.
int selectObjects(const TsString& prompt, TsDbObjectIdArray& ids);

// The space new entities go to: paper space when TILEMODE is 0 and CVPORT is 1.
TsDbObjectId currentSpace(TsDbDatabase* db);
// Appends an entity to the current space of the working drawing, closing it unless asked not
// to; on failure the entity is deleted, the reason printed and the id null.
TsDbObjectId appendToCurrentSpace(TsDbEntity* entity, bool close = true);
// A message for a failed database or file operation.
TsString statusText(Tsro::ErrorStatus es);

}  // namespace TsApInput
