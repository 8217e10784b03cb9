// Fuzz target for what the page sends: the page-message reader and every command's argument reader behind
// it. The first byte picks whether the rest is a whole message, or the `args` of a well-formed message.
// Built with clang's libFuzzer (the `fuzz` preset); scripts/fuzz.sh runs it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/plan.hpp"
#include "core/versions.hpp"
#include "host/commands_args.hpp"
#include "platform/page_protocol.hpp"

namespace {

constexpr std::string_view kKey = "0123456789abcdef0123456789abcdef";
constexpr std::string_view kPage = "vantora://localhost/index.html";

void read_every_command(const vantora::json_read::Node& node) {
  using vantora::CommandArgs;
  (void)vantora::read_get_snapshot_args(CommandArgs("get_snapshot", node));
  (void)vantora::read_get_job_logs_args(CommandArgs("get_job_logs", node));
  (void)vantora::read_start_operation_args(CommandArgs("start_operation", node));
  (void)vantora::read_start_version_args(CommandArgs("start_version_installation", node));
  (void)vantora::read_package_versions_args(CommandArgs("get_package_versions", node));
  (void)vantora::read_set_background_settings_args(CommandArgs("set_background_settings", node));
  (void)vantora::read_open_catalog_link_args(CommandArgs("open_catalog_link", node));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text;
  if (data[0] & 1) {
    text = R"({"key":")" + std::string(kKey) + R"(","cmd":"start_operation","args":)" + std::string(rest) + "}";
  } else {
    text = std::string(rest);
  }
  auto message = vantora::read_page_message(text, kKey, kPage);
  if (message.ok()) read_every_command(message->args);
  return 0;
}
