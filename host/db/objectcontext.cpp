#include "host/db/objectcontext.h"

#include "host/db/blockref.h"
#include "host/db/database.h"
#include "host/db/protocolext.h"
#include "host/db/symtab.h"
#include "host/rx/sysvar.h"

#include <algorithm>

TS_RX_DEFINE_MEMBERS(TsDbObjectContextInterface, TsRxObject)

namespace {

std::vector<TsString> namesIn(const TsDbObject* obj) {
    std::vector<TsString> names;
    for (const TsDbTypedValue& v : obj->xData(kTsDbAnnotationScalesApp))
        if (v.code() == 1000) names.push_back(v.textValue());
    return names;
}

Tsro::ErrorStatus storeNames(TsDbObject* obj, const std::vector<TsString>& names) {
    if (!obj || !obj->isDatabaseResident()) return Tsro::eNotInDatabase;
    if (!obj->isWriteEnabled()) return Tsro::eNotOpenForWrite;
    Tsro::ErrorStatus es = tsdbRegApp(obj->database(), kTsDbAnnotationScalesApp);
    if (es != Tsro::eOk) return es;
    TsDbTypedValues data{TsDbTypedValue::text(1001, kTsDbAnnotationScalesApp)};
    for (const TsString& n : names) data.push_back(TsDbTypedValue::text(1000, n));
    return obj->setXData(data);
}

}  // namespace

const std::vector<TsDbAnnotationScale>& TsDbObjectContextCollection::contexts() const {
    static const auto* standard = new std::vector<TsDbAnnotationScale>{
        {u"1:1", 1, 1},   {u"1:2", 1, 2},     {u"1:4", 1, 4},     {u"1:5", 1, 5},     {u"1:8", 1, 8},
        {u"1:10", 1, 10}, {u"1:16", 1, 16},   {u"1:20", 1, 20},   {u"1:30", 1, 30},   {u"1:40", 1, 40},
        {u"1:50", 1, 50}, {u"1:100", 1, 100}, {u"2:1", 2, 1},     {u"4:1", 4, 1},     {u"8:1", 8, 1},
        {u"10:1", 10, 1}, {u"100:1", 100, 1},
    };
    return *standard;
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
    TsRxVariablesDictionary* dict = TsRxVariablesDictionary::get();
    if (dict) getContext(dict->getString(u"CANNOSCALE", u"1:1"), scale);
    return scale;
}

TsDbObjectContextCollection* tsdbContextCollection(TsDbDatabase* db, const TsString& collectionName) {
    static auto* annotationScales = new TsDbObjectContextCollection(kTsDbAnnotationScalesCollection);
    if (!db || !collectionName.equalsNoCase(kTsDbAnnotationScalesCollection)) return nullptr;
    return annotationScales;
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
    static auto* extension = new TsDbObjectContextInterface();
    tsdbAddX(TsDbBlockReference::desc(), TsDbObjectContextInterface::desc(), extension);
}
