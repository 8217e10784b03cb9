/*
 * Finds embedded files by binary search and unpacks them on request. A lookup yields a pointer
 * into the table's own entries, and reading a file passes that entry's stream and expected size to
 * the decompressor.
 */
#include "context/asset_table.hpp"

#include <brotli/decode.h>

#include <algorithm>

namespace vantora {

const AssetEntry* AssetTable::find(std::string_view path) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), path,
                             [](const AssetEntry& entry, std::string_view key) { return entry.path < key; });
  // lower_bound gives the first path not less than the key, which may be a different file.
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::string> AssetTable::get(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (entry == nullptr) return std::nullopt;
  auto bytes = brotli_decompress(entry->compressed, entry->raw_size);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

Result<std::string> brotli_decompress(std::string_view compressed, std::size_t raw_size) {
  std::string out(raw_size, '\0');
  std::size_t decoded = 0;
  // One byte of room more than expected so a stream that would come out longer is caught.
  out.push_back('\0');
  // In: the buffer's capacity; out: the bytes written. For `raw_size` 100 the capacity is 101, so
  // a 101-byte result fails the size comparison.
  decoded = out.size();
  auto result = BrotliDecoderDecompress(compressed.size(), reinterpret_cast<const std::uint8_t*>(compressed.data()),
                                        &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded != raw_size) {
    return Error{"Gömülü dosya açılamadı."};
  }
  out.resize(raw_size);
  return out;
}

}  // namespace vantora
