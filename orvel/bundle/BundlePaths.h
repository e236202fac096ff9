#pragma once
// Names and paths shared by the bundle reader, the writer and the content builder.
#include <string>
#include <string_view>

namespace orvel::bundle {

inline constexpr std::string_view kSuffix = ".orvel3d";
// The archive entry that describes a bundle (always the first entry).
inline constexpr std::string_view kHeaderEntry = "orvel3d.json";
inline constexpr std::string_view kFormatName = "orvel3d";
inline constexpr int kFormatVersion = 1;
// The manifest bundle and its object.
inline constexpr std::string_view kManifestBundle = "StreamingAssets";
inline constexpr std::string_view kManifestAsset = "AssetBundleManifest";

// A relative path made of plain segments: no "..", ".", empty or absolute segments, no
// backslashes, drive letters or control characters. Everything read from outside is checked
// with this before it names a file or an entry.
bool IsSafeRelativePath(std::string_view path);

bool EndsWith(std::string_view text, std::string_view suffix);
bool StartsWith(std::string_view text, std::string_view prefix);
// "Actor/Hero" -> "actor/hero.orvel3d"; a name that already ends with the suffix keeps it.
std::string NormalizeBundleName(std::string_view name);

}  // namespace orvel::bundle
