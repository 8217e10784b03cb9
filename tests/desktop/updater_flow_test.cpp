// The page's self-update calls against a feed on the loopback interface: what is offered, what is
// downloaded, and that nothing unverified ever replaces the program's file.
#include "platform/linux/gtk/updater.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/fake_shell.hpp"
#include "tests/support/loopback_http.hpp"
#include "tests/support/minisign_signer.hpp"
#include "tests/support/page_args.hpp"

namespace vantora {
namespace {

using nlohmann::json;
using test_support::FakeReply;
using test_support::FakeShell;
using test_support::LoopbackHttp;
using test_support::MinisignSigner;
using test_support::PageReply;

// Drives an updater through check, download and install against a local feed, with the program
// file on disk as the final judge. A check replies with an offer whose `rid` the download needs,
// and the download replies with a second handle that the install needs beside the first, so the
// calls must come in that order. The fixture's signer supplies both the updater's public key and
// the good signatures in the manifest. Tests differ in what they publish and in which step they
// expect to be refused.
const std::string kOldProgram = "old program bytes";
const std::string kNewProgram = "new program bytes, version 0.2.0";

// A file that cannot be opened reads as an empty string, which equals neither program text, so a
// lost file fails the comparisons too.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class UpdaterFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("updater-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    program_ = folder_ / "vantora";
    // The temporary stream closes at the end of this statement, so the old bytes are on disk
    // before a test starts.
    std::ofstream(program_, std::ios::binary) << kOldProgram;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // The feed's manifest for this platform, pointing at /payload.
  void publish(const std::string& version, const std::string& signature) {
    json entry = {{"url", feed_.url("/payload")}, {"signature", signature}};
    json manifest = {{"version", version}, {"platforms", {{std::string(update_platform_key()), entry}}}};
    feed_.put("/latest.json", manifest.dump());
  }

  // With no guard given, an empty function is passed on and installs go ahead unasked.
  std::unique_ptr<Updater> updater(std::function<Status()> guard = {}) {
    return std::make_unique<Updater>(shell_, ShellUpdaterSettings{"0.1.0", feed_.url("/latest.json"),
                                                                  signer_.pubkey_b64(), program_.string(),
                                                                  std::move(guard)});
  }

  // `handle` only tells whether it took the command; the outcome comes through the reply, which
  // `wait` hands back once it is given.
  PageReply call(Updater& u, const std::string& command, json args = json::object()) {
    auto reply = std::make_shared<FakeReply>();
    EXPECT_TRUE(u.handle(command, test_support::page_args(args), reply)) << command;
    return reply->wait();
  }

  std::filesystem::path folder_;
  std::filesystem::path program_;
  LoopbackHttp feed_;
  MinisignSigner signer_;
  FakeShell shell_;
};

TEST_F(UpdaterFlow, FeedWithoutANewerVersionOffersNothing) {
  // The same version, an older one, and the same one with a leading `v`: `v0.1.0` has to compare
  // equal to the running `0.1.0`, not as newer.
  for (const char* version : {"0.1.0", "0.0.9", "v0.1.0"}) {
    publish(version, signer_.sign(kNewProgram));
    auto u = updater();
    // No offer is a success with the text `null`, not an error.
    EXPECT_EQ(call(*u, "plugin:updater|check"), (PageReply{true, "null"})) << version;
  }
  EXPECT_EQ(read_file(program_), kOldProgram);
}

TEST_F(UpdaterFlow, VerifiedDownloadReportsProgressAndInstallReplacesTheProgram) {
  feed_.put("/payload", kNewProgram);
  publish("0.2.0", signer_.sign(kNewProgram));
  auto u = updater();

  PageReply offered = call(*u, "plugin:updater|check");
  ASSERT_TRUE(offered.ok) << offered.text;
  json update = json::parse(offered.text);
  EXPECT_EQ(update["version"], "0.2.0");
  EXPECT_EQ(update["currentVersion"], "0.1.0");

  PageReply downloaded =
      call(*u, "plugin:updater|download", {{"rid", update["rid"]}, {"onEvent", {{"__channel", "__channel:7"}}}});
  ASSERT_TRUE(downloaded.ok) << downloaded.text;
  std::size_t received = 0;
  std::vector<std::string> kinds;
  for (const auto& [event, payload] : shell_.events()) {
    ASSERT_EQ(event, "__channel:7");
    json message = json::parse(payload);
    kinds.push_back(message["event"].get<std::string>());
    if (message["event"] == "Started") {
      EXPECT_EQ(message["data"]["contentLength"], kNewProgram.size());
    }
    if (message["event"] == "Progress") {
      // Chunks may come in any number; their lengths must add up to the payload's 32 bytes.
      received += message["data"]["chunkLength"].get<std::size_t>();
    }
  }
  ASSERT_FALSE(kinds.empty());
  EXPECT_EQ(kinds.front(), "Started");
  EXPECT_EQ(kinds.back(), "Finished");
  EXPECT_EQ(received, kNewProgram.size());
  EXPECT_EQ(read_file(program_), kOldProgram) << "a download alone installs nothing";

  // The download's reply text is itself the JSON handle of the held bytes, so it is parsed before
  // it goes back as `bytesRid`.
  json install = {{"updateRid", update["rid"]}, {"bytesRid", json::parse(downloaded.text)}};
  EXPECT_EQ(call(*u, "plugin:updater|install", install), (PageReply{true, "null"}));
  EXPECT_EQ(read_file(program_), kNewProgram);
}

// Each way a download can fail verification: nothing is handed out, so nothing can be installed.
TEST_F(UpdaterFlow, DownloadThatDoesNotVerifyIsNeverInstalled) {
  // A second key pair: its signatures are well formed but do not belong to the public key the
  // updater was given.
  MinisignSigner stranger;
  struct Case {
    const char* name;
    std::string served;
    std::string signature;
  };
  // One case each for wrong bytes, wrong key and wrong format. In the first, the feed serves one
  // byte more than was signed, 33 instead of 32.
  const Case cases[] = {
      {"bytes changed after signing", kNewProgram + "!", signer_.sign(kNewProgram)},
      {"signed by another key", kNewProgram, stranger.sign(kNewProgram)},
      {"signature is not minisign", kNewProgram, test_support::base64("not a signature")},
  };
  for (const Case& c : cases) {
    feed_.put("/payload", c.served);
    publish("0.2.0", c.signature);
    auto u = updater();
    PageReply offered = call(*u, "plugin:updater|check");
    // The check still makes an offer with a bad signature; the refusal is expected only at the
    // download, when there are bytes to verify.
    ASSERT_TRUE(offered.ok) << c.name << ": " << offered.text;
    json update = json::parse(offered.text);
    PageReply downloaded = call(*u, "plugin:updater|download", {{"rid", update["rid"]}});
    EXPECT_FALSE(downloaded.ok) << c.name;
    // Whatever handle the page might guess, there are no bytes behind it.
    for (int guess = 0; guess < 4; ++guess) {
      EXPECT_FALSE(call(*u, "plugin:updater|install", {{"updateRid", update["rid"]}, {"bytesRid", guess}}).ok)
          << c.name;
    }
    EXPECT_EQ(read_file(program_), kOldProgram) << c.name;
  }
}

TEST_F(UpdaterFlow, InstallRefusedByTheProgramLeavesTheFileAlone) {
  feed_.put("/payload", kNewProgram);
  publish("0.2.0", signer_.sign(kNewProgram));
  const std::string refusal = "Bir işlem sürerken uygulama güncellenemez veya yeniden başlatılamaz.";
  // The return type is spelled out so that the `Error` converts to the `Status` a guard must
  // return. The lambda holds `refusal` by reference, which is declared before the updater and so
  // outlives it.
  auto u = updater([&]() -> Status { return Error{refusal}; });
  json update = json::parse(call(*u, "plugin:updater|check").text);
  PageReply downloaded = call(*u, "plugin:updater|download", {{"rid", update["rid"]}});
  // The guard does not stand in the way of a download; its refusal shows only at the install.
  ASSERT_TRUE(downloaded.ok) << downloaded.text;
  json install = {{"updateRid", update["rid"]}, {"bytesRid", json::parse(downloaded.text)}};
  EXPECT_EQ(call(*u, "plugin:updater|install", install), (PageReply{false, refusal}));
  EXPECT_EQ(read_file(program_), kOldProgram);
}

// Offers and payloads are released once used: memory does not grow with every check and download, and
// a handle the page already used leads nowhere.
TEST_F(UpdaterFlow, OffersAndPayloadsAreReleasedOnceUsed) {
  feed_.put("/payload", kNewProgram);
  publish("0.2.0", signer_.sign(kNewProgram));
  auto u = updater();
  json older = json::parse(call(*u, "plugin:updater|check").text);
  // The second check replaces the first offer, so `older` now holds a dead handle.
  json update = json::parse(call(*u, "plugin:updater|check").text);
  EXPECT_FALSE(call(*u, "plugin:updater|download", {{"rid", older["rid"]}}).ok) << "a superseded offer";

  PageReply downloaded = call(*u, "plugin:updater|download", {{"rid", update["rid"]}});
  ASSERT_TRUE(downloaded.ok) << downloaded.text;
  // A successful download uses up its offer, so the same `rid` finds nothing the second time.
  EXPECT_EQ(call(*u, "plugin:updater|download", {{"rid", update["rid"]}}),
            (PageReply{false, "Güncelleme bulunamadı; önce yeniden denetle."}));

  json install = {{"updateRid", update["rid"]}, {"bytesRid", json::parse(downloaded.text)}};
  EXPECT_EQ(call(*u, "plugin:updater|install", install), (PageReply{true, "null"}));
  EXPECT_EQ(call(*u, "plugin:updater|install", install), (PageReply{false, "İndirilmiş bir güncelleme yok."}));
}

// Without a release key nothing could be verified: the check says so before anything is downloaded.
TEST_F(UpdaterFlow, WithoutAReleaseKeyTheCheckRefusesBeforeAnyDownload) {
  feed_.put("/payload", kNewProgram);
  publish("0.2.0", signer_.sign(kNewProgram));
  Updater keyless(shell_, ShellUpdaterSettings{"0.1.0", feed_.url("/latest.json"), "", program_.string(), {}});
  EXPECT_EQ(call(keyless, "plugin:updater|check"),
            (PageReply{false, "Güncelleme anahtarı ayarlanmamış; güncelleme doğrulanamaz."}));
  // Not even the manifest was asked for, so the refusal comes ahead of any request to the feed.
  EXPECT_TRUE(feed_.requested().empty());
  EXPECT_EQ(read_file(program_), kOldProgram);
}

// The check and the connection read the address alike: a loopback-looking address whose host is really
// elsewhere is refused before any connection.
TEST_F(UpdaterFlow, AnAddressHidingItsHostIsRefused) {
  const std::string port = feed_.url("").substr(std::string("http://127.0.0.1:").size());
  feed_.put("/payload", kNewProgram);
  // What stands before the `@` is user information, not the host. With port 5000 the part
  // `localhost:5000` is a user name and password, and the host is what follows, though a check of
  // the leading text would read `localhost`.
  json entry = {{"url", "http://localhost:" + port + "@127.0.0.1:" + port + "/payload"},
                {"signature", signer_.sign(kNewProgram)}};
  feed_.put("/latest.json",
            json{{"version", "0.2.0"}, {"platforms", {{std::string(update_platform_key()), entry}}}}.dump());
  auto u = updater();
  json update = json::parse(call(*u, "plugin:updater|check").text);
  PageReply downloaded = call(*u, "plugin:updater|download", {{"rid", update["rid"]}});
  EXPECT_FALSE(downloaded.ok);
  EXPECT_EQ(downloaded.text.rfind("Güvenli olmayan güncelleme adresi reddedildi: ", 0), 0u) << downloaded.text;
  // The feed really listens at the true host, so a request that slipped through would show up here
  // as `/payload`.
  EXPECT_EQ(feed_.requested(), std::vector<std::string>{"/latest.json"});
}

TEST_F(UpdaterFlow, MissingFeedOrPayloadIsAnErrorText) {
  auto u = updater();
  PageReply missing_feed = call(*u, "plugin:updater|check");
  EXPECT_FALSE(missing_feed.ok);
  EXPECT_FALSE(missing_feed.text.empty());

  publish("0.2.0", signer_.sign(kNewProgram));  // no /payload served
  // The same updater recovers from the failed check and makes an offer once the manifest is there.
  json update = json::parse(call(*u, "plugin:updater|check").text);
  PageReply downloaded = call(*u, "plugin:updater|download", {{"rid", update["rid"]}});
  EXPECT_FALSE(downloaded.ok);
  EXPECT_FALSE(downloaded.text.empty());
  EXPECT_EQ(read_file(program_), kOldProgram);
}

}  // namespace
}  // namespace vantora
