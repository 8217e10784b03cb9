// Cutting a pipe's bytes into lines; the same on every platform.
#include <cstring>
#include <utility>

#include "platform/process.hpp"

namespace vantora {

// A size of 0 becomes 1, because a read into no space could return 0 bytes, which read_line takes
// for the end.
LineReader::LineReader(PipeReader& source, std::size_t buffer_size)
    : source_(source), buffer_(buffer_size == 0 ? 1 : buffer_size) {}

Result<std::optional<std::string>> LineReader::read_line() {
  if (finished_) return std::optional<std::string>();
  std::string line;
  for (;;) {
    if (begin_ < end_) {
      const char* start = buffer_.data() + begin_;
      // With a buffer of 4, "abcdef\n" arrives as "abcd" and "ef\n"; the first part waits in
      // `line` until the feed is found.
      const void* feed = std::memchr(start, '\n', end_ - begin_);
      if (feed != nullptr) {
        const char* stop = static_cast<const char*>(feed);
        line.append(start, stop);
        begin_ += static_cast<std::size_t>(stop - start) + 1;
        // Checked on the joined line, so a "\r" that ended the previous buffer is removed too.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return std::optional<std::string>(std::move(line));
      }
      line.append(start, end_ - begin_);
      begin_ = end_ = 0;
    }
    auto n = source_.read_some(buffer_.data(), buffer_.size());
    if (!n) {
      finished_ = true;
      return Error{n.error()};
    }
    if (*n == 0) {
      // A last line without a feed is still returned; the next call reports the end.
      finished_ = true;
      if (line.empty()) return std::optional<std::string>();
      return std::optional<std::string>(std::move(line));
    }
    begin_ = 0;
    end_ = *n;
  }
}

}  // namespace vantora
