#pragma once
// The user's background settings (stored as JSON under the preferences key "background").
namespace vantora {

struct Settings {
  bool keepRunning = true;
  bool autoCheck = true;
  bool notifications = true;
  int intervalHours = 6;  // 1, 3, 6, 12 or 24
  bool operator==(const Settings&) const = default;
};

}  // namespace vantora
