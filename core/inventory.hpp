#pragma once
// The inventory scan: for every catalog tool, whether it is installed, in which version and through which
// WinGet package. A WinGet problem never fails the scan; it makes every tool "unknown" with the reason in
// `issue`, so callers look at each entry's status.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "core/app_state.hpp"
#include "core/records.hpp"
#include "platform/process.hpp"

namespace vantora {

// How a query child is run: `run_captured` in the program, a fake in tests.
using ChildRunner = std::function<Result<CapturedRun>(const ChildCommand&)>;

inline constexpr std::string_view node_probe_method = "PATH · node --version";

// "{cache_dir}/inventory-{pid}-{millis}.json".
std::filesystem::path export_file_path(const std::filesystem::path& cache_dir, std::int64_t pid,
                                       std::uint64_t millis);

// "installed" with the primary installation's version and package (the first active one, else the first),
// or "not_detected" for an empty list.
Detection build_detection(std::string tool_id, std::vector<Installation> installations);

// Counts a Node.js found on PATH: marks the WinGet installation of that version active, or appends a PATH
// entry, and makes "node" installed. Its `issue` stays as it was.
void apply_node_probe(std::vector<Detection>& detections, const std::string& version);

// One detection per catalog tool in catalog order. Holds the WinGet lock for the whole scan. Fails only when
// the catalog cannot be loaded.
Result<std::vector<Detection>> scan_inventory(AppState& state);
Result<std::vector<Detection>> scan_inventory(AppState& state, const ChildRunner& run);

// The blocking step of `scan_tools` and `start_operation`.
Result<std::vector<Detection>> scan_tools_blocking(AppHandle& app);

}  // namespace vantora
