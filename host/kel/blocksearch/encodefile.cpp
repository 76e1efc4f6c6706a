/*
 * Turns an encode file's struct into CBOR bytes and back. Writing builds a complete libcbor item
 * tree, serializes it and passes the bytes to the atomic file writer. Reading walks the bytes with
 * libcbor's streaming decoder: a callback leaves one event, Reader checks it and moves on, and the
 * read functions take events in the order the items nest. The first failure Reader records becomes
 * the error text, and a failed decode leaves the struct empty.
 */
#include "host/kel/blocksearch/encodefile.h"

#include "host/pal/fs.h"

#include <cbor.h>

#include <memory>

// ---- writing: libcbor's builder, definite lengths throughout ----

namespace {

// Owns one reference to a libcbor item and drops it at scope exit, so an early return releases the
// tree built so far. Copying is deleted because two owners would drop the same reference twice.
struct ItemRef {
    cbor_item_t* item = nullptr;
    explicit ItemRef(cbor_item_t* i) : item(i) {}
    ~ItemRef() {
        if (item) cbor_decref(&item);
    }
    ItemRef(const ItemRef&) = delete;
    ItemRef& operator=(const ItemRef&) = delete;
};

cbor_item_t* text(std::string_view s) {
    return cbor_build_stringn(s.data(), s.size());
}

// Adds key and value to the map and drops this side's references; false when either is missing.
bool add(cbor_item_t* map, const char* key, cbor_item_t* value) {
    cbor_item_t* k = cbor_build_string(key);
    // cbor_map_add takes its own references, so the ones held here are dropped whether or not it
    // worked. The caller must not use value afterwards.
    bool ok = k && value && cbor_map_add(map, cbor_pair{k, value});
    if (k) cbor_decref(&k);
    if (value) cbor_decref(&value);
    return ok;
}

}  // namespace

bool tsBlockEncodeToCbor(const TsBlockEncodeFile& file, std::string& bytes) {
    // A definite map accepts no more pairs than it was made for, so this size must match the adds
    // below: version, pathHash and blocks, plus dwgPath when it is set.
    ItemRef root(cbor_new_definite_map(file.dwgPath ? 4 : 3));
    if (!root.item) return false;
    bool ok = add(root.item, "version", text(file.version)) && add(root.item, "pathHash", text(file.pathHash));
    if (ok && file.dwgPath) ok = add(root.item, "dwgPath", text(*file.dwgPath));
    // The array stays outside the root until it is filled, so until then a failure has to release
    // it separately.
    cbor_item_t* blocks = ok ? cbor_new_definite_array(file.blocks.size()) : nullptr;
    ok = ok && blocks;
    for (size_t i = 0; ok && i < file.blocks.size(); ++i) {
        const TsBlockIndexEntry& b = file.blocks[i];
        cbor_item_t* m = cbor_new_definite_map(5);
        std::string grid = b.grid.bytes();
        ok = m && add(m, "name", text(b.name)) && add(m, "handle", text(b.handle)) &&
             add(m, "index", cbor_build_uint64(b.index)) && add(m, "code", text(b.code)) &&
             add(m, "grid", cbor_build_bytestring(reinterpret_cast<cbor_data>(grid.data()), grid.size()));
        // The array takes its own reference, so the one held here is dropped right after. Testing
        // ok last keeps an earlier field's failure from being lost.
        ok = m && cbor_array_push(blocks, m) && ok;
        if (m) cbor_decref(&m);
    }
    if (!ok) {
        if (blocks) cbor_decref(&blocks);
        return false;
    }
    // add gives up the reference to blocks even when it fails, so this return has nothing left to
    // release but the root.
    if (!add(root.item, "blocks", blocks)) return false;
    unsigned char* buffer = nullptr;
    size_t capacity = 0;
    // A result of 0 means failure. The buffer comes from libcbor's allocator, which is malloc
    // unless replaced, hence the plain free; it starts as null, which free accepts.
    size_t n = cbor_serialize_alloc(root.item, &buffer, &capacity);
    if (n == 0) {
        free(buffer);
        return false;
    }
    bytes.assign(reinterpret_cast<const char*>(buffer), n);
    free(buffer);
    return true;
}

bool tsBlockWriteEncodeFile(const TsString& path, const TsBlockEncodeFile& file, TsString& error) {
    std::string bytes;
    // The bytes are built completely before the path is touched, so a failed build leaves an
    // existing file as it was.
    if (!tsBlockEncodeToCbor(file, bytes)) {
        error = u"the encoding could not be built";
        return false;
    }
    return tsPalWriteFileAtomic(path, bytes, &error);
}

// ---- reading: one event at a time from the streaming decoder ----

namespace {

// None means that no callback ran. Indefinite stands for the start of any string, array or map
// without a declared length; Reader refuses it and Break, so the functions above it handle
// definite items only.
enum class Kind { None, Unsigned, Negative, Bytes, Text, Array, Map, Tag, Float, Bool, Null, Undefined, Indefinite, Break };

struct Event {
    Kind kind = Kind::None;
    std::uint64_t number = 0;  // an integer, a count or a tag
    // Points into the input instead of copying, so it is valid only as long as the bytes given to
    // Reader.
    std::string_view data;     // a string's bytes
};

// The context pointer is the Event passed to cbor_stream_decode. Narrower integers are widened
// into this one, so a 5 encoded in one byte and a 5 encoded in nine give the same event.
void onUnsigned(void* c, std::uint64_t v) { *static_cast<Event*>(c) = {Kind::Unsigned, v, {}}; }
void onU8(void* c, std::uint8_t v) { onUnsigned(c, v); }
void onU16(void* c, std::uint16_t v) { onUnsigned(c, v); }
void onU32(void* c, std::uint32_t v) { onUnsigned(c, v); }
// The number is CBOR's raw argument n, standing for -1 - n: a -1 arrives as 0.
void onNegative(void* c, std::uint64_t v) { *static_cast<Event*>(c) = {Kind::Negative, v, {}}; }
void onN8(void* c, std::uint8_t v) { onNegative(c, v); }
void onN16(void* c, std::uint16_t v) { onNegative(c, v); }
void onN32(void* c, std::uint32_t v) { onNegative(c, v); }
void onBytes(void* c, cbor_data d, size_t n) {
    *static_cast<Event*>(c) = {Kind::Bytes, n, std::string_view(reinterpret_cast<const char*>(d), n)};
}
void onText(void* c, cbor_data d, size_t n) {
    *static_cast<Event*>(c) = {Kind::Text, n, std::string_view(reinterpret_cast<const char*>(d), n)};
}
void onArray(void* c, size_t n) { *static_cast<Event*>(c) = {Kind::Array, n, {}}; }
void onMap(void* c, size_t n) { *static_cast<Event*>(c) = {Kind::Map, n, {}}; }
void onTag(void* c, std::uint64_t v) { *static_cast<Event*>(c) = {Kind::Tag, v, {}}; }
// The value is dropped because no field is a float; the kind is enough to skip the item or refuse
// it.
void onFloat(void* c, float) { *static_cast<Event*>(c) = {Kind::Float, 0, {}}; }
void onDouble(void* c, double) { *static_cast<Event*>(c) = {Kind::Float, 0, {}}; }
void onBool(void* c, bool v) { *static_cast<Event*>(c) = {Kind::Bool, v ? 1u : 0u, {}}; }
void onNull(void* c) { *static_cast<Event*>(c) = {Kind::Null, 0, {}}; }
void onUndefined(void* c) { *static_cast<Event*>(c) = {Kind::Undefined, 0, {}}; }
void onIndefinite(void* c) { *static_cast<Event*>(c) = {Kind::Indefinite, 0, {}}; }
void onBreak(void* c) { *static_cast<Event*>(c) = {Kind::Break, 0, {}}; }

cbor_callbacks makeCallbacks() {
    // Starting from libcbor's do-nothing callbacks keeps the table free of null pointers should
    // the struct hold a member not set here.
    cbor_callbacks cb = cbor_empty_callbacks;
    cb.uint8 = onU8;
    cb.uint16 = onU16;
    cb.uint32 = onU32;
    cb.uint64 = onUnsigned;
    cb.negint8 = onN8;
    cb.negint16 = onN16;
    cb.negint32 = onN32;
    cb.negint64 = onNegative;
    cb.byte_string = onBytes;
    cb.string = onText;
    cb.byte_string_start = onIndefinite;
    cb.string_start = onIndefinite;
    cb.indef_array_start = onIndefinite;
    cb.indef_map_start = onIndefinite;
    cb.array_start = onArray;
    cb.map_start = onMap;
    cb.tag = onTag;
    cb.float2 = onFloat;
    cb.float4 = onFloat;
    cb.float8 = onDouble;
    cb.boolean = onBool;
    cb.null = onNull;
    cb.undefined = onUndefined;
    cb.indef_break = onBreak;
    return cb;
}

// A cursor over the input, which it does not own. The position moves only past what libcbor has
// finished decoding. After a failure the reader is not meant to go on; callers return at once.
class Reader {
public:
    explicit Reader(std::string_view bytes) : m_bytes(bytes) {}

    size_t left() const { return m_bytes.size() - m_at; }
    bool atEnd() const { return m_at == m_bytes.size(); }
    const TsString& error() const { return m_error; }

    bool next(Event& e) {
        static const cbor_callbacks callbacks = makeCallbacks();
        if (atEnd()) return fail(u"it ends early");
        e = Event{};
        cbor_decoder_result r =
            cbor_stream_decode(reinterpret_cast<cbor_data>(m_bytes.data() + m_at), left(), &callbacks, &e);
        // A string whose declared length runs past the input ends here too, since the decoder
        // wants the whole string present before it calls back.
        if (r.status == CBOR_DECODER_NEDATA) return fail(u"it ends early");
        if (r.status != CBOR_DECODER_FINISHED || r.read == 0 || r.read > left() || e.kind == Kind::None)
            return fail(u"it is no CBOR");
        // Moved before the count checks, so that left() covers only what follows the header.
        m_at += r.read;
        // Each element takes a byte at least, each pair two: a count beyond the bytes left is a lie.
        if (e.kind == Kind::Array && e.number > left()) return fail(u"a count exceeds the bytes left");
        // Halving the bytes instead of doubling the count avoids overflow and keeps 2 * number in
        // skip within range. With 5 bytes left, a map of 3 pairs is refused, as 3 > 5 / 2 = 2.
        if (e.kind == Kind::Map && (e.number > left() / 2)) return fail(u"a count exceeds the bytes left");
        if (e.kind == Kind::Indefinite || e.kind == Kind::Break) return fail(u"an indefinite length is not read");
        return true;
    }

    // Skips one whole item; nesting is bounded.
    bool skip(const Event& e, int depth = 0) {
        // The recursion follows the input's nesting, so without this limit a long row of nested
        // arrays or tags could exhaust the stack.
        if (depth > 64) return fail(u"it nests too deep");
        // The header of e is already consumed, so only its contents remain: a map of 3 pairs holds
        // 6 items, a tag wraps one, and strings and plain values have none.
        std::uint64_t items = e.kind == Kind::Array ? e.number : e.kind == Kind::Map ? 2 * e.number : e.kind == Kind::Tag ? 1 : 0;
        for (std::uint64_t i = 0; i < items; ++i) {
            Event inner;
            if (!next(inner) || !skip(inner, depth + 1)) return false;
        }
        return true;
    }

    bool fail(const TsString& why) {
        // The first reason is kept because it is the closest to the cause; later calls only pass
        // false upwards.
        if (m_error.isEmpty()) m_error = why;
        return false;
    }

private:
    std::string_view m_bytes;
    size_t m_at = 0;
    TsString m_error;
};

bool readText(Reader& r, std::string& out, const char16_t* what) {
    Event e;
    if (!r.next(e)) return false;
    if (e.kind != Kind::Text) return r.fail(TsString(what) + u" is no text");
    out.assign(e.data);
    return true;
}

// Fills one block from a map whose keys may come in any order. A repeated key overwrites the
// earlier value. Only name and grid are required; handle, code and index keep their defaults when
// absent.
bool readBlock(Reader& r, TsBlockIndexEntry& block) {
    Event e;
    if (!r.next(e)) return false;
    if (e.kind != Kind::Map) return r.fail(u"a block is no map");
    bool haveName = false, haveGrid = false;
    for (std::uint64_t i = 0; i < e.number; ++i) {
        std::string key;
        if (!readText(r, key, u"a key")) return false;
        if (key == "name") {
            if (!readText(r, block.name, u"a block's name")) return false;
            haveName = true;
        } else if (key == "handle") {
            if (!readText(r, block.handle, u"a block's handle")) return false;
        } else if (key == "code") {
            if (!readText(r, block.code, u"a block's code")) return false;
        } else if (key == "index") {
            Event v;
            if (!r.next(v)) return false;
            if (v.kind != Kind::Unsigned) return r.fail(u"a block's index is no unsigned number");
            block.index = v.number;
        } else if (key == "grid") {
            Event v;
            if (!r.next(v)) return false;
            if (v.kind != Kind::Bytes || !block.grid.setBytes(v.data))
                return r.fail(u"a block's grid is not 128 bytes");
            haveGrid = true;
        } else {
            // An unknown key's value must still be consumed whole, or the next read would take
            // part of it for a key.
            Event v;
            if (!r.next(v) || !r.skip(v)) return false;
        }
    }
    if (!haveName || !haveGrid) return r.fail(u"a block has no name or no grid");
    return true;
}

}  // namespace

bool tsBlockDecodeCbor(std::string_view bytes, TsBlockEncodeFile& file, TsString& error) {
    file = TsBlockEncodeFile{};
    Reader r(bytes);
    // Clears the struct as well, so a caller never sees the blocks read before the failure.
    auto failed = [&] {
        error = r.error().isEmpty() ? TsString(u"it is no encode file") : r.error();
        file = TsBlockEncodeFile{};
        return false;
    };
    // Tested first because next would report empty input as ending early, which is less exact.
    if (bytes.empty()) {
        r.fail(u"it is empty");
        return failed();
    }
    Event root;
    if (!r.next(root)) return failed();
    if (root.kind != Kind::Map) {
        r.fail(u"it is not a map");
        return failed();
    }
    // Tracks the key, not the number of blocks: an empty array is a valid file of a drawing
    // without blocks, a missing one is an error.
    bool haveBlocks = false;
    for (std::uint64_t i = 0; i < root.number; ++i) {
        std::string key;
        if (!readText(r, key, u"a key")) return failed();
        if (key == "version") {
            if (!readText(r, file.version, u"the version")) return failed();
        } else if (key == "pathHash") {
            if (!readText(r, file.pathHash, u"the path hash")) return failed();
        } else if (key == "dwgPath") {
            std::string p;
            if (!readText(r, p, u"the drawing path")) return failed();
            file.dwgPath = p;
        } else if (key == "blocks") {
            Event a;
            if (!r.next(a)) return failed();
            if (a.kind != Kind::Array) {
                r.fail(u"the blocks are no array");
                return failed();
            }
            // The vector grows with the blocks really read. Reserving a.number would be costly
            // even after the count check, since an entry takes far more memory than the one byte
            // per element that check assumes.
            for (std::uint64_t k = 0; k < a.number; ++k) {
                TsBlockIndexEntry block;
                if (!readBlock(r, block)) return failed();
                file.blocks.push_back(std::move(block));
            }
            haveBlocks = true;
        } else {
            Event v;
            if (!r.next(v) || !r.skip(v)) return failed();
        }
    }
    if (!haveBlocks) {
        r.fail(u"it has no blocks");
        return failed();
    }
    // The root map must span the whole input, so a second item or padding behind it is refused.
    if (!r.atEnd()) {
        r.fail(u"bytes follow its end");
        return failed();
    }
    return true;
}

bool tsBlockReadEncodeFile(const TsString& path, TsBlockEncodeFile& file, TsString& error) {
    std::string bytes;
    if (!tsBlockSearchReadFile(path, kTsBlockEncodeMaxBytes, bytes, error)) {
        file = TsBlockEncodeFile{};
        return false;
    }
    return tsBlockDecodeCbor(bytes, file, error);
}
