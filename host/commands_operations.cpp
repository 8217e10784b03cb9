// start_operation and start_version_installation: their arguments are read here; planning and admission
// belong to the queue module, which is not part of this build yet.
#include "host/dispatcher.hpp"

namespace vantora {

void Dispatcher::run_start_operation(const CommandRequest& request) {
  request.reply->reply_error(command_unavailable_error(request.name));
}

void Dispatcher::run_start_version_installation(const CommandRequest& request) {
  request.reply->reply_error(command_unavailable_error(request.name));
}

}  // namespace vantora
