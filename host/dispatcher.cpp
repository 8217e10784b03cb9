/*
 * Takes a command from the page, finds its table row by name and runs that row either on the
 * calling thread or as a pool task. Both ways end in the same private `run`, which hands the row
 * its arguments, the step bodies and the reply object. The texts for calls that cannot be served
 * are built here too.
 */
#include "host/dispatcher.hpp"

#include <utility>

#include "host/command_table.hpp"

namespace vantora {

const std::vector<std::string_view>& command_names() {
  // Built once, on first use. The views point at the table's own text, so the names must live as
  // long as this list.
  static const std::vector<std::string_view> names = [] {
    std::vector<std::string_view> out;
    for (const CommandRow& row : command_table()) out.push_back(row.name);
    return out;
  }();
  return names;
}

std::string command_unavailable_error(std::string_view command) {
  return "`" + std::string(command) + "` komutu bu sürümde kullanılamıyor.";
}

std::string command_not_queued_error(std::string_view command, std::string_view reason) {
  return "`" + std::string(command) + "` komutu şu anda sıraya alınamadı (" + std::string(reason) +
         "). Biraz sonra yeniden dene.";
}

std::string state_not_ready_error(std::string_view command) {
  return "`" + std::string(command) + "` komutu yanıtlanamadı: uygulama durumu henüz hazır değil.";
}

Dispatcher::Dispatcher(HostApp& app, AsyncPool& pool, CommandBodies bodies)
    : app_(app), pool_(pool), bodies_(std::move(bodies)) {}

bool Dispatcher::invoke(CommandRequest request) {
  const CommandRow* row = find_command(request.name);
  if (row == nullptr) return false;
  if (row->lane == CommandLane::pool) {
    // The task owns the request; nobody keeps or waits for it. A call the pool cannot take is answered
    // here, so the page never waits for a reply that cannot come.
    std::shared_ptr<CommandReply> reply = request.reply;
    // `reply` was copied out beforehand because the request is moved into the task and its own
    // pointer is gone afterwards. The row is captured by pointer, so it must outlive the queued
    // task.
    Status queued = pool_.submit(row->name, [this, row, request = std::move(request)] { run(*row, request); });
    if (!queued.ok()) reply->reply_error(command_not_queued_error(row->name, queued.error()));
  } else {
    run(*row, request);
  }
  return true;
}

void Dispatcher::run(const CommandRow& row, const CommandRequest& request) {
  // Pool threads and the calling thread can be here at once, all reading `bodies_`; it must not
  // change after construction.
  row.run(CommandCall{row.name, app_, nullptr, bodies_}, request.args, CommandAnswer(request.reply));
}

}  // namespace vantora
