#pragma once
// Running a host command from code with its answers given: tsedCmdS takes a chain of typed
// values, the command's name first, and hands the rest to the command as the answers of its
// prompts, in order. A selection set is answered by its entities' handles (one answer each), so a
// command that selects takes exactly those objects; an empty text ends its selection.

#include "host/ed/resbuf.h"

// Value types of a command chain (restype).
namespace TsRtType {
constexpr int Real = 5001;
constexpr int Point2d = 5002;
constexpr int Short = 5003;
constexpr int Str = 5005;
constexpr int EntName = 5006;
constexpr int PickSet = 5007;
constexpr int Point3d = 5009;
constexpr int Long = 5010;
}  // namespace TsRtType

// A new buffer of a command chain.
TsResbuf* tsedNewCmdRb(int rtType);

// Runs the command the chain names. TsRt::Normal when it ran to its end, the editor's result
// otherwise; TsRt::Error for an empty chain, a chain that does not start with a text or a value
// that cannot be an answer. Answers the command did not use are dropped.
int tsedCmdS(const TsResbuf* chain);
