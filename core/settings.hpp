#pragma once
#include <cstdint>

// The user's background settings (stored as JSON under the preferences key "background").
namespace vantora {

struct Settings {
  bool keepRunning = true;
  bool autoCheck = true;
  bool notifications = true;
  std::uint64_t intervalHours = 6;  // 1, 3, 6, 12 or 24 (checked where settings are loaded or set)
  bool operator==(const Settings&) const = default;
};

}  // namespace vantora
