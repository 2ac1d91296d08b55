// The updater end to end: the program installed with `cmake --install`, a newer build of it
// packaged and signed with the tests' key, served by the account-server fake; the update
// replaces the installed folder and the program restarts on the new version.
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "fakes/account_server.h"
#include "fakes/fake_server.h"
#include "headless_program_test.h"

namespace quenlow::e2e {
namespace {

namespace fs = std::filesystem;

// Runs a tool to its end; answers its exit status.
int run_tool(const std::string& program, const std::vector<std::string>& args) {
  ChildProcess tool(program, args, {});
  tool.close_input();
  return tool.wait(std::chrono::seconds(60)).value_or(-1);
}

// `text` with its one occurrence of `from` replaced by `to` (of the same length).
std::string replaced_once(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(text.find(from, at + 1), std::string::npos);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class UpdateTest : public HeadlessProgramTest {
 protected:
  void SetUp() override {
    HeadlessProgramTest::SetUp();
    installed_ = root_ / "opt" / "quenlow";
    ASSERT_EQ(run_tool("cmake", {"--install", QUENLOW_BUILD_DIR, "--prefix", installed_}), 0);
    ASSERT_TRUE(fs::is_regular_file(installed_ / "share/quenlow/installed"));
    // The installed programs trust no key; the tests' own pair trusts the tests' key.
    for (const char* program : {"quenlow", "quenlow-window"}) {
      fs::copy_file(fs::path(QUENLOW_TEST_KEY_PROGRAMS) / program, installed_ / "bin" / program,
                    fs::copy_options::overwrite_existing);
    }
  }

  // Every path under `dir` with its contents.
  static std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& item : fs::recursive_directory_iterator(dir)) {
      out[item.path().lexically_relative(dir).string()] =
          item.is_regular_file() ? read(item.path()) : "<dir>";
    }
    return out;
  }

  // The installed folder as version `version` (the programs' one version constant rewritten)
  // with an extra release file, packed and signed; answers the package's file.
  fs::path make_package(const std::string& version,
                        const std::vector<std::string>& extra_tar = {}) {
    const fs::path stage = root_ / "stage";
    fs::remove_all(stage);
    fs::copy(installed_, stage, fs::copy_options::recursive);
    for (const char* program : {"bin/quenlow", "bin/quenlow-window"}) {
      write(stage / program, replaced_once(read(stage / program), std::string("0.1.9\0", 6),
                                           version + std::string("\0", 1)));
    }
    write(stage / "share/quenlow/release.txt", version + "\n");
    const fs::path package = root_ / ("quenlow-" + version + ".tar.gz");
    std::vector<std::string> args = extra_tar;
    args.insert(args.end(), {"-czf", package, "-C", stage, "."});
    EXPECT_EQ(run_tool("tar", args), 0);
    EXPECT_EQ(run_tool("minisign",
                       {"-S", "-s", fs::path(QUENLOW_TEST_KEY_DIR) / "test.key", "-m", package,
                        "-x", package.string() + ".minisig", "-t", "quenlow " + version}),
              0);
    return package;
  }

  void serve(const std::string& version, const fs::path& package) {
    server_.add("GET", "/downloads/quenlow.tar.gz",
                fakes::ScriptedResponse::text(200, read(package), "application/gzip"));
    fakes::account::add_app_latest(
        server_,
        fakes::ScriptedResponse::json(
            200, fakes::account::update_manifest(version, server_.url("/downloads/quenlow.tar.gz"),
                                                 read(package.string() + ".minisig"), "更快的启动")
                     .dump()));
  }

  void start_installed() {
    launch({}, {(installed_ / "bin/quenlow").native(), "--headless"});
    sign_in(server_.base_url());
  }

  // Waits until the child runs the program file now installed (the restart's exec).
  bool wait_for_exec_of_installed() {
    struct stat wanted {};
    if (::stat((installed_ / "bin/quenlow").c_str(), &wanted) != 0) return false;
    const std::string exe = "/proc/" + std::to_string(process_->pid()) + "/exe";
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
         std::chrono::steady_clock::now() < deadline;
         std::this_thread::sleep_for(std::chrono::milliseconds(20))) {
      struct stat running {};
      if (::stat(exe.c_str(), &running) == 0 && running.st_ino == wanted.st_ino &&
          running.st_dev == wanted.st_dev) {
        return true;
      }
    }
    return false;
  }

  fakes::FakeServer server_;
  fs::path installed_;
};

TEST_F(UpdateTest, InstallsTheNewVersionAndRestartsOnIt) {
  serve("0.2.0", make_package("0.2.0"));
  start_installed();
  EXPECT_EQ(call("plugin:app|version"), (Json{{"ok", "0.1.9"}}));
  Json checked = call("plugin:updater|check");
  ASSERT_TRUE(checked.contains("ok")) << checked.dump();
  EXPECT_EQ(checked["ok"]["version"], "0.2.0");
  EXPECT_EQ(checked["ok"]["currentVersion"], "0.1.9");
  EXPECT_EQ(checked["ok"]["body"], "更快的启动");

  EXPECT_EQ(call("plugin:updater|download_and_install"), (Json{{"ok", nullptr}}));
  std::vector<std::string> kinds;
  for (const Json& event : events()) {
    if (event["event"] == "updater://progress") kinds.push_back(event["payload"]["event"]);
  }
  ASSERT_GE(kinds.size(), 3u);
  EXPECT_EQ(kinds.front(), "Started");
  EXPECT_EQ(kinds.back(), "Finished");

  EXPECT_EQ(read(installed_ / "share/quenlow/release.txt"), "0.2.0\n");
  ASSERT_TRUE(wait_for_exec_of_installed());
  EXPECT_EQ(call("plugin:app|version"), (Json{{"ok", "0.2.0"}}));
  std::vector<std::string> beside;
  for (const auto& item : fs::directory_iterator(installed_.parent_path())) {
    beside.push_back(item.path().filename().string());
  }
  EXPECT_EQ(beside, std::vector<std::string>{"quenlow"});
}

TEST_F(UpdateTest, AnOlderPackageAndATamperedOneLeaveTheFolderAsItWas) {
  const auto before = snapshot(installed_);
  serve("0.1.8", make_package("0.1.8"));
  start_installed();
  EXPECT_EQ(call("plugin:updater|check"), (Json{{"ok", nullptr}}));
  EXPECT_EQ(call("plugin:updater|download_and_install"),
            (Json{{"err", "没有可安装的更新，请先检查更新"}}));

  // Signed, then changed on the way.
  const fs::path package = make_package("0.2.0");
  const std::string signature = read(package.string() + ".minisig");
  make_package("0.2.0", {"--exclude", "./share/quenlow/release.txt"});
  write(package.string() + ".minisig", signature);
  serve("0.2.0", package);
  EXPECT_TRUE(call("plugin:updater|check").contains("ok"));
  EXPECT_EQ(call("plugin:updater|download_and_install"),
            (Json{{"err", "更新安装包签名校验失败，未安装"}}));
  EXPECT_EQ(snapshot(installed_), before);
  EXPECT_EQ(call("plugin:app|version"), (Json{{"ok", "0.1.9"}}));
}

// A manifest that names 0.3.0 for a genuinely signed 0.1.8 package: the signature names the
// version, so the install is refused before anything is downloaded or unpacked.
TEST_F(UpdateTest, AnOlderSignedPackageUnderANewerVersionIsRefused) {
  const auto before = snapshot(installed_);
  serve("0.3.0", make_package("0.1.8"));
  start_installed();
  Json checked = call("plugin:updater|check");
  ASSERT_TRUE(checked.contains("ok")) << checked.dump();
  EXPECT_EQ(checked["ok"]["version"], "0.3.0");
  EXPECT_EQ(
      call("plugin:updater|download_and_install"),
      (Json{{"err", "更新安装包签名中的版本 v0.1.8 与更新信息中的版本 v0.3.0 不符，未安装"}}));
  EXPECT_EQ(snapshot(installed_), before);
  EXPECT_EQ(call("plugin:app|version"), (Json{{"ok", "0.1.9"}}));
  for (const auto& request : server_.requests()) {
    EXPECT_NE(request.path, "/downloads/quenlow.tar.gz");
  }
}

// A download or an unpack killed half-way leaves its entries beside the folder; the installed
// program removes them when it starts.
TEST_F(UpdateTest, TheInstalledProgramRemovesWhatAKilledInstallLeft) {
  const fs::path beside = installed_.parent_path();
  write(beside / ".quenlow.download-k1LLed", "half a package");
  fs::create_directories(beside / ".quenlow.update-k1LLed/bin");
  write(beside / ".quenlow.update-k1LLed/bin/quenlow", "half a program");
  start_installed();
  auto only_the_folder = [&] {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(beside)) {
      names.push_back(item.path().filename().string());
    }
    return names == std::vector<std::string>{"quenlow"};
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!only_the_folder() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(only_the_folder());
}

// The programs as `cmake --install` puts them trust no key: the check shows the update, the
// install is refused and nothing is downloaded.
TEST_F(UpdateTest, TheProgramAsBuiltForUsersTrustsNoKey) {
  const fs::path built = fs::path(QUENLOW_BINARY).parent_path();
  for (const char* program : {"quenlow", "quenlow-window"}) {
    fs::copy_file(built / program, installed_ / "bin" / program,
                  fs::copy_options::overwrite_existing);
  }
  const auto before = snapshot(installed_);
  serve("0.2.0", make_package("0.2.0"));
  start_installed();
  Json checked = call("plugin:updater|check");
  ASSERT_TRUE(checked.contains("ok")) << checked.dump();
  EXPECT_EQ(checked["ok"]["version"], "0.2.0");
  EXPECT_EQ(call("plugin:updater|download_and_install"),
            (Json{{"err", "此版本没有内置更新签名公钥，无法安装更新"}}));
  EXPECT_EQ(snapshot(installed_), before);
  for (const auto& request : server_.requests()) {
    EXPECT_NE(request.path, "/downloads/quenlow.tar.gz");
  }
}

}  // namespace
}  // namespace quenlow::e2e
