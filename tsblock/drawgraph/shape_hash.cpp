/*
 * Hashes doubles and points so that values differing only by small numeric noise usually agree. A
 * double is cut to a grid multiple, its bits go through 64-bit FNV-1a, and hashCombine folds the
 * coordinate hashes in x, y, z order.
 */
#include "tsblock/drawgraph/shape_hash.h"

#include <cmath>
#include <cstring>

namespace TSDG {

// Indexes kQuantum and kBias, so it must stay within 0 to 14.
const std::int32_t kHashPrecisionLevel = 6;

namespace {

constexpr double kQuantum[15] = {1.0,  1e-1, 1e-2, 1e-3,  1e-4,  1e-5,  1e-6, 1e-7,
                                 1e-8, 1e-9, 1e-10, 1e-11, 1e-12, 1e-13, 1e-14};
constexpr double kBias[15] = {1.1e-1, 1.1e-2, 1.1e-3,  1.1e-4,  1.1e-5,  1.1e-6,  1.1e-7, 1.1e-8,
                              1.1e-9, 1.1e-10, 1.1e-11, 1.1e-12, 1.1e-13, 1.1e-14, 1.1e-15};

constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

std::uint64_t fnvLittleEndian(std::uint64_t v, int bytes) {
    std::uint64_t h = kFnvOffset;
    for (int i = 0; i < bytes; ++i) {
        h ^= (v >> (8 * i)) & 0xFF;
        h *= kFnvPrime;
    }
    return h;
}

}  // namespace

std::uint64_t fnv1a64(const void* bytes, std::size_t count) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::uint64_t h = kFnvOffset;
    for (std::size_t i = 0; i < count; ++i) {
        h ^= p[i];
        h *= kFnvPrime;
    }
    return h;
}

std::uint64_t fnv1a64Of32(std::uint32_t v) { return fnvLittleEndian(v, 4); }
std::uint64_t fnv1a64Of64(std::uint64_t v) { return fnvLittleEndian(v, 8); }

// At level 6, 0.9999999 gains 0.00000011 and is cut to 1, the same result as for 1.0 itself.
std::uint64_t hashRoundedDouble(double d) {
    const double q = kQuantum[kHashPrecisionLevel], b = kBias[kHashPrecisionLevel];
    double t = d >= 0.0 ? d + b : d - b;  // -0 counts as non-negative; NaN takes the second branch
    double r = std::trunc(t / q) * q;
    // trunc turns small negatives into -0.0, whose bits differ from those of +0.0.
    if (r == 0.0) r = 0.0;  // one zero for +0 and -0
    std::uint64_t bits;
    std::memcpy(&bits, &r, sizeof bits);
    return fnv1a64Of64(bits);
}

std::uint64_t hashCombine(std::uint64_t seed, std::uint64_t h) {
    // Only the seed is shifted, so swapping the arguments generally changes the result.
    return seed ^ (h + 0x9e3779b9ULL + (seed << 6) + (seed >> 2));
}

std::uint64_t hashPoint(double x, double y, double z) {
    return hashCombine(hashCombine(hashRoundedDouble(x), hashRoundedDouble(y)), hashRoundedDouble(z));
}

}  // namespace TSDG
