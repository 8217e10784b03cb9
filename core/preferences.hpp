#pragma once
// The stored preferences: the background settings and the set of updates a toast already announced,
// both in the `preferences` table beside the stored queue. Read once at start-up, written through after.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "base/json_read.hpp"
#include "core/records.hpp"
#include "core/settings.hpp"

namespace vantora {

inline constexpr std::string_view invalid_interval_text =
    "Geçerli kontrol aralığı seç: 1, 3, 6, 12 veya 24 saat.";
inline constexpr std::string_view expecting_settings = "struct Settings";

// Compact JSON, the four members in field order. Stored and replied alike.
std::string serialize_settings(const Settings& settings);

// A `Settings` from an object (absent members take their defaults, unknown ones are skipped, a member named
// twice is refused) or from an array of up to four values in field order. The interval's value is not
// checked here.
json_read::ReadStatus read_settings(const json_read::Node& node, Settings& out);
// The same from JSON text; errors name line and column.
Result<Settings> parse_settings(std::string_view json_text);

bool is_valid_interval(std::uint64_t hours);

// "packageId@availableVersion", byte for byte: one announced update.
std::string update_key(const UpdateRecord& record);

// Copies of the records whose key is not in `announced`, in list order.
std::vector<UpdateRecord> new_update_filter(const std::vector<UpdateRecord>& records,
                                            const std::set<std::string>& announced);

// Reads the table once and builds the shared background state (defaults for what is not stored).
Result<std::shared_ptr<BackgroundState>> load_preferences(const std::filesystem::path& db_path);

// Replaces the stored announced set with `keys`.
Status save_notified_keys(const std::filesystem::path& db_path, const std::set<std::string>& keys);

// Validates and stores the settings, then puts them in force and wakes the scheduler. Returns the applied
// settings. Nothing changes in memory unless the row was written.
Result<Settings> set_background_settings(AppState& state, const Settings& settings);

// A copy of the settings in force.
Settings get_background_settings(AppState& state);

}  // namespace vantora
