#pragma once
// The main window's close rule and the one way the program brings the window forward.
#include <string_view>

#include "host/app_handle.hpp"

namespace vantora {

inline constexpr std::string_view close_requested_event = "close-requested";

// Shows, un-minimises and focuses the main window. Any thread: the shell queues the work.
void show_main_window(HostApp& app);

// The user asked to close the main window. Returns true to let it close (the loop then ends, exit 0).
// With `keepRunning` on the window hides instead; while an operation runs the page is asked through
// "close-requested" and the window stays. Before set-up there is no state and the close goes on.
bool on_window_close_request(HostApp& app);

}  // namespace vantora
