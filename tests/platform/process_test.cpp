#include "platform/process.hpp"

#include "platform/linux/posix_calls.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vantora {
namespace {

using ::testing::HasSubstr;

// A file name in the test's temp folder, removed at the end.
struct TempFile {
  std::string path = ::testing::TempDir() + "vantora-process-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  ~TempFile() { std::remove(path.c_str()); }
};

ChildCommand shell(std::string script, std::vector<std::string> extra = {}) {
  ChildCommand command{"sh", {"-c", std::move(script), "sh"}};
  for (auto& arg : extra) command.args.push_back(std::move(arg));
  return command;
}

// Whether a pipe's read end is at end of stream right now, without blocking: true when no process
// holds a write end any more.
bool at_end_of_stream(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  char byte;
  ssize_t n;
  do {
    n = ::read(fd, &byte, 1);
  } while (n < 0 && errno == EINTR);
  ::fcntl(fd, F_SETFL, flags);
  return n == 0;
}

// A child that runs until the test ends it; only tests kill children.
struct Blocker {
  PipedChild child;
  explicit Blocker(PipedChild started) : child(std::move(started)) {}
  Blocker(const Blocker&) = delete;
  Blocker& operator=(const Blocker&) = delete;
  ~Blocker() {
    if (child.pid() > 0) ::kill(child.pid(), SIGKILL);
  }  // the child's own destructor reaps it
};

std::unique_ptr<Blocker> start_blocker() {
  auto child = spawn_piped(ChildCommand{"sleep", {"3600"}});
  if (!child.ok()) {
    ADD_FAILURE() << child.error();
    return nullptr;
  }
  return std::make_unique<Blocker>(std::move(*child));
}

TEST(ChildProcess, CapturesBothOutputsWholeWithoutDeadlock) {
  // Megabytes on standard error first: a reader that drained standard output to its end first would
  // wait for ever on a child blocked writing standard error.
  auto run = run_captured(shell("head -c 3000000 /dev/zero | tr '\\0' e >&2; "
                                "head -c 4000000 /dev/zero | tr '\\0' o; "
                                "head -c 1000000 /dev/zero | tr '\\0' E >&2"));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, 0);
  ASSERT_EQ(run->out.size(), 4000000u);
  ASSERT_EQ(run->err.size(), 4000000u);
  EXPECT_EQ(run->out.find_first_not_of('o'), std::string::npos);
  EXPECT_EQ(run->err.substr(0, 3000000).find_first_not_of('e'), std::string::npos);
  EXPECT_EQ(run->err.substr(3000000).find_first_not_of('E'), std::string::npos);
}

TEST(ChildProcess, PassesArgumentsUnchangedAndGivesEmptyInput) {
  // Arguments travel as a list: blanks, quotes and shell characters reach the child as they are.
  auto run = run_captured(shell("printf '[%s]' \"$@\"; cat", {"a b", "q\"uote", "", "$HOME;|*", "Güncelleme"}));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->out, "[a b][q\"uote][][$HOME;|*][Güncelleme]");
  EXPECT_EQ(run->exit_code, 0);
}

struct ExitCase {
  const char* name;
  std::string script;
  std::int32_t expected;
};

class ChildExitCode : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ChildExitCode, ReadsTheFullCode) {
  auto run = run_captured(shell(GetParam().script));
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->exit_code, GetParam().expected);

  auto child = spawn_piped(shell(GetParam().script));
  ASSERT_TRUE(child.ok()) << child.error();
  auto code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, ChildExitCode,
    ::testing::Values(
        ExitCase{"zero", "echo 0 >&3; exit 0", 0},
        ExitCase{"reboot_3010", "echo 3010 >&3; exit 194", 3010},
        ExitCase{"installed_reboot_unsigned", "echo 2316632329 >&3; exit 9", static_cast<std::int32_t>(0x8A150109u)},
        ExitCase{"installed_reboot_signed", "echo -1978334967 >&3; exit 9", static_cast<std::int32_t>(0x8A150109u)},
        ExitCase{"no_package_found", "echo 2316632084 >&3; exit 20", static_cast<std::int32_t>(0x8A150014u)},
        ExitCase{"no_report_uses_status", "exit 7", 7},
        ExitCase{"garbage_report_uses_status", "echo abc >&3; exit 5", 5},
        ExitCase{"report_beyond_32_bits_uses_status", "echo 4294967296 >&3; exit 6", 6},
        // A child that failed by its status is never turned into a success by what it wrote.
        ExitCase{"zero_report_but_failed_status", "echo 0 >&3; exit 1", 1},
        // Ended by a signal: 128 + the signal number, whatever was reported before.
        ExitCase{"killed", "kill -KILL $$", 128 + SIGKILL},
        ExitCase{"reported_zero_then_killed", "echo 0 >&3; kill -TERM $$", 128 + SIGTERM}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, DescendantHoldingTheCodePipeDoesNotBlockTheWait) {
  // The background child keeps descriptor 3 (and the outputs) open; waiting for the shell itself must
  // still give its reported code at once.
  auto child = spawn_piped(shell("sleep 3600 >/dev/null 2>&1 & echo $! >&2; echo 3010 >&3; exit 194"));
  ASSERT_TRUE(child.ok()) << child.error();
  auto code = child->wait();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 3010);
  LineReader err(child->err());
  auto line = err.read_line();
  ASSERT_TRUE(line.ok() && line->has_value());
  ::kill(std::stoi(**line), SIGKILL);
}

// Whether a process is gone (or only a zombie nobody reaps any more).
bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return true;
  auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

bool wait_for_end(pid_t pid) {
  for (int i = 0; i < 400 && !process_ended(pid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return process_ended(pid);
}

// The run limit leaves a loaded machine time to start the shell and its children before it strikes.
QueryLimits short_limits() {
  QueryLimits limits;
  limits.pipe_grace = std::chrono::milliseconds(200);
  limits.run_limit = std::chrono::seconds(2);
  limits.output_cap = std::size_t{1} << 20;
  return limits;
}

// A grace test must end at the grace, never at the run limit, however slowly the child starts.
QueryLimits grace_limits() {
  QueryLimits limits = short_limits();
  limits.run_limit = std::chrono::seconds(60);
  return limits;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(QueryBounds, ADescendantHoldingTheOutputsGetsAGraceThenTheRunGoesOn) {
  // The background sleep inherits both outputs and would keep them open for a minute.
  const auto start = std::chrono::steady_clock::now();
  auto run = run_captured(shell("sleep 60 & echo $! >&2; echo found; echo 3010 >&3; exit 194"), grace_limits());
  const double took = seconds_since(start);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run->out, "found\n");
  EXPECT_EQ(run->exit_code, 3010);
  EXPECT_LT(took, 30.0);
  // The leftover is not the query's to end.
  const pid_t leftover = std::stoi(run->err);
  EXPECT_FALSE(process_ended(leftover));
  ::kill(leftover, SIGKILL);
}

TEST(QueryBounds, AQueryPastTheRunLimitIsEndedWithEverythingItStarted) {
  TempFile pid_file;
  const struct {
    const char* label;
    std::string script;
  } cases[] = {
      {"still printing", "sleep 60 & echo $! > \"$1\"; while :; do echo tick; sleep 0.05; done"},
      {"outputs closed, still running", "exec >&- 2>&-; sleep 60 & echo $! > \"$1\"; sleep 60"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    std::remove(pid_file.path.c_str());
    const auto start = std::chrono::steady_clock::now();
    auto run = run_captured(shell(c.script, {pid_file.path}), short_limits());
    EXPECT_LT(seconds_since(start), 30.0);
    ASSERT_FALSE(run.ok());
    EXPECT_EQ(run.error(), query_run_limit_error("sh", short_limits().run_limit));
    std::ifstream pid_text(pid_file.path);
    pid_t grandchild = 0;
    ASSERT_TRUE(pid_text >> grandchild);
    EXPECT_TRUE(wait_for_end(grandchild)) << "the query's own child was left running";
  }
}

TEST(QueryBounds, OutputBeyondTheCapEndsTheQuery) {
  const std::size_t cap = short_limits().output_cap;
  auto at_cap = run_captured(shell("head -c " + std::to_string(cap) + " /dev/zero"), short_limits());
  ASSERT_TRUE(at_cap.ok()) << at_cap.error();
  EXPECT_EQ(at_cap->out.size(), cap);

  auto over = run_captured(shell("head -c " + std::to_string(cap / 2) + " /dev/zero >&2; cat /dev/zero"),
                           short_limits());
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), query_output_cap_error("sh", cap));
  EXPECT_EQ(query_output_cap_error("winget.exe", query_output_cap),
            "\"winget.exe\" çıktısı 32 MiB sınırını aştı; başlattığı süreçlerle birlikte durduruldu.");
  EXPECT_EQ(query_run_limit_error("winget.exe", query_run_limit),
            "\"winget.exe\" 10 dakika içinde bitmedi; başlattığı süreçlerle birlikte durduruldu.");
}

// A read of a query's output that fails is reported like a failure to start it: the program goes on, and
// the child is ended rather than left writing into a pipe nobody reads.
TEST(QueryBounds, AFailedOutputReadIsReportedAndTheProgramGoesOn) {
  static std::atomic<int> reads{0};
  reads = 0;
  posix_calls::ReadCall real = posix_calls::replace_read([](int fd, void* buffer, std::size_t size) -> ssize_t {
    if (reads.fetch_add(1) == 0) return ::read(fd, buffer, size);
    errno = EIO;
    return -1;
  });
  TempFile pid_file;
  auto run = run_captured(shell("echo $$ > \"$1\"; echo first; sleep 0.2; while :; do echo more; sleep 0.05; done",
                                {pid_file.path}),
                          short_limits());
  posix_calls::replace_read(real);
  ASSERT_FALSE(run.ok());
  EXPECT_THAT(run.error(), HasSubstr("\"sh\" çıktısı okunamadı: "));
  EXPECT_THAT(run.error(), HasSubstr(std::strerror(EIO)));
  std::ifstream pid_text(pid_file.path);
  pid_t child = 0;
  ASSERT_TRUE(pid_text >> child);
  EXPECT_TRUE(wait_for_end(child));
}

TEST(ChildProcess, MissingProgramIsAClearStartError) {
  ChildCommand command{"vantora-no-such-program.exe", {"--version"}};
  auto run = run_captured(command);
  ASSERT_FALSE(run.ok());
  EXPECT_THAT(run.error(), HasSubstr("\"vantora-no-such-program.exe\""));
  EXPECT_THAT(run.error(), HasSubstr("bulunamadı"));
  auto child = spawn_piped(command);
  ASSERT_FALSE(child.ok());
  EXPECT_EQ(child.error(), run.error());
}

TEST(ChildProcess, ChildInheritsNoOtherDescriptorOfTheProgram) {
  // A descriptor opened without close-on-exec (as some libraries do) must not reach a child either.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  auto blocker = start_blocker();
  ASSERT_TRUE(blocker);
  ::close(fds[1]);
  EXPECT_TRUE(at_end_of_stream(fds[0]));
  ::close(fds[0]);
}

TEST(ChildProcessConcurrency, ChildrenStartedTogetherNeverHoldEachOthersPipes) {
  // One thread keeps starting long-running children while this one runs short ones to completion.
  // Reading a short child's outputs ends only when no process holds their write ends any more, so a
  // long-running child that kept a copy would make this test hang instead of finishing.
  constexpr int rounds = 40;
  std::vector<std::unique_ptr<Blocker>> blockers;
  blockers.reserve(rounds);
  std::thread starter([&] {
    for (int i = 0; i < rounds; ++i) blockers.push_back(start_blocker());
  });
  for (int i = 0; i < rounds; ++i) {
    auto run = run_captured(shell("echo short"));
    ASSERT_TRUE(run.ok()) << run.error();
    EXPECT_EQ(run->out, "short\n");
  }
  starter.join();
  // Every long-running child was still running: its own output is not at its end.
  for (const auto& blocker : blockers) {
    ASSERT_TRUE(blocker);
    EXPECT_FALSE(at_end_of_stream(blocker->child.out().native_handle()));
  }
}

TEST(ChildProcessConcurrency, TwoReaderThreadsTakeBothPipesLineByLine) {
  auto child = spawn_piped(shell("i=0; while [ $i -lt 2000 ]; do echo out$i; echo err$i >&2; i=$((i+1)); done; "
                                 "echo 3010 >&3; exit 1"));
  ASSERT_TRUE(child.ok()) << child.error();
  std::vector<std::string> out_lines, err_lines;
  auto pump = [](PipeReader pipe, std::vector<std::string>& lines) {
    LineReader reader(pipe);
    for (;;) {
      auto line = reader.read_line();
      if (!line.ok() || !line->has_value()) return;
      lines.push_back(std::move(**line));
    }
  };
  std::thread out_thread(pump, std::move(child->out()), std::ref(out_lines));
  std::thread err_thread(pump, std::move(child->err()), std::ref(err_lines));
  auto code = child->wait();
  out_thread.join();
  err_thread.join();
  ASSERT_TRUE(code.ok()) << code.error();
  EXPECT_EQ(*code, 3010);
  ASSERT_EQ(out_lines.size(), 2000u);
  ASSERT_EQ(err_lines.size(), 2000u);
  EXPECT_EQ(out_lines[1999], "out1999");
  EXPECT_EQ(err_lines[0], "err0");
}

struct LineCase {
  const char* name;
  std::string input;
  std::size_t buffer;
  std::vector<std::string> lines;
};

class LineReaderCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReaderCases, CutsAtLineFeeds) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  const std::string& input = GetParam().input;
  ASSERT_LT(input.size(), 60000u);  // fits in the pipe, so it can be written before reading
  ASSERT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(fds[1]);
  PipeReader pipe(fds[0]);
  LineReader reader(pipe, GetParam().buffer);
  std::vector<std::string> lines;
  for (;;) {
    auto line = reader.read_line();
    ASSERT_TRUE(line.ok()) << line.error();
    if (!line->has_value()) break;
    lines.push_back(**line);
  }
  EXPECT_EQ(lines, GetParam().lines);
  auto after = reader.read_line();
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(after->has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineReaderCases,
    ::testing::Values(LineCase{"empty", "", 8, {}}, LineCase{"one", "one\n", 8, {"one"}},
                      LineCase{"last_without_feed", "a\nb", 8, {"a", "b"}},
                      LineCase{"crlf", "a\r\nb\r\n", 8, {"a", "b"}},
                      LineCase{"only_one_cr_dropped", "x\r\r\n", 8, {"x\r"}},
                      LineCase{"lone_cr_is_no_line_end", "p1\rp2\rp3\n", 2, {"p1\rp2\rp3"}},
                      LineCase{"cr_at_end_without_feed_stays", "z\r", 8, {"z\r"}},
                      LineCase{"blank_lines", "\n\n", 8, {"", ""}},
                      LineCase{"bytes_undecoded", "\xff\xfe ok\n\xc3\n", 8, {"\xff\xfe ok", "\xc3"}},
                      LineCase{"line_longer_than_buffer", std::string(20000, 'z') + "\ntail", 7,
                               {std::string(20000, 'z'), "tail"}},
                      LineCase{"feed_on_buffer_edge", "abc\ndef\n", 4, {"abc", "def"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReader, ReadFailureIsReportedOnceThenEnds) {
  PipeReader closed;  // no descriptor: every read fails
  LineReader reader(closed);
  auto first = reader.read_line();
  ASSERT_FALSE(first.ok());
  EXPECT_FALSE(first.error().empty());
  auto second = reader.read_line();
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->has_value());
}

}  // namespace
}  // namespace vantora
