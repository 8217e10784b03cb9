#pragma once
// The number of threads this test process has right now (Linux: the entries of /proc/self/task).
#include <dirent.h>

#include <cstddef>

namespace vantora::test_support {

inline std::size_t live_thread_count() {
  std::size_t count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return 0;
  while (dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
  ::closedir(tasks);
  return count;
}

}  // namespace vantora::test_support
