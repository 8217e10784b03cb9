// The texts of a query ended at one of its limits; see platform/process.hpp.
#include <string>

#include "platform/process.hpp"

namespace vantora {
namespace {

// Picks the largest unit that divides the limit evenly, so nothing is rounded: 120000 gives "2
// dakika", 90000 gives "90 saniye" and 1500 gives "1500 milisaniye". The ms > 0 tests send zero,
// which every unit divides, to the last line.
std::string duration_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms > 0 && ms % 60000 == 0) return std::to_string(ms / 60000) + " dakika";
  if (ms > 0 && ms % 1000 == 0) return std::to_string(ms / 1000) + " saniye";
  return std::to_string(ms) + " milisaniye";
}

// Uses MiB only for exact multiples: 8388608 gives "8 MiB", while 1000000 stays "1000000 bayt".
std::string size_text(std::size_t bytes) {
  constexpr std::size_t mib = std::size_t{1} << 20;
  if (bytes > 0 && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
  return std::to_string(bytes) + " bayt";
}

}  // namespace

std::string query_run_limit_error(std::string_view program, std::chrono::milliseconds limit) {
  return "\"" + std::string(program) + "\" " + duration_text(limit) +
         " içinde bitmedi; başlattığı süreçlerle birlikte durduruldu.";
}

std::string query_output_cap_error(std::string_view program, std::size_t cap) {
  return "\"" + std::string(program) + "\" çıktısı " + size_text(cap) +
         " sınırını aştı; başlattığı süreçlerle birlikte durduruldu.";
}

}  // namespace vantora
