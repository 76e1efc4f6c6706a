#pragma once
// The quantising hash of doubles and the combining steps that the shape hashes are built from.

#include "host/ge/vector.h"

#include <cstddef>
#include <cstdint>

namespace TSDG {

// Selects the quantum 10^-level (and the bias 0.11 quanta) of hashRoundedDouble.
extern const std::int32_t kHashPrecisionLevel;

std::uint64_t fnv1a64(const void* bytes, std::size_t count);
// FNV-1a of the value's bytes, least significant first.
std::uint64_t fnv1a64Of32(std::uint32_t v);
std::uint64_t fnv1a64Of64(std::uint64_t v);

// Cut to a whole multiple of the quantum toward zero, after a push of 0.11 quanta away from zero.
std::uint64_t hashRoundedDouble(double d);
std::uint64_t hashCombine(std::uint64_t seed, std::uint64_t h);
std::uint64_t hashPoint(double x, double y, double z);
inline std::uint64_t hashPoint(const TsGePoint3d& p) { return hashPoint(p.x, p.y, p.z); }
inline std::uint64_t hashPoint(const TsGeVector3d& v) { return hashPoint(v.x, v.y, v.z); }
inline std::uint64_t hashPoint(std::uint64_t seed, const TsGePoint3d& p) { return hashCombine(seed, hashPoint(p)); }

}  // namespace TSDG
