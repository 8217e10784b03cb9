#pragma once
// The system calls of the Linux process layer that tests replace to inject failures a real child cannot
// produce (a pipe read that fails). The program never replaces them.
#include <sys/types.h>

#include <cstddef>

namespace vantora::posix_calls {

using ReadCall = ssize_t (*)(int fd, void* buffer, std::size_t size);

// Sets the call pipe reads use (nullptr: read(2) itself); returns the one it replaces.
ReadCall replace_read(ReadCall call);

}  // namespace vantora::posix_calls
