/*
 * Builds a work item's payload, one line of JSON with its id and activity, which submitWorkItem
 * parses as the base of its messages.
 */
#include "host/kel/workitem.h"

#include <json/json.h>

TsKelWorkItem::~TsKelWorkItem() = default;
TsKelLocalWorkItem::~TsKelLocalWorkItem() = default;

TsString TsKelWorkItem::generatePayload() {
    Json::Value data(Json::objectValue);
    data["id"] = workItemId().toUtf8();
    data["activity"] = workItemActivityId().toUtf8();
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    w["emitUTF8"] = true;
    return TsString(Json::writeString(w, data));
}
