/*
 * Sends each public drawing operation through a chain of overrules and, when the chain runs out,
 * to the drawable's own sub- operation. The drawable calls the first applicable overrule; an
 * overrule's base implementation finds itself in the same list and calls the one after it. No
 * position is kept between steps: each step asks the registry again for the overrules of the
 * drawable's runtime class. An overrule that doesn't call its base implementation therefore ends
 * the chain and replaces everything behind it.
 */
#include "host/gi/drawable.h"

#include <algorithm>

TS_RX_DEFINE_MEMBERS(TsGiDrawable, TsRxObject)
TS_RX_DEFINE_MEMBERS(TsGiDrawableOverrule, TsRxOverrule)

namespace {

// The drawable overrule that comes after `current` for this drawable (the first one for a null
// current); null when none is left.
TsGiDrawableOverrule* nextOverrule(const TsGiDrawable* d, const TsGiDrawableOverrule* current) {
    // With a null current the search counts as already past its mark. With applicable overrules A,
    // B, C and current A, A only sets the flag and B is returned.
    bool passed = current == nullptr;
    for (TsRxOverrule* o : TsRxOverrule::overrulesOf(d->isA())) {
        // The list can hold overrules of other kinds registered on the same classes; those are
        // passed over.
        auto* dro = dynamic_cast<TsGiDrawableOverrule*>(o);
        if (!dro) continue;
        if (!passed) {
            passed = dro == current;
            continue;
        }
        if (dro->isApplicable(d)) return dro;
    }
    return nullptr;
}

}  // namespace

std::uint32_t TsGiDrawable::setAttributes(TsGiDrawableTraits* traits) const {
    if (auto* o = nextOverrule(this, nullptr)) return o->setAttributes(this, traits);
    return subSetAttributes(traits);
}

bool TsGiDrawable::worldDraw(TsGiWorldDraw* wd) const {
    if (auto* o = nextOverrule(this, nullptr)) return o->worldDraw(this, wd);
    return subWorldDraw(wd);
}

void TsGiDrawable::viewportDraw(TsGiViewportDraw* vd) const {
    if (auto* o = nextOverrule(this, nullptr)) return o->viewportDraw(this, vd);
    subViewportDraw(vd);
}

std::uint32_t TsGiDrawable::viewportDrawLogicalFlags(TsGiViewportDraw* vd) const {
    if (auto* o = nextOverrule(this, nullptr)) return o->viewportDrawLogicalFlags(this, vd);
    return subViewportDrawLogicalFlags(vd);
}

std::uint32_t TsGiDrawable::subSetAttributes(TsGiDrawableTraits*) const { return kTsGiDrawableNone; }
// True means that nothing is left for the viewport pass.
bool TsGiDrawable::subWorldDraw(TsGiWorldDraw*) const { return true; }
void TsGiDrawable::subViewportDraw(TsGiViewportDraw*) const {}
std::uint32_t TsGiDrawable::subViewportDrawLogicalFlags(TsGiViewportDraw*) const { return 0; }

// An overrule that is no longer registered (or not applicable) hands straight to the drawable.
std::uint32_t TsGiDrawableOverrule::setAttributes(const TsGiDrawable* d, TsGiDrawableTraits* traits) {
    // Tested first because nextOverrule asks the drawable for its class.
    if (!d) return kTsGiDrawableNone;
    if (auto* o = nextOverrule(d, this)) return o->setAttributes(d, traits);
    return d->subSetAttributes(traits);
}

bool TsGiDrawableOverrule::worldDraw(const TsGiDrawable* d, TsGiWorldDraw* wd) {
    if (!d) return true;
    if (auto* o = nextOverrule(d, this)) return o->worldDraw(d, wd);
    return d->subWorldDraw(wd);
}

void TsGiDrawableOverrule::viewportDraw(const TsGiDrawable* d, TsGiViewportDraw* vd) {
    if (!d) return;
    if (auto* o = nextOverrule(d, this)) return o->viewportDraw(d, vd);
    d->subViewportDraw(vd);
}

std::uint32_t TsGiDrawableOverrule::viewportDrawLogicalFlags(const TsGiDrawable* d, TsGiViewportDraw* vd) {
    if (!d) return 0;
    if (auto* o = nextOverrule(d, this)) return o->viewportDrawLogicalFlags(d, vd);
    return d->subViewportDrawLogicalFlags(vd);
}
