#pragma once
// The web interface's files, compiled in Brotli-compressed and looked up by exact path key.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vantora {

struct AssetEntry {
  std::string_view path;        // "/index.html"
  std::string_view mime_type;   // "text/html"
  std::string_view compressed;  // a Brotli stream
  std::size_t raw_size = 0;
};

class AssetTable {
 public:
  // Entries sorted by path (the generator writes them so).
  explicit AssetTable(std::span<const AssetEntry> entries) : entries_(entries) {}

  std::span<const AssetEntry> entries() const { return entries_; }
  const AssetEntry* find(std::string_view path) const;
  // The file's bytes, decompressed anew on every call; nothing for an unknown path or a broken stream.
  std::optional<std::string> get(std::string_view path) const;

 private:
  std::span<const AssetEntry> entries_;
};

// Decompresses a Brotli stream that must come out at exactly `raw_size` bytes.
Result<std::string> brotli_decompress(std::string_view compressed, std::size_t raw_size);

// The web interface embedded at build time (or a small stand-in page when it was not built), and the
// folder its files were taken from.
AssetTable embedded_assets();
std::string_view embedded_assets_source_dir();

}  // namespace vantora
