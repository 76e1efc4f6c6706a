// Reading a drawing file: the entry points. A damaged file gives a status and a message naming the
// line, never a partial database.

#include "host/db/dxf/dxffile.h"
#include "host/db/dxf/dxfload.h"
#include "host/pal/fs.h"

#include <cerrno>
#include <cstring>

Tsro::ErrorStatus tsdbDxfReadBytes(const std::string& bytes, TsDbDatabase& into, TsString& message) {
    message.clear();
    // A binary file: a DWG begins with its version ("AC1032"); no drawing text holds NUL bytes.
    if (bytes.size() >= 6 && bytes.compare(0, 4, "AC10") == 0 && std::memchr(bytes.data(), '\0', std::min<size_t>(bytes.size(), 4096))) {
        message = TsString("a binary DWG file: this host reads drawings saved as DXF text");
        return Tsro::eBinaryDwgFile;
    }
    if (bytes.empty() || std::memchr(bytes.data(), '\0', bytes.size())) {
        message = TsString("the file holds no drawing text");
        return Tsro::eNotDrawingFile;
    }
    TsDbDxfReader reader(bytes, into);
    Tsro::ErrorStatus es = reader.read(message);
    if (es == Tsro::eNotDrawingFile && message.isEmpty()) message = TsString("the file holds no drawing");
    return es;
}

Tsro::ErrorStatus tsdbDxfReadFile(const TsString& path, TsDbDatabase& into, TsString& message) {
    message.clear();
    std::string bytes;
    int err = 0;
    if (!tsPalReadFile(path, bytes, kTsPalDefaultReadLimit, &err)) {
        if (err == ENOENT || err == ENOTDIR) {
            message = TsString("no such file");
            return Tsro::eFileNotFound;
        }
        message = err == EINVAL ? TsString("not a regular file")
                  : err == EFBIG ? TsString("the file is too large to be a drawing")
                                 : TsString(std::string("the file cannot be read: ") + std::strerror(err));
        return Tsro::eFileAccessErr;
    }
    return tsdbDxfReadBytes(bytes, into, message);
}
