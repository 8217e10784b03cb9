#pragma once
// A command's arguments as the page-message reader hands them over (parsed once by the strict reader),
// from JSON that a test builds.
#include <nlohmann/json.hpp>

#include "base/json_read.hpp"

namespace vantora::test_support {

inline json_read::Node page_args(const nlohmann::json& args) { return json_read::parse(args.dump()).value(); }

}  // namespace vantora::test_support
