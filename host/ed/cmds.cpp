/*
 * Turns a chain of typed values into answer texts and runs a command with them at the front of the
 * editor's input. The whole chain is converted before the input is touched, so a value that cannot
 * be an answer leaves the queue as it was. Afterwards the input's taken count tells how many
 * answers are left over to drop.
 */
#include "host/ed/cmds.h"

#include "host/base/resultcodes.h"
#include "host/db/objectid.h"
#include "host/ed/editor.h"
#include "host/ed/input.h"
#include "host/ed/selset.h"

#include <charconv>
#include <optional>
#include <vector>

namespace {

// Uses to_chars for the shortest text that reads back as the same double, with '.' as the decimal
// sign whatever the locale. The coordinates are joined with ',', so a locale's decimal comma would
// break a point.
TsString number(double v) {
    char buffer[64];
    auto r = std::to_chars(buffer, buffer + sizeof buffer, v);
    return TsString(std::string(buffer, r.ptr));
}

TsString point(const TsGePoint3d& p, bool withZ) {
    TsString text = number(p.x) + u"," + number(p.y);
    if (withZ) text += u"," + number(p.z);
    return text;
}

std::optional<TsString> handleOf(const TsDsName& entity) {
    TsDbObjectId id;
    if (tsdbGetObjectId(id, entity) != Tsro::eOk || id.isNull()) return std::nullopt;
    return TsString(id.handle().hex());
}

// The answers of a chain's values; false when one cannot be an answer.
bool answersOf(const TsResbuf* rb, std::vector<TsString>& answers) {
    for (; rb; rb = rb->rbnext) {
        switch (rb->restype) {
            case TsRtType::Str: answers.push_back(rb->rstring); break;
            case TsRtType::Real: answers.push_back(number(rb->rreal)); break;
            case TsRtType::Short:
            case TsRtType::Long: answers.push_back(TsString::format(u"%lld", rb->rint)); break;
            case TsRtType::Point2d: answers.push_back(point(rb->rpoint, false)); break;
            case TsRtType::Point3d: answers.push_back(point(rb->rpoint, true)); break;
            case TsRtType::EntName: {
                std::optional<TsString> h = handleOf(rb->rlname);
                if (!h) return false;
                answers.push_back(*h);
                break;
            }
            case TsRtType::PickSet: {
                int length = 0;
                if (tsedSSLength(rb->rlname, length) != TsRt::Normal) return false;
                // An empty set adds no answer at all; an entity whose handle cannot be had fails
                // the whole chain.
                for (int i = 0; i < length; ++i) {
                    TsDsName entity;
                    if (tsedSSName(rb->rlname, i, entity) != TsRt::Normal) return false;
                    std::optional<TsString> h = handleOf(entity);
                    if (!h) return false;
                    answers.push_back(*h);
                }
                break;
            }
            default: return false;
        }
    }
    return true;
}

}  // namespace

TsResbuf* tsedNewCmdRb(int rtType) { return tsutNewRb(rtType); }

int tsedCmdS(const TsResbuf* chain) {
    if (!chain || chain->restype != TsRtType::Str || chain->rstring.trimmed().isEmpty()) return TsRt::Error;
    std::vector<TsString> answers;
    if (!answersOf(chain->rbnext, answers)) return TsRt::Error;
    TsEdInput& input = TsEdInput::instance();
    // The command's answers go before whatever was queued; what it leaves of them is dropped, so
    // that nothing of this call reaches a later prompt.
    const unsigned long long takenBefore = input.taken();
    input.pushFront(answers);
    int rc = tsedRunCommand(chain->rstring);
    const unsigned long long used = input.taken() - takenBefore;
    // With five answers given and three taken, two are dropped from the front. A command may also
    // read past its own answers into what was queued earlier; the comparison then gives 0 where
    // the unsigned subtraction would wrap round.
    for (unsigned long long left = used < answers.size() ? answers.size() - used : 0; left > 0; --left)
        input.dropFront();
    return rc;
}
