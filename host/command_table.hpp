#pragma once
// The command table: one row per page command, holding everything about it. A row's name is the only place
// the name is spelled; its lane says where it runs; its runner reads the arguments (a refusal is the reply),
// checks that the state it needs is there, runs the body and hands back the body's outcome, so every row
// answers exactly once. Adding a command is adding a row.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_read.hpp"
#include "base/result.hpp"
#include "core/app_state.hpp"
#include "host/app_handle.hpp"
#include "host/dispatcher.hpp"

namespace vantora {

// Where a command runs: answered at once on the event-loop thread, or as a task of the pool on a lane
// named after the command.
enum class CommandLane { event_loop, pool };

// What a body has at hand.
struct CommandCall {
  std::string_view name;
  HostApp& app;
  AppState* state;  // taken once the arguments are read; never null for a row that needs it
  const CommandBodies& bodies;
};

// A reply: the JSON text ("null" for none) or the error text.
using CommandOutcome = Result<std::string>;

// Hands a call its reply, from any thread; the first one counts.
class CommandAnswer {
 public:
  explicit CommandAnswer(std::shared_ptr<CommandReply> reply) : reply_(std::move(reply)) {}

  void operator()(const CommandOutcome& outcome) const;
  // For JSON the program joined from its own texts (the queue's reply), which goes out without being
  // checked again.
  void own_json(CommandOutcome outcome) const;

 private:
  std::shared_ptr<CommandReply> reply_;
};

struct CommandRow {
  std::string_view name;
  CommandLane lane = CommandLane::event_loop;
  // Reads `args`, checks the state and runs the body; `answer` is called exactly once.
  std::function<void(const CommandCall&, const json_read::Node& args, const CommandAnswer& answer)> run;
};

// The rows in the dispatcher's order.
const std::vector<CommandRow>& command_table();
// The row of this exact name, or nothing.
const CommandRow* find_command(std::string_view name);

}  // namespace vantora
