// The drawing reader on arbitrary bytes: any input is read or refused with a status, never a crash.
#include "host/db/database.h"
#include "host/db/dxf/dxffile.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    TsDbDatabase db(false, true);
    TsString message;
    tsdbDxfReadBytes(bytes, db, message);
    return 0;
}
