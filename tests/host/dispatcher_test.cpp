// The dispatcher against a windowless shell and recording bodies: which names it takes, how arguments are
// read and refused, and what the ten commands answered on the event-loop thread do to the queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plan.hpp"
#include "core/versions.hpp"
#include "core/runner.hpp"
#include "core/store.hpp"
#include "host/app_handle.hpp"
#include "host/async_pool.hpp"
#include "host/commands_args.hpp"
#include "host/dispatcher.hpp"
#include "tests/support/fake_shell.hpp"
#include "tests/support/page_args.hpp"
#include "tests/support/live_threads.hpp"

namespace vantora {
namespace {

namespace fs = std::filesystem;
using test_support::FakeReply;
using test_support::FakeShell;
using test_support::page_args;
using test_support::PageReply;
using ::testing::HasSubstr;

// Sends named requests through the dispatcher and checks the reply text, the recorded calls and
// the shared queue. `recording_bodies` fills `CommandBodies` with functions that note their call
// and give fixed answers, and they are reached only after the arguments were read. The snapshot,
// log, cancel and exit commands work instead on the `AppState` that `SetUp` puts into the app.
// `calls_` and the `last_` members carry what a body saw back to the test, and `call` waits for
// the pool to go idle before they are read. Tests change the state directly to imitate a run.
class DispatcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) / ("vantora-dispatch-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    auto state = std::make_shared<AppState>();
    state->db_path = dir_ / "kestro.sqlite3";
    state->cache_dir = dir_;
    state->background_state = std::make_shared<BackgroundState>();
    // Taken before ownership moves into the app; the pointer stays good as long as `app_` keeps
    // the state.
    state_ = state.get();
    app_.manage(std::move(state));
  }
  void TearDown() override {
    // Waits first: a task still running could use the database in the folder that is removed next.
    pool_.wait_idle();
    fs::remove_all(dir_);
  }

  // Bodies that record their call and answer something recognisable.
  CommandBodies recording_bodies() {
    CommandBodies bodies;
    bodies.clear_history = [this](AppState&) { return note("clear_history"); };
    // Echoes the settings as they were read. A call with only `intervalHours` 12 therefore replies
    // 12 with the three flags at their default `true`.
    bodies.set_background_settings = [this](AppState&, const Settings& settings) -> Result<Settings> {
      (void)note("set_background_settings");
      return settings;
    };
    bodies.request_background_check = [this](HostApp&) { (void)note("request_background_check"); };
    bodies.open_catalog_link = [this](HostApp&, const std::optional<std::string>& tool) {
      (void)note("open_catalog_link:" + tool.value_or("<null>"));
      return Status{};
    };
    bodies.scan_tools = [this](AppHandle&) -> Result<std::vector<Detection>> {
      (void)note("scan_tools");
      return std::vector<Detection>{Detection{"git", "installed", "2.44.0", "Git.Git", {}, std::nullopt}};
    };
    bodies.system_info = [this] {
      (void)note("system_info");
      return SystemInfo{"Windows 11", "x86_64", "v1.9.2", true};
    };
    bodies.check_updates = [this](AppHandle&) -> Result<std::vector<UpdateRecord>> {
      (void)note("check_updates");
      // Fails on purpose, so that the error reply of a slow command is covered as well; its text
      // must arrive unchanged.
      return Error{"Güncellemeler denetlenemedi. WinGet kaynağını ve bağlantını kontrol et."};
    };
    bodies.test_notification = [this](AppHandle&) { return note("test_notification"); };
    // Puts both arguments into the note, so a swap of tool and package would show in `calls()`.
    bodies.package_versions = [this](AppHandle&, const std::string& tool,
                                     const std::string& package) -> Result<std::vector<std::string>> {
      (void)note("package_versions:" + tool + ":" + package);
      return std::vector<std::string>{"2.45.1", "2.44.0"};
    };
    bodies.start_operation = [this](AppHandle&, const StartOperationRequest& request) {
      (void)note("start_operation");
      last_operation_ = request;
      return Status{};
    };
    bodies.start_version_installation = [this](AppHandle&, const StartVersionRequest& request) {
      (void)note("start_version_installation");
      last_version_request_ = request;
      return Status{};
    };
    return bodies;
  }

  PageReply call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
    auto reply = std::make_shared<FakeReply>();
    // `invoke` returns whether it took the name. The command's own success or failure is only in
    // the reply.
    EXPECT_TRUE(dispatcher_.invoke(CommandRequest{name, page_args(args), reply})) << name;
    PageReply answer = reply->wait();
    // The pool must be idle before counting: a second reply, or a note still being written, could
    // otherwise come after the check.
    pool_.wait_idle();
    EXPECT_EQ(reply->reply_count(), 1) << name;
    return answer;
  }

  // Records a body's call; returns success for bodies that answer with a status.
  Status note(std::string call) {
    {
      // Bodies can run on pool threads as well as on the test's own, so the list is guarded here
      // and in `calls`.
      std::lock_guard lock(calls_mutex_);
      calls_.push_back(std::move(call));
    }
    return Status{};
  }
  std::vector<std::string> calls() {
    std::lock_guard lock(calls_mutex_);
    return calls_;
  }
  std::string stored_row() {
    // Reads through a connection of its own, so only what was really saved to the file is seen,
    // not the queue in memory.
    Result<StoreConnection> connection = open_store(state_->db_path);
    EXPECT_TRUE(connection.ok());
    Result<Snapshot> loaded = load_snapshot(connection.value());
    EXPECT_TRUE(loaded.ok());
    return serialize_snapshot(loaded.value()).value();
  }

  fs::path dir_;
  FakeShell shell_;
  HostApp app_{shell_};
  AppState* state_ = nullptr;
  AsyncPool pool_;
  std::mutex calls_mutex_;
  std::vector<std::string> calls_;
  StartOperationRequest last_operation_;
  StartVersionRequest last_version_request_;
  // Last, since its initializer needs the app and the pool. The bodies it gets capture `this` and
  // use the members above when called.
  Dispatcher dispatcher_{app_, pool_, recording_bodies()};
};

TEST_F(DispatcherTest, TakesOnlyTheSeventeenExactNames) {
  EXPECT_EQ(command_names().size(), 17u);
  // Near misses: changed case, a space at either end, a cut-off name, a plural and a plugin
  // command. Matching has to be exact, with no trimming or folding.
  for (const char* name : {"Get_snapshot", "get_snapshot ", " get_snapshot", "get_snap", "", "GET_SNAPSHOT",
                           "request_background_checks", "start_version_install", "plugin:app|version"}) {
    auto reply = std::make_shared<FakeReply>();
    EXPECT_FALSE(dispatcher_.invoke(CommandRequest{name, page_args(nlohmann::json::object()), reply})) << name;
    pool_.wait_idle();
    // A name that is not taken leaves the reply untouched, so answering is left to the caller that
    // got `false`.
    EXPECT_FALSE(reply->given().has_value()) << name;
  }
  EXPECT_TRUE(calls().empty());
}

TEST_F(DispatcherTest, EveryCommandRepliesOnceInItsForm) {
  struct Case {
    std::string name;
    nlohmann::json args;
    PageReply expected;
  };
  // Sixteen of the seventeen commands; `exit_after_current` has tests of its own below because its
  // outcome depends on whether a run is active. `{}` as arguments makes a null value, which the
  // loop turns into an empty object.
  const std::vector<Case> cases = {
      {"get_snapshot", {}, {true, R"({"jobs":[],"active":false,"cancelRequested":false})"}},
      {"get_job_logs", {{"ids", {"1-0"}}}, {true, "{}"}},
      {"start_operation",
       {{"toolIds", {"git"}}, {"action", "install"}, {"agreementsAccepted", true}, {"expectedVersions", nlohmann::json::object()}},
       {true, "null"}},
      {"cancel_remaining", {}, {true, "null"}},
      {"clear_history", {}, {true, "null"}},
      {"scan_tools",
       {},
       {true, R"([{"toolId":"git","status":"installed","version":"2.44.0","packageId":"Git.Git","installations":[],"issue":null}])"}},
      {"system_info", {}, {true, R"({"os":"Windows 11","arch":"x86_64","wingetVersion":"v1.9.2","supported":true})"}},
      {"check_updates", {}, {false, "Güncellemeler denetlenemedi. WinGet kaynağını ve bağlantını kontrol et."}},
      {"get_update_status",
       {},
       {true, R"({"updates":[],"checkedAt":null,"checking":false,"error":null,"notificationError":null})"}},
      {"get_package_versions", {{"toolId", "git"}, {"packageId", "Git.Git"}}, {true, R"(["2.45.1","2.44.0"])"}},
      {"start_version_installation",
       {{"toolId", "git"}, {"packageId", "Git.Git"}, {"version", "2.44.0"}, {"agreementsAccepted", true}},
       {true, "null"}},
      {"get_background_settings",
       {},
       {true, R"({"keepRunning":true,"autoCheck":true,"notifications":true,"intervalHours":6})"}},
      {"set_background_settings",
       {{"settings", {{"intervalHours", 12}}}},
       {true, R"({"keepRunning":true,"autoCheck":true,"notifications":true,"intervalHours":12})"}},
      {"request_background_check", {}, {true, "null"}},
      {"test_notification", {}, {true, "null"}},
      {"open_catalog_link", {{"toolId", "git"}}, {true, "null"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(c.name, c.args.is_null() ? nlohmann::json::object() : c.args), c.expected);
  }
  EXPECT_EQ(last_operation_.toolIds, std::vector<std::string>{"git"});
  EXPECT_TRUE(last_operation_.agreementsAccepted);
  EXPECT_TRUE(last_operation_.packageIds.empty());
  EXPECT_EQ(last_version_request_.version, "2.44.0");
  EXPECT_FALSE(last_version_request_.replacement.has_value());
  EXPECT_THAT(calls(), ::testing::Contains("package_versions:git:Git.Git"));
}

TEST_F(DispatcherTest, RefusesBadArgumentsBeforeAnyBodyRuns) {
  const nlohmann::json operation = {
      {"toolIds", {"git"}}, {"action", "install"}, {"agreementsAccepted", true}, {"expectedVersions", nlohmann::json::object()}};
  const nlohmann::json version = {
      {"toolId", "git"}, {"packageId", "Git.Git"}, {"version", "2.44.0"}, {"agreementsAccepted", true}};
  // `base` is taken by value, so each case alters its own copy and breaks one thing in an
  // otherwise good request.
  auto with = [](nlohmann::json base, const std::string& key, nlohmann::json value) {
    base[key] = std::move(value);
    return base;
  };
  auto without = [](nlohmann::json base, const std::string& key) {
    base.erase(key);
    return base;
  };
  struct Case {
    std::string name;
    nlohmann::json args;
    std::string key;
    std::string reason;  // part of the reader's description; empty for a missing key
  };
  // The cases cover a missing key, a null or wrong type where a value is required, an unknown word
  // and a bad element inside a list or map. `Install` fails as `remove` does, so actions are
  // case-sensitive. A one-element list for `replacement` fails by length, because a two-element
  // list is a valid form of it.
  const std::vector<Case> cases = {
      {"get_package_versions", {{"toolId", "git"}}, "packageId", ""},
      {"get_package_versions", {{"packageId", "Git.Git"}}, "toolId", ""},
      {"get_package_versions", {{"toolId", 5}, {"packageId", "Git.Git"}}, "toolId", "invalid type"},
      {"get_package_versions", {{"toolId", nullptr}, {"packageId", "Git.Git"}}, "toolId", "invalid type"},
      {"start_operation", with(operation, "action", "Install"), "action", "unknown variant"},
      {"start_operation", with(operation, "action", "remove"), "action", "unknown variant"},
      {"start_operation", with(operation, "toolIds", "git"), "toolIds", "invalid type"},
      {"start_operation", with(operation, "toolIds", {"git", 3}), "toolIds", "invalid type"},
      {"start_operation", with(operation, "agreementsAccepted", "true"), "agreementsAccepted", "invalid type"},
      {"start_operation", without(operation, "expectedVersions"), "expectedVersions", ""},
      {"start_operation", with(operation, "expectedVersions", {{"git", 2}}), "expectedVersions", "invalid type"},
      {"start_operation", with(operation, "packageIds", {"Git.Git"}), "packageIds", "invalid type"},
      {"start_operation", without(operation, "toolIds"), "toolIds", ""},
      {"start_version_installation", without(version, "version"), "version", ""},
      {"start_version_installation", with(version, "replacement", {"x"}), "replacement", "invalid length"},
      {"start_version_installation", with(version, "replacement", 7), "replacement", "invalid type"},
      {"start_version_installation", without(version, "agreementsAccepted"), "agreementsAccepted", ""},
      {"set_background_settings", nlohmann::json::object(), "settings", ""},
      {"set_background_settings", {{"settings", "x"}}, "settings", "invalid type"},
      {"set_background_settings", {{"settings", {{"intervalHours", -1}}}}, "settings", "invalid"},
      {"open_catalog_link", {{"toolId", 7}}, "toolId", "invalid type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    PageReply reply = call(c.name, c.args);
    EXPECT_FALSE(reply.ok);
    // The text has to name both the command and the argument, so a failed call can be traced from
    // the message alone.
    EXPECT_THAT(reply.text, HasSubstr("`" + c.name + "`"));
    EXPECT_THAT(reply.text, HasSubstr("`" + c.key + "`"));
    if (!c.reason.empty()) {
      EXPECT_THAT(reply.text, HasSubstr(c.reason));
    }
  }
  EXPECT_TRUE(calls().empty());
}

// Arguments come as the page message was parsed, once: a key given twice counts with its last value, and a
// record inside an argument refuses a member given twice, as every record does.
TEST_F(DispatcherTest, ArgumentsAreReadAsTheMessageWasParsed) {
  // Takes raw text because a `nlohmann::json` object cannot hold the same key twice, which is the
  // very input needed here.
  auto call_text = [&](const std::string& name, std::string_view args) {
    auto reply = std::make_shared<FakeReply>();
    EXPECT_TRUE(dispatcher_.invoke(CommandRequest{name, json_read::parse(args).value(), reply}));
    PageReply answer = reply->wait();
    pool_.wait_idle();
    return answer;
  };
  // The last value wins for a whole argument: `toolId` is first 7, which would be refused, then
  // `git`, which the body receives.
  EXPECT_EQ(call_text("open_catalog_link", R"({"toolId":7,"toolId":"git"})"), (PageReply{true, "null"}));
  // Inside the settings record the same repetition is an error, even though both values have the
  // right type.
  PageReply repeated = call_text("set_background_settings", R"({"settings":{"autoCheck":true,"autoCheck":false}})");
  EXPECT_FALSE(repeated.ok);
  EXPECT_THAT(repeated.text, HasSubstr("`settings`"));
  EXPECT_THAT(repeated.text, HasSubstr("duplicate field `autoCheck`"));
  EXPECT_EQ(calls(), std::vector<std::string>{"open_catalog_link:git"});
}

TEST_F(DispatcherTest, OptionalArgumentsMayBeLeftOutOrNull) {
  const nlohmann::json operation = {{"toolIds", {"git"}},
                                    {"action", "upgrade"},
                                    {"agreementsAccepted", false},
                                    {"expectedVersions", {{"git", "2.45.1"}}}};
  nlohmann::json with_null = operation;
  with_null["packageIds"] = nullptr;
  nlohmann::json with_channels = operation;
  with_channels["packageIds"] = {{"git", "Git.Git"}};
  for (const auto& args : {operation, with_null}) {
    EXPECT_EQ(call("start_operation", args), (PageReply{true, "null"}));
    EXPECT_TRUE(last_operation_.packageIds.empty());
    EXPECT_EQ(last_operation_.action, JobAction::upgrade);
    EXPECT_EQ(last_operation_.expectedVersions.at("git"), "2.45.1");
  }
  EXPECT_EQ(call("start_operation", with_channels), (PageReply{true, "null"}));
  EXPECT_EQ(last_operation_.packageIds.at("git"), "Git.Git");

  nlohmann::json version = {
      {"toolId", "git"}, {"packageId", "Git.Git"}, {"version", "2.44.0"}, {"agreementsAccepted", true}};
  // Three forms of `replacement`: null means none, an object is read by member names with `extra`
  // ignored, and a two-string list is read in order as package id and version. The last two give
  // the same value.
  const std::vector<std::pair<nlohmann::json, std::optional<VersionReplacement>>> replacements = {
      {nullptr, std::nullopt},
      {{{"packageId", "Git.Git"}, {"version", "2.45.1"}, {"extra", 1}}, VersionReplacement{"Git.Git", "2.45.1"}},
      {{"Git.Git", "2.45.1"}, VersionReplacement{"Git.Git", "2.45.1"}},
  };
  for (const auto& [value, expected] : replacements) {
    version["replacement"] = value;
    EXPECT_EQ(call("start_version_installation", version), (PageReply{true, "null"}));
    EXPECT_EQ(last_version_request_.replacement, expected);
  }

  EXPECT_EQ(call("open_catalog_link", nlohmann::json::object()), (PageReply{true, "null"}));
  EXPECT_EQ(call("open_catalog_link", {{"toolId", nullptr}}), (PageReply{true, "null"}));
  EXPECT_EQ(calls(), (std::vector<std::string>{"start_operation", "start_operation", "start_operation",
                                               "start_version_installation", "start_version_installation",
                                               "start_version_installation", "open_catalog_link:<null>",
                                               "open_catalog_link:<null>"}));
}

TEST_F(DispatcherTest, GetSnapshotRepliesTheQueueAsStored) {
  // Fields not set here show their defaults in the reply, such as `action` as `install` and the
  // missing package id as null.
  Job job;
  job.id = "1700000000000-0";
  job.toolId = "git";
  job.status = "installing";
  job.message = "Kuruluyor";
  job.logs = {"İndiriliyor…", "%LOCALAPPDATA%\\Temp"};
  job.createdAt = 1700000000000;
  // The cast keeps the bits and reads them as signed: 0x8A150109 is 2316632329, and less
  // 4294967296 that is -1978334967, the number expected in the reply.
  job.exitCode = static_cast<std::int32_t>(0x8A150109u);
  {
    std::lock_guard lock(state_->queue_mutex);
    state_->queue.jobs.push_back(job);
    state_->queue.active = true;
  }
  EXPECT_EQ(call("get_snapshot"),
            (PageReply{true,
                       R"({"jobs":[{"id":"1700000000000-0","toolId":"git","status":"installing","message":"Kuruluyor",)"
                       R"("logs":["İndiriliyor…","%LOCALAPPDATA%\\Temp"],"createdAt":1700000000000,)"
                       R"("exitCode":-1978334967,"rebootRequired":false,"action":"install","targetVersion":null,)"
                       R"("packageId":null,"dependsOn":null}],"active":true,"cancelRequested":false})"}));
}

// What a poll that names its revision gets, as the page follows the queue.
TEST_F(DispatcherTest, GetSnapshotSinceARevisionRepliesOnlyWhatChanged) {
  // Pushes straight into the queue and announces nothing, so a later poll has to find the new job
  // by looking at the queue itself.
  auto add_job = [&](std::string id, std::string_view status) {
    Job job;
    job.id = std::move(id);
    job.toolId = "git";
    job.status = std::string(status);
    job.createdAt = 1700000000000;
    std::lock_guard lock(state_->queue_mutex);
    state_->queue.jobs.push_back(std::move(job));
  };
  // Polls with the revision the page holds and returns the parsed reply. A poll with nothing new
  // replies `null`, so that case is checked with `call` directly instead.
  auto since = [&](const std::string& revision) {
    PageReply reply = call("get_snapshot", {{"since", revision}});
    EXPECT_TRUE(reply.ok) << reply.text;
    return nlohmann::json::parse(reply.text);
  };
  auto ids = [](const nlohmann::json& reply) {
    std::vector<std::string> out;
    for (const auto& job : reply["jobs"]) out.push_back(job["id"].get<std::string>());
    return out;
  };
  add_job("1-0", job_status::succeeded);
  add_job("2-0", job_status::installing);
  // Makes the later `cancel_remaining` set its flag; without an active run it would clear it.
  state_->queue.active = true;

  // Nothing held yet: every job, as a new line.
  nlohmann::json first = since("");
  EXPECT_TRUE(first["reset"].get<bool>());
  EXPECT_EQ(ids(first), (std::vector<std::string>{"1-0", "2-0"}));
  EXPECT_TRUE(first["active"].get<bool>());
  const std::string held = first["revision"];
  // Polling again with the revision just received finds no change, and the whole reply is `null`.
  EXPECT_EQ(call("get_snapshot", {{"since", held}}), (PageReply{true, "null"}));

  // A changed job and an added one, nothing else.
  ASSERT_TRUE(update_job_status(*state_, "2-0", job_status::verifying, "Doğrulanıyor").ok());
  add_job("2-1", job_status::queued);
  nlohmann::json changed = since(held);
  EXPECT_FALSE(changed["reset"].get<bool>());
  // Job `1-0` is left out since it did not change; `2-0` and `2-1` come in queue order.
  EXPECT_EQ(ids(changed), (std::vector<std::string>{"2-0", "2-1"}));
  EXPECT_EQ(changed["jobs"][0]["status"], "verifying");
  EXPECT_NE(changed["revision"], held);

  // Only a flag: no job, the flags and a new revision.
  EXPECT_EQ(call("cancel_remaining"), (PageReply{true, "null"}));
  nlohmann::json flags = since(changed["revision"]);
  EXPECT_TRUE(flags["jobs"].empty());
  EXPECT_TRUE(flags["cancelRequested"].get<bool>());

  // Without the argument the reply keeps its old shape.
  EXPECT_EQ(call("get_snapshot").text, serialize_snapshot(state_->queue).value());

  // Clearing the history starts a new line: a revision from before gets the whole (empty) queue.
  {
    std::lock_guard lock(state_->queue_mutex);
    state_->queue.active = false;
  }
  ASSERT_TRUE(clear_history(*state_).ok());
  // This revision was current until the clear, yet the reply must say `reset`, or the page would
  // keep showing the jobs it already holds.
  nlohmann::json cleared = since(flags["revision"]);
  EXPECT_TRUE(cleared["reset"].get<bool>());
  EXPECT_TRUE(cleared["jobs"].empty());

  // So does a new start over the same stored queue.
  add_job("3-0", job_status::succeeded);
  const std::string before_restart = since(cleared["revision"])["revision"];
  FakeShell shell;
  HostApp restarted(shell);
  auto restarted_state = std::make_shared<AppState>();
  restarted_state->background_state = std::make_shared<BackgroundState>();
  // Copies only the queue. What the first state knew about revisions stays behind, as it would
  // when the program ends.
  restarted_state->queue = app_.state().queue;
  restarted.manage(restarted_state);
  Dispatcher restarted_dispatcher(restarted, pool_, recording_bodies());
  auto reply = std::make_shared<FakeReply>();
  restarted_dispatcher.invoke(CommandRequest{"get_snapshot", page_args({{"since", before_restart}}), reply});
  nlohmann::json after_restart = nlohmann::json::parse(reply->wait().text);
  EXPECT_TRUE(after_restart["reset"].get<bool>());
  EXPECT_EQ(ids(after_restart), (std::vector<std::string>{"3-0"}));

  PageReply refused = call("get_snapshot", {{"since", 7}});
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.text, HasSubstr("`since`"));
}

// A page with a long history reads it without the finished jobs' logs and asks for the logs it shows.
TEST_F(DispatcherTest, FinishedLogsAreLeftOutWhenAskedAndReadByJobId) {
  {
    std::lock_guard lock(state_->queue_mutex);
    for (auto [id, status, line] : {std::tuple{"1-0", job_status::succeeded, "bitti"},
                                    std::tuple{"2-0", job_status::installing, "sürüyor"}}) {
      Job job;
      job.id = id;
      job.toolId = "git";
      job.status = std::string(status);
      job.logs = {line};
      job.createdAt = 1700000000000;
      state_->queue.jobs.push_back(job);
    }
  }
  // Looks for the `logs` key itself: logs left out are absent from the job, not sent as an empty
  // list.
  auto logs_held = [](const nlohmann::json& reply) {
    std::vector<bool> out;
    for (const auto& job : reply["jobs"]) out.push_back(job.contains("logs"));
    return out;
  };
  struct SnapshotCase {
    const char* name;
    nlohmann::json args;
    std::vector<bool> logs_held;  // empty: refused
  };
  // Only `false` drops logs, and only those of the finished job, so `{false, true}` stands for
  // `1-0` without and `2-0` with its line. It works with and without `since`. A string is refused,
  // not read as a flag.
  const std::vector<SnapshotCase> snapshot_cases = {
      {"left out", nlohmann::json::object(), {true, true}},
      {"null", {{"finishedLogs", nullptr}}, {true, true}},
      {"true, new line", {{"since", ""}, {"finishedLogs", true}}, {true, true}},
      {"false, new line", {{"since", ""}, {"finishedLogs", false}}, {false, true}},
      {"false, whole", {{"finishedLogs", false}}, {false, true}},
      {"not a flag", {{"since", ""}, {"finishedLogs", "hayır"}}, {}},
  };
  for (const SnapshotCase& c : snapshot_cases) {
    SCOPED_TRACE(c.name);
    PageReply reply = call("get_snapshot", c.args);
    if (c.logs_held.empty()) {
      EXPECT_FALSE(reply.ok);
      EXPECT_THAT(reply.text, HasSubstr("`finishedLogs`"));
      continue;
    }
    ASSERT_TRUE(reply.ok) << reply.text;
    EXPECT_EQ(logs_held(nlohmann::json::parse(reply.text)), c.logs_held);
  }
  EXPECT_EQ(call("get_snapshot").text, serialize_snapshot(state_->queue).value());

  // Fills the request to its limit. Unknown ids and repeats count towards the limit, though only
  // `1-0` yields an entry.
  std::vector<std::string> most(max_job_log_ids, "yok");
  most.front() = "1-0";
  struct LogsCase {
    const char* name;
    nlohmann::json args;
    PageReply expected;
  };
  // Ids that match no job are skipped without an error. The reply puts `1-0` before `2-0`, though
  // they were asked for the other way round.
  const std::vector<LogsCase> logs_cases = {
      {"known and unknown ids", {{"ids", {"2-0", "yok", "1-0"}}}, {true, R"({"1-0":["bitti"],"2-0":["sürüyor"]})"}},
      {"none", {{"ids", nlohmann::json::array()}}, {true, "{}"}},
      {"as many as allowed", {{"ids", most}}, {true, R"({"1-0":["bitti"]})"}},
  };
  for (const LogsCase& c : logs_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call("get_job_logs", c.args), c.expected);
  }
  // One id over the limit, and the whole request is refused rather than cut short.
  most.push_back("1-0");
  for (const nlohmann::json& refused : {nlohmann::json::object(), nlohmann::json{{"ids", "1-0"}},
                                        nlohmann::json{{"ids", {1}}}, nlohmann::json{{"ids", most}}}) {
    PageReply reply = call("get_job_logs", refused);
    EXPECT_FALSE(reply.ok) << refused;
    EXPECT_THAT(reply.text, HasSubstr("`ids`")) << refused;
  }
}

TEST_F(DispatcherTest, CancelRemainingFollowsTheRunAndAlwaysSaves) {
  struct Case {
    bool active;
    bool stale_flag;
    bool expected_flag;
  };
  // The columns are active, flag before and flag after. Idle with a leftover `true` ends at
  // `false`; a run with `false` ends at `true`. The flag simply follows `active`.
  for (const Case c : {Case{false, true, false}, Case{false, false, false}, Case{true, false, true}}) {
    {
      std::lock_guard lock(state_->queue_mutex);
      state_->queue.active = c.active;
      state_->queue.cancelRequested = c.stale_flag;
    }
    // Without the old file, the row read below can only come from this call's own save.
    fs::remove(state_->db_path);
    EXPECT_EQ(call("cancel_remaining"), (PageReply{true, "null"}));
    EXPECT_EQ(state_->queue.cancelRequested, c.expected_flag);
    EXPECT_EQ(stored_row(), serialize_snapshot(state_->queue).value());
  }
  EXPECT_TRUE(shell_.exit_codes().empty());
}

TEST_F(DispatcherTest, ExitAfterCurrentExitsAtOnceWhenIdle) {
  EXPECT_EQ(call("exit_after_current"), (PageReply{true, "null"}));
  EXPECT_EQ(shell_.exit_codes(), std::vector<int>{0});
  // The flag is for a run that still has to end; with the exit already requested it stays unset.
  EXPECT_FALSE(state_->exit_after_current);
}

TEST_F(DispatcherTest, ExitAfterCurrentDuringARunSetsBothFlagsEvenWhenTheSaveFails) {
  state_->queue.active = true;
  EXPECT_EQ(call("exit_after_current"), (PageReply{true, "null"}));
  EXPECT_TRUE(state_->queue.cancelRequested);
  EXPECT_TRUE(state_->exit_after_current);
  // The row holds the cancel flag, so the save came after the flag was set.
  EXPECT_EQ(stored_row(), R"({"jobs":[],"active":true,"cancelRequested":true})");
  EXPECT_TRUE(shell_.exit_codes().empty());

  // A database path that is a folder cannot be opened (this also holds when the tests run as root).
  state_->db_path = dir_ / "not-a-file";
  fs::create_directories(state_->db_path);
  // Both flags go back to false, or the values from the first call would pass the checks after the
  // failed save.
  state_->queue.cancelRequested = false;
  state_->exit_after_current = false;
  PageReply reply = call("exit_after_current");
  EXPECT_FALSE(reply.ok);
  EXPECT_THAT(reply.text, ::testing::StartsWith("Geçmiş açılamadı: "));
  // Both are set although the reply is an error: the failed save does not undo the stop, and the
  // exit waits for the run.
  EXPECT_TRUE(state_->queue.cancelRequested);
  EXPECT_TRUE(state_->exit_after_current);
  EXPECT_TRUE(shell_.exit_codes().empty());
}

// A thousand scans waiting on WinGet: a few threads, `system_info` still answered, and every call the pool
// cannot take answered with an error instead of ending the program.
TEST_F(DispatcherTest, AFloodOfScansStaysOnAFewThreadsAndEveryCallIsAnswered) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Keeps the recording bodies and replaces only the scan, which now blocks until `release` is
  // set. The shared future lets one `set_value` free every waiting scan.
  CommandBodies bodies = recording_bodies();
  bodies.scan_tools = [released](AppHandle&) -> Result<std::vector<Detection>> {
    released.wait();
    return std::vector<Detection>{};
  };
  AsyncPoolLimits limits = default_async_pool_limits();
  limits.max_queued_per_lane = 600;
  AsyncPool pool(limits);
  Dispatcher flooded(app_, pool, std::move(bodies));

  const std::size_t threads_before = test_support::live_thread_count();
  std::vector<std::shared_ptr<FakeReply>> scans;
  for (int i = 0; i < 1000; ++i) {
    scans.push_back(std::make_shared<FakeReply>());
    ASSERT_TRUE(flooded.invoke(CommandRequest{"scan_tools", page_args(nlohmann::json::object()), scans.back()}));
  }
  const std::size_t threads_during = test_support::live_thread_count();
  auto info = std::make_shared<FakeReply>();
  // Sent while the scans are held. It has its own lane, so the full scan queue cannot hold it up.
  ASSERT_TRUE(flooded.invoke(CommandRequest{"system_info", page_args(nlohmann::json::object()), info}));
  EXPECT_TRUE(info->wait().ok);
  EXPECT_LT(threads_during - threads_before, 100u);

  int refused = 0;
  for (const auto& scan : scans) {
    // Accepted scans are all still blocked, so a scan that already has a reply must be a refused
    // one.
    if (auto given = scan->given()) {
      EXPECT_EQ(given->text.rfind("`scan_tools` komutu şu anda sıraya alınamadı", 0), 0u) << given->text;
      ++refused;
    }
  }
  // The lane can hold 600 queued scans plus one running per worker. If there were 4 workers, that
  // would be 604 of 1000, so at least 396 must have been refused.
  EXPECT_GE(refused, 1000 - 600 - static_cast<int>(limits.workers_per_lane));

  release.set_value();
  pool.wait_idle();
  // Accepted scans reply after the release and refused ones replied before it, but none may reply
  // twice or not at all.
  for (const auto& scan : scans) EXPECT_EQ(scan->reply_count(), 1);
}

TEST_F(DispatcherTest, BodiesThatAreMissingAnswerWithAClearText) {
  FakeShell shell;
  HostApp app(shell);
  AsyncPool pool;
  // The bodies are empty `std::function` objects and the app has no state yet, so two different
  // errors can be told apart below.
  Dispatcher bare(app, pool, CommandBodies{});
  auto early = std::make_shared<FakeReply>();
  ASSERT_TRUE(bare.invoke(CommandRequest{"get_snapshot", page_args(nlohmann::json::object()), early}));
  // `get_snapshot` needs no body, but it does need the state, which has not been given to the app.
  EXPECT_EQ(early->wait(), (PageReply{false, state_not_ready_error("get_snapshot")}));

  app.manage(std::make_shared<AppState>());
  auto scan = std::make_shared<FakeReply>();
  ASSERT_TRUE(bare.invoke(CommandRequest{"scan_tools", page_args(nlohmann::json::object()), scan}));
  // With the state in place the missing body is what is left to report; it is answered with a
  // text, not by calling an empty function, which would throw.
  EXPECT_EQ(scan->wait(), (PageReply{false, command_unavailable_error("scan_tools")}));
  pool.wait_idle();
}

}  // namespace
}  // namespace vantora
