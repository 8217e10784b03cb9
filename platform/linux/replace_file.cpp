// Atomic replacement of a file, used to install a verified update over the program's own file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/error_text.hpp"
#include "platform/update_feed.hpp"

namespace vantora {

Status replace_file_atomically(const std::string& target, const std::string& bytes) {
  // The temporary file sits beside the target because rename cannot cross filesystems.
  std::string temp = target + ".update-XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Error{std::string("Güncelleme yazılamadı: ") + errno_text(errno)};
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // mkstemp creates the file private to its owner, so the program's mode is set here. Content
  // reaches the disk before the rename makes it visible.
  bool ok = written == bytes.size() && ::fchmod(fd, 0755) == 0 && ::fsync(fd) == 0;
  // Saved now because close and unlink may overwrite errno; a failed rename replaces it below.
  int saved = errno;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
    if (ok) saved = errno;
    ::unlink(temp.c_str());
    return Error{std::string("Güncelleme kurulamadı: ") + errno_text(saved)};
  }
  return {};
}

}  // namespace vantora
