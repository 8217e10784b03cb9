#pragma once
// Hands a web address to the user's default handler (the browser). Never through a shell.
#include <memory>
#include <string_view>

#include "base/result.hpp"

namespace vantora {

class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Returns once the handler was started; the error is the system's text.
  virtual Status open(std::string_view url) = 0;
};

std::unique_ptr<LinkOpener> make_desktop_link_opener();

}  // namespace vantora
