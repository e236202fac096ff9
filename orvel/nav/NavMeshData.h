#pragma once
// The shipped form of a navigation mesh (a ".navmesh" file beside its scene):
//   "ONAV", format version (4 bytes, little-endian, 1), one Detour tile (its own layout).
// Meshes come from bundles, outside input: Check verifies every count, offset and index of the
// tile against its length before Detour sees it, since Detour trusts its input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvel {

struct NavMeshData {
    static constexpr char kMagic[4] = {'O', 'N', 'A', 'V'};
    static constexpr uint32_t kVersion = 1;
    static constexpr size_t kHeaderBytes = 8;
    static constexpr size_t kMaxBytes = 256u << 20;

    // The shipped form of a Detour tile.
    static std::string Wrap(const unsigned char* tile, size_t size);
    // True when `bytes` hold a sound single-tile mesh; `tile` then points at its Detour tile.
    static bool Check(std::string_view bytes, const unsigned char*& tile, size_t& size, std::string& error);
};

}  // namespace orvel
