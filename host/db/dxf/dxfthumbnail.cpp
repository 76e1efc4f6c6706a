// The stored picture of a drawing file, read through the group layer alone.

#include "host/db/dxf/dxfcodec.h"
#include "host/db/dxf/dxffile.h"
#include "host/db/dxf/dxfgroups.h"

// Walks a drawing's groups to the section named THUMBNAILIMAGE, joins its hex pieces and moves
// them into image only when their length equals the declared count, image being emptied first so
// that a false return leaves it empty.
bool tsdbDxfReadThumbnail(std::string_view bytes, std::string& image) {
    image.clear();
    try {
        TsDbDxf::GroupReader groups(bytes);
        TsDbDxf::Group g;
        while (groups.next(g)) {
            if (g.code != 0 || g.value != "SECTION") continue;
            TsDbDxf::Group name;
            if (!groups.next(name) || name.code != 2) return false;
            if (name.value != "THUMBNAILIMAGE") continue;
            long long count = -1;
            std::string data;
            while (groups.next(g) && !(g.code == 0 && g.value == "ENDSEC")) {
                if (g.code == 0) return false;  // another object in the picture's section
                // count stays -1 until a group 90 sets it, so a second count after a valid one
                // fails the read.
                if (g.code == 90 && (count >= 0 || !TsDbDxf::parseInt(g.value, count))) return false;
                if (g.code == 310) {
                    std::string piece;
                    if (!TsDbDxf::fromHex(g.value, piece)) return false;
                    data += piece;
                    // With the count already known, too much data fails here and not after the
                    // whole section is read.
                    if (count >= 0 && data.size() > static_cast<unsigned long long>(count)) return false;
                }
            }
            if (g.code != 0 || count < 0 || data.size() != static_cast<unsigned long long>(count) || data.empty())
                return false;
            image = std::move(data);
            return true;
        }
    } catch (const TsDbDxf::ReadFault&) {
        image.clear();
    }
    return false;
}
