/*
 * Stores the annotation scales of block references and works out the drawing's current one. The
 * collection takes its scales from the drawing's scale list on each request. The protocol object
 * holds no state: it reads a reference's scale names from extended data, edits the list in memory
 * and writes it back whole. Scales are matched by name, ignoring case; their units play no part.
 */
#include "host/db/objectcontext.h"

#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/protocolext.h"
#include "host/db/scalelist.h"
#include "host/db/symtab.h"
#include "host/rx/sysvar.h"

#include <algorithm>

TS_RX_DEFINE_MEMBERS(TsDbObjectContextInterface, TsRxObject)

namespace {

std::vector<TsString> namesIn(const TsDbObject* obj) {
    std::vector<TsString> names;
    // The list starts with a 1001 value holding the application name; taking just the 1000 strings
    // leaves it out.
    for (const TsDbTypedValue& v : obj->xData(kTsDbAnnotationScalesApp))
        if (v.code() == 1000) names.push_back(v.textValue());
    return names;
}

Tsro::ErrorStatus storeNames(TsDbObject* obj, const std::vector<TsString>& names) {
    if (!obj || !obj->isDatabaseResident()) return Tsro::eNotInDatabase;
    if (!obj->isWriteEnabled()) return Tsro::eNotOpenForWrite;
    // The application is registered before data is stored under it. For the scales 1:1 and 1:50
    // the data is then 1001 with the application name, 1000 "1:1" and 1000 "1:50".
    Tsro::ErrorStatus es = tsdbRegApp(obj->database(), kTsDbAnnotationScalesApp);
    if (es != Tsro::eOk) return es;
    TsDbTypedValues data{TsDbTypedValue::text(1001, kTsDbAnnotationScalesApp)};
    for (const TsString& n : names) data.push_back(TsDbTypedValue::text(1000, n));
    return obj->setXData(data);
}

}  // namespace

const std::vector<TsDbAnnotationScale>& TsDbObjectContextCollection::contexts() const {
    // m_contexts is the storage behind the returned reference and the next call refills it, so a
    // caller must not hold the reference across another call. The result is never empty, which
    // front() in currentContext relies on.
    m_contexts = tsdbScaleListOf(m_db);
    if (m_contexts.empty()) m_contexts = tsdbStandardAnnotationScales();
    return m_contexts;
}

bool TsDbObjectContextCollection::getContext(const TsString& name, TsDbAnnotationScale& scale) const {
    for (const TsDbAnnotationScale& s : contexts())
        if (s.name.equalsNoCase(name)) {
            scale = s;
            return true;
        }
    return false;
}

TsDbAnnotationScale TsDbObjectContextCollection::currentContext(const TsDbDatabase*) const {
    TsDbAnnotationScale scale = contexts().front();
    // getContext leaves scale alone when it finds nothing, so a failed step keeps the first scale.
    // If 1:50 was set but has since left the list, and CANNOSCALE names 1:20, which is in it, the
    // answer is 1:20.
    if (!m_current.isEmpty() && getContext(m_current, scale)) return scale;
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    if (dict) getContext(dict->getString(u"CANNOSCALE", u"1:1"), scale);
    return scale;
}

Tsro::ErrorStatus TsDbObjectContextCollection::setCurrentContext(const TsDbAnnotationScale& scale) {
    TsDbAnnotationScale found;
    if (!getContext(scale.name, found)) return Tsro::eKeyNotFound;
    m_current = found.name;
    return Tsro::eOk;
}

TsDbObjectContextCollection* tsdbContextCollection(TsDbDatabase* db, const TsString& collectionName) {
    if (!db || !collectionName.equalsNoCase(kTsDbAnnotationScalesCollection)) return nullptr;
    return db->annotationScaleCollection();
}

bool TsDbObjectContextInterface::supportsCollection(const TsDbObject* obj, const TsString& name) const {
    return TsDbBlockReference::cast(obj) && name.equalsNoCase(kTsDbAnnotationScalesCollection);
}

bool TsDbObjectContextInterface::hasContext(const TsDbObject* obj, const TsDbAnnotationScale& context) const {
    if (!obj) return false;
    std::vector<TsString> names = namesIn(obj);
    return std::any_of(names.begin(), names.end(), [&](const TsString& n) { return n.equalsNoCase(context.name); });
}

std::vector<TsString> TsDbObjectContextInterface::contextNames(const TsDbObject* obj) const {
    return obj ? namesIn(obj) : std::vector<TsString>();
}

Tsro::ErrorStatus TsDbObjectContextInterface::addContext(TsDbObject* obj, const TsDbAnnotationScale& context) {
    if (!TsDbBlockReference::cast(obj)) return obj ? Tsro::eNotApplicable : Tsro::eInvalidInput;
    if (context.name.isEmpty()) return Tsro::eInvalidInput;
    // This comes before the write check in storeNames, so adding a scale the reference already has
    // succeeds even when it is not open for write.
    if (hasContext(obj, context)) return Tsro::eOk;
    std::vector<TsString> names = namesIn(obj);
    names.push_back(context.name);
    return storeNames(obj, names);
}

Tsro::ErrorStatus TsDbObjectContextInterface::removeContext(TsDbObject* obj, const TsDbAnnotationScale& context) {
    if (!TsDbBlockReference::cast(obj)) return obj ? Tsro::eNotApplicable : Tsro::eInvalidInput;
    std::vector<TsString> names = namesIn(obj);
    auto it = std::remove_if(names.begin(), names.end(), [&](const TsString& n) { return n.equalsNoCase(context.name); });
    if (it == names.end()) return Tsro::eKeyNotFound;
    names.erase(it, names.end());
    return storeNames(obj, names);
}

void tsdbRegisterObjectContextExtensions() {
    // One instance serves the whole run; a repeated call registers the same object again.
    static auto* extension = new TsDbObjectContextInterface();
    tsdbAddX(TsDbBlockReference::desc(), TsDbObjectContextInterface::desc(), extension);
}
