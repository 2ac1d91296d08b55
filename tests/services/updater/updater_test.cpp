/*
 * Runs Updater against a scripted local HTTP server and a real program folder in a temporary
 * directory. The fixture lays out version 0.1.9, then tests serve a manifest whose signature
 * belongs to a package on the same server. A test calls check first, since download_and_install
 * works on the update that check found. Failures are compared by their exact message, and the
 * folder is compared with a snapshot taken in SetUp. The later tests cover the clean-up of
 * leftovers and the reasons an install is refused before any download.
 */
#include "services/updater/updater.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>

#include "core/temp_dir.h"
#include "fakes/account_server.h"
#include "fakes/fake_server.h"
#include "services/updater/update_error.h"
#include "services/updater/update_package.h"
#include "support/wait_limit.h"

namespace quenlow::services::updater {
namespace {

using testing::PackageEntry;
namespace fake = fakes::account;

// The manifest's URL, the package route and package_requested share this path. A test that
// replaces the package's answer must register the same path, or the download would still get the
// earlier answer.
constexpr const char* kPackagePath = "/packages/quenlow-0.2.0.tar.gz";

// The third field stays empty because these are regular files, not links. After an install the
// program folder must hold exactly these files and their parent folders.
const std::vector<PackageEntry> kNewProgram = {
    {"bin/quenlow", "#!/bin/sh\necho 0.2.0\n", "", 0755},
    {"bin/quenlow-window", "#!/bin/sh\necho window 0.2.0\n", "", 0755},
    {"share/quenlow/installed", "", "", 0644},
    {"share/quenlow/notes.txt", "new in 0.2.0\n", "", 0644},
};

// The members are public because the arrange lambdas of the failure cases stand outside the class
// and use work_, key_ and server_ directly.
class UpdaterTest : public ::testing::Test {
 public:
  void SetUp() override {
    // The program folder is a child of the temporary directory, not the directory itself, so that
    // anything an install drops beside it shows up when install_dir_ is listed.
    root_ = install_dir_.path() / "quenlow";
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(root_ / "share/quenlow");
    std::ofstream(root_ / "bin/quenlow") << "#!/bin/sh\necho 0.1.9\n";
    std::filesystem::permissions(root_ / "bin/quenlow", std::filesystem::perms::owner_all);
    std::ofstream(root_ / kInstallMarker);
    // Taken after the last write, because expect_untouched compares the folder with this state. A
    // file added to the setup below this line would look like a change made by the updater.
    before_ = testing::snapshot(root_);
    session_->set({server_.base_url(), "token", "refresh", "user"});
  }

  // A package of `entries`, signed with the test key as the release of `comment`; answers its
  // signature file's text.
  std::string serve_package(const std::vector<PackageEntry>& entries,
                            const testing::TestKey* signer = nullptr,
                            const std::string& comment = "quenlow 0.2.0") {
    // The signature covers the bytes on disk, so the package is written before it is signed, and
    // the same file is then read back as the response body. Without a signer the fixture's own key
    // is used, the one whose public line updater() passes on.
    const auto file = work_.path() / "package.tar.gz";
    testing::write_package(file, entries);
    std::string signature = testing::sign(signer ? *signer : key_, file, comment);
    server_.add("GET", kPackagePath,
                fakes::ScriptedResponse::text(200, testing::read_file(file), "application/gzip"));
    return signature;
  }

  void serve_manifest(const std::string& version, const std::string& signature) {
    // The package URL points back at the same fake server. The notes hold a line break, so the
    // install test also shows that it comes through the JSON unchanged.
    fake::add_app_latest(
        server_, fakes::ScriptedResponse::json(
                     200, fake::update_manifest(version, server_.url(kPackagePath), signature,
                                                "修复了若干问题\n新增更新")
                              .dump()));
  }

  // Version, key and folder are overwritten whatever the caller passes; the other options, such as
  // the size cap and the stall timeout, go through as given. A test that needs another key or
  // folder has to build its Updater itself.
  Updater updater(UpdaterOptions options = {}) {
    options.current_version = "0.1.9";
    options.public_key = key_.public_line;
    // The lambda captures the fixture, so an Updater made here must not outlive the test.
    options.install_folder = [this] { return InstallFolder{root_, "quenlow"}; };
    return Updater(account::AccountClient(session_, nullptr, {}), nullptr, std::move(options));
  }

  // Whether the package was asked for.
  bool package_requested() const {
    for (const auto& request : server_.requests()) {
      if (request.path == kPackagePath) return true;
    }
    return false;
  }

  // The text the install fails with, empty when it installs.
  std::string install_failure(Updater& subject) {
    // Only UpdateError becomes text; another exception escapes and fails the test. Success gives
    // an empty string, so an install that goes through by mistake fails the comparison with the
    // expected message.
    try {
      subject.download_and_install({});
      return "";
    } catch (const UpdateError& error) {
      return error.what();
    }
  }

  // The result of check is dropped, so "an update was found" and "no update" both give an empty
  // string here. Tests that care about the difference call check directly.
  std::string check_failure(Updater& subject) {
    try {
      subject.check();
      return "";
    } catch (const UpdateError& error) {
      return error.what();
    }
  }

  // The program folder is as it was and nothing was left beside it.
  void expect_untouched() {
    // Two separate checks are needed: the snapshot covers what is inside the program folder, and
    // the listing below covers its siblings, where a download or an unpacked folder could be left.
    EXPECT_EQ(testing::snapshot(root_), before_);
    std::vector<std::string> beside;
    for (const auto& item : std::filesystem::directory_iterator(install_dir_.path())) {
      beside.push_back(item.path().filename().string());
    }
    // With a single expected name, the unspecified order of directory_iterator does not matter.
    EXPECT_EQ(beside, std::vector<std::string>{"quenlow"});
  }

  TempDir install_dir_;
  TempDir work_;
  std::filesystem::path root_;
  // The state expect_untouched compares with. The test of a successful install replaces it with
  // the new contents before calling that check.
  std::map<std::string, std::string> before_;
  // Members are built in the order of declaration and this one writes into work_, so it must stay
  // below it.
  testing::TestKey key_ = testing::make_key(work_.path());
  fakes::FakeServer server_;
  // The account clients are built on this shared session, so a test picks the server address, or
  // signs out, by changing it before it calls check.
  std::shared_ptr<account::AccountSession> session_ = std::make_shared<account::AccountSession>();
};

TEST_F(UpdaterTest, InstallsANewerSignedVersionWithItsProgress) {
  // The inner call runs first: it registers the package and returns the signature that the
  // manifest then carries.
  serve_manifest("0.2.0", serve_package(kNewProgram));
  Updater subject = updater();
  std::optional<AvailableUpdate> found = subject.check();
  ASSERT_TRUE(found);
  EXPECT_EQ(found->version_text, "0.2.0");
  EXPECT_EQ(found->notes, "修复了若干问题\n新增更新");
  EXPECT_EQ(found->date, "2026-12-01T08:00:00Z");
  EXPECT_EQ(found->raw["platforms"]["linux-x86_64"]["url"], server_.url(kPackagePath));

  std::vector<std::string> events;
  std::uint64_t received = 0;
  std::optional<std::uint64_t> length;
  // The observer records the order of the calls as names and adds up the sizes separately, so
  // order and amount can be checked independently.
  DownloadObserver observer{[&](std::optional<std::uint64_t> size) {
                              events.push_back("Started");
                              length = size;
                            },
                            [&](std::uint64_t chunk) {
                              // How many chunks arrive depends on how the body is split in
                              // transit, so a run of them is recorded once: Started, chunk, chunk,
                              // Finished becomes three events. Reading back() relies on Started
                              // having come first.
                              if (events.back() != "Progress") events.push_back("Progress");
                              received += chunk;
                            },
                            [&] { events.push_back("Finished"); }};
  EXPECT_EQ(subject.download_and_install(observer), root_ / "bin/quenlow");
  EXPECT_EQ(events, (std::vector<std::string>{"Started", "Progress", "Finished"}));
  ASSERT_TRUE(length);
  // Each call reports the size of one chunk, not a running total, so the sum has to equal the
  // length announced at the start.
  EXPECT_EQ(received, *length);

  std::map<std::string, std::string> expected;
  // Built from the package alone, so a file of 0.1.9 that survived the install would appear as an
  // extra path and fail the comparison.
  for (const PackageEntry& entry : kNewProgram) expected[entry.path] = entry.content;
  // The package has no entries for folders, yet the snapshot lists them, so they are added by
  // hand.
  for (const char* dir : {"bin", "share", "share/quenlow"}) expected[dir] = "<dir>";
  EXPECT_EQ(testing::snapshot(root_), expected);
  // The snapshot compares contents, not permissions, so the executable bit needs its own check.
  EXPECT_EQ(::access((root_ / "bin/quenlow").c_str(), X_OK), 0);
  before_ = expected;
  expect_untouched();  // no download or old folder left beside it
  // A finished install uses up the update that was found; a second one needs a new check.
  EXPECT_EQ(install_failure(subject), "没有可安装的更新，请先检查更新");
}

// The arrange function serves the package and fills in the signature, which the test then puts
// into the manifest. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores.
struct InstallFailureCase {
  const char* name;
  std::function<void(UpdaterTest&, std::string& signature)> arrange;
  const char* failure;
};

// UpdaterTest already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UpdaterInstallFailureTest : public UpdaterTest,
                                  public ::testing::WithParamInterface<InstallFailureCase> {};

// The package is arranged first because the manifest needs its signature. The manifest is well
// formed in each case, so check has to succeed and the failure has to come from the install.
TEST_P(UpdaterInstallFailureTest, ChangesNothing) {
  std::string signature;
  GetParam().arrange(*this, signature);
  serve_manifest("0.2.0", signature);
  Updater subject = updater();
  ASSERT_TRUE(subject.check());
  EXPECT_EQ(install_failure(subject), GetParam().failure);
  expect_untouched();
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UpdaterInstallFailureTest,
    ::testing::Values(
        InstallFailureCase{"SignedWithAnotherKey",
                           [](UpdaterTest& test, std::string& signature) {
                             // The second key may vanish with its folder when the lambda ends,
                             // since the signature is plain text by then. The updater still holds
                             // the fixture's public key.
                             TempDir other_dir;
                             testing::TestKey other = testing::make_key(other_dir.path());
                             signature = test.serve_package(kNewProgram, &other);
                           },
                           "更新安装包不是用受信任的密钥签名的，未安装"},
        InstallFailureCase{"TamperedTrustedComment",
                           [](UpdaterTest& test, std::string& signature) {
                             signature = test.serve_package(kNewProgram);
                             // The text replaced is 13 characters long and so is the new one. The
                             // package bytes still match; only the signed comment differs. The
                             // expected message is about the signature, not about 0.2.1 differing
                             // from 0.2.0, so the comment is verified before its version is
                             // compared.
                             signature.replace(signature.find("quenlow 0.2.0"), 13,
                                               "quenlow 0.2.1");
                           },
                           "更新安装包签名校验失败，未安装"},
        InstallFailureCase{"SignedWithoutAVersion",
                           [](UpdaterTest& test, std::string& signature) {
                             // The signature itself is valid here; its comment just names no
                             // version, which is refused instead of falling back to the manifest's
                             // version.
                             signature = test.serve_package(kNewProgram, nullptr,
                                                            "timestamp:1 file:quenlow.tar.gz");
                           },
                           "更新安装包的签名中没有版本号，未安装"},
        InstallFailureCase{
            "SignedAsAnotherVersion",
            [](UpdaterTest& test, std::string& signature) {
              // The versions must agree in full: a pre-release of 0.2.0 does not stand for 0.2.0.
              signature = test.serve_package(kNewProgram, nullptr, "quenlow 0.2.0-rc.1");
            },
            "更新安装包签名中的版本 v0.2.0-rc.1 与更新信息中的版本 v0.2.0 不符，未安装"},
        InstallFailureCase{"SignatureOfOtherBytes",
                           [](UpdaterTest& test, std::string& signature) {
                             // The right key and the right version, but for another file. The
                             // signature serve_package returns is dropped on purpose, so the
                             // manifest carries one that does not belong to the served bytes.
                             const auto other = test.work_.path() / "other.tar.gz";
                             testing::write_package(other, {{"bin/quenlow", "other", "", 0755}});
                             signature = testing::sign(test.key_, other, "quenlow 0.2.0");
                             test.serve_package(kNewProgram);
                           },
                           "更新安装包签名校验失败，未安装"},
        InstallFailureCase{"TruncatedDownload",
                           [](UpdaterTest& test, std::string& signature) {
                             // The genuine package is served first only to get its signature. The
                             // route added afterwards answers with a few bytes and then cuts the
                             // connection, and the message must blame the transfer, not the
                             // signature.
                             signature = test.serve_package(kNewProgram);
                             fakes::ScriptedResponse cut;
                             cut.writes = {{"\x1f\x8b partial", {}, ""}};
                             cut.cut_off = true;
                             test.server_.add_route({"GET", kPackagePath, {cut}, true, {}});
                           },
                           "下载更新失败，请检查网络后重试"},
        InstallFailureCase{"EntryOutsideTheFolder",
                           [](UpdaterTest& test, std::string& signature) {
                             // The bad entry comes last and the signature is valid, so the refusal
                             // comes from the path alone. The good entries before it must not
                             // reach the program folder either.
                             std::vector<PackageEntry> entries = kNewProgram;
                             entries.push_back({"../x", "escaped", "", 0644});
                             signature = test.serve_package(entries);
                           },
                           "更新安装包中含有不安全的路径：../x"},
        InstallFailureCase{
            "WithoutTheProgram",
            [](UpdaterTest& test, std::string& signature) {
              // Correctly signed and unpackable, but without bin/quenlow, so replacing the folder
              // would leave nothing to start.
              signature = test.serve_package({{"share/quenlow/installed", "", "", 0644}});
            },
            "更新安装包中没有程序文件 bin/quenlow，未安装"},
        InstallFailureCase{
            "PackageMissing",
            [](UpdaterTest& test, std::string& signature) {
              // The signature comes from a real package, so the manifest is accepted and the 404
              // is met only at the download.
              signature = test.serve_package(kNewProgram);
              test.server_.add_route(
                  {"GET", kPackagePath, {fakes::ScriptedResponse::text(404, "gone")}, true, {}});
            },
            "下载更新失败（HTTP 404）"}),
    [](const auto& row) { return std::string(row.param.name); });

// A chunked body of `count` writes of `size` bytes, then one held until `gate` opens (never, when
// the test does not open it): a reader that does not stop after its cap waits there.
fakes::ScriptedResponse chunked(int count, std::size_t size, const std::string& gate) {
  fakes::ScriptedResponse response;
  response.headers = {{"Content-Type", "application/octet-stream"}};
  for (int i = 0; i < count; ++i) response.writes.push_back({std::string(size, 'x'), {}, ""});
  // Only this last write names a gate; the ones before it are sent at once. With count 1 and size
  // 1024 a reader gets 1 KiB and then waits.
  response.writes.push_back({"end", {}, gate});
  return response;
}

// The answer is the whole reply to the request for the manifest, so a case can vary the status,
// the size and the pacing as well as the JSON.
struct CheckFailureCase {
  const char* name;
  fakes::ScriptedResponse answer;
  const char* failure;
};

class UpdaterCheckFailureTest : public UpdaterTest,
                                public ::testing::WithParamInterface<CheckFailureCase> {};

// The second expectation shows that a failed check leaves nothing pending: the install asks for a
// check instead of repeating the check's error.
TEST_P(UpdaterCheckFailureTest, ShowsWhyAndKeepsNothingToInstall) {
  fake::add_app_latest(server_, GetParam().answer);
  Updater subject = updater();
  EXPECT_EQ(check_failure(subject), GetParam().failure);
  EXPECT_EQ(install_failure(subject), "没有可安装的更新，请先检查更新");
  expect_untouched();
}

// The cap is 1 MiB, 1048576 bytes. One case sends a single byte more, all spaces, and must get the
// size message, not the one for unreadable JSON. The chunked case sends 17 writes of 64 KiB: 16 of
// them reach the cap exactly and the 17th passes it. Its last write never comes, so the reader
// must stop by counting and not by waiting for the end.
INSTANTIATE_TEST_SUITE_P(
    Manifests, UpdaterCheckFailureTest,
    ::testing::Values(
        CheckFailureCase{"NotJson", fakes::ScriptedResponse::text(200, "<html>oops</html>"),
                         "更新服务器返回的更新信息无法识别"},
        CheckFailureCase{"MissingVersion",
                         fakes::ScriptedResponse::json(200, R"({"platforms":{}})"),
                         "更新服务器返回的更新信息无法识别"},
        CheckFailureCase{
            "NotAVersion",
            fakes::ScriptedResponse::json(
                200, fake::update_manifest("latest", "http://127.0.0.1:1/p", "s").dump()),
            "更新信息中的版本号无效：latest"},
        CheckFailureCase{
            "OtherPlatformOnly",
            fakes::ScriptedResponse::json(200,
                                          fake::update_manifest("0.2.0", "http://127.0.0.1:1/p",
                                                                "s", "", "windows-x86_64")
                                              .dump()),
            "更新信息中没有适用于本平台（linux-x86_64）的安装包"},
        CheckFailureCase{"ServerError", fakes::ScriptedResponse::text(500, "boom"),
                         "更新服务器返回错误（HTTP 500）"},
        CheckFailureCase{"ManifestOverTheCap",
                         fakes::ScriptedResponse::json(200, std::string((1 << 20) + 1, ' ')),
                         "更新服务器返回的更新信息超过 1 MiB，未读取"},
        CheckFailureCase{"ChunkedManifestOverTheCap", chunked(17, 64 << 10, "never"),
                         "更新服务器返回的更新信息超过 1 MiB，未读取"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(UpdaterTest, AVersionNotNewerIsNoUpdate) {
  const std::string signature = serve_package(kNewProgram);
  // The same version, an older one, a pre-release of the running version, which sorts below it,
  // and the same version with a leading v. For these check returns nothing and does not throw.
  for (const char* version : {"0.1.9", "0.1.8", "0.1.9-rc.1", "v0.1.9"}) {
    serve_manifest(version, signature);
    Updater subject = updater();
    EXPECT_FALSE(subject.check()) << version;
    EXPECT_EQ(install_failure(subject), "没有可安装的更新，请先检查更新");
  }
  expect_untouched();
}

// A manifest naming a newer version may point at a genuinely signed older package: the
// version installed is the one its signature names, checked before anything is downloaded.
TEST_F(UpdaterTest, ARollbackUnderANewerVersionIsRefusedBeforeTheDownload) {
  // The check compares the manifest's 0.3.0 with the running 0.1.9 and so finds an update; the
  // 0.1.8 comes to light only when the install reads the signature's comment.
  serve_manifest("0.3.0", serve_package(kNewProgram, nullptr, "quenlow 0.1.8"));
  Updater subject = updater();
  ASSERT_TRUE(subject.check());
  EXPECT_EQ(install_failure(subject),
            "更新安装包签名中的版本 v0.1.8 与更新信息中的版本 v0.3.0 不符，未安装");
  // The signature travels in the manifest, so the mismatch can be found without fetching the
  // package. This pins that order.
  EXPECT_FALSE(package_requested());
  expect_untouched();
}

// The package here is only the reply to the download; the manifest still carries the signature of
// a real package.
struct DownloadBoundCase {
  const char* name;
  fakes::ScriptedResponse package;
  const char* failure;
};

class UpdaterDownloadBoundTest : public UpdaterTest,
                                 public ::testing::WithParamInterface<DownloadBoundCase> {};

// A package larger than the cap, or one that stops arriving, ends the transfer with a message and
// leaves nothing beside the folder.
TEST_P(UpdaterDownloadBoundTest, EndsTheTransferAndLeavesNothing) {
  serve_manifest("0.2.0", serve_package(kNewProgram));
  // Added after serve_package, so that this reply takes the place of the real package at the same
  // path.
  server_.add_route({"GET", kPackagePath, {GetParam().package}, true, {}});
  UpdaterOptions options;
  // The default cap is 512 MiB. With 1 MiB and one second the cases stay small and quick.
  options.max_package_bytes = 1 << 20;
  options.download_stall_timeout = std::chrono::seconds(1);
  Updater subject = updater(options);
  ASSERT_TRUE(subject.check());
  EXPECT_EQ(install_failure(subject), GetParam().failure);
  expect_untouched();
}

// The first body is one byte over the cap. The second would send 20 writes of 64 KiB, 1310720
// bytes, and passes the cap with the 17th. The third sends 1 KiB, far below the cap, and then
// falls silent, so only the stall timeout can end it.
INSTANTIATE_TEST_SUITE_P(Packages, UpdaterDownloadBoundTest,
                         ::testing::Values(
                             DownloadBoundCase{
                                 "LengthOverTheCap",
                                 fakes::ScriptedResponse::text(200, std::string((1 << 20) + 1, 'x'),
                                                               "application/gzip"),
                                 "更新安装包超过 1 MiB 的上限，未安装"},
                             DownloadBoundCase{"EndlessChunkedBody", chunked(20, 64 << 10, "never"),
                                               "更新安装包超过 1 MiB 的上限，未安装"},
                             DownloadBoundCase{"StalledBody", chunked(1, 1 << 10, "never"),
                                               "下载更新超时，已中止；请检查网络后重试"}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(UpdaterOptions, CapsTheManifestAndThePackage) {
  const UpdaterOptions options;
  EXPECT_EQ(options.max_manifest_bytes, 1u << 20);
  EXPECT_EQ(options.max_package_bytes, std::uint64_t{512} << 20);
}

// What a download or an unpack that was killed left beside the folder goes at the next start;
// an entry a running install holds stays, and so does everything of another naming.
TEST_F(UpdaterTest, RemovesWhatAnInstallCutShortLeftBesideTheFolder) {
  const std::filesystem::path beside = install_dir_.path();
  // The names to remove are the program folder's name behind a dot, the word download or update,
  // and six characters after the hyphen.
  std::ofstream(beside / ".quenlow.download-Ab3dE9") << "half a package";
  std::filesystem::create_directories(beside / ".quenlow.update-x7Yz0Q/bin");
  std::ofstream(beside / ".quenlow.update-x7Yz0Q/bin/quenlow") << "half a program";
  std::filesystem::create_directories(beside / ".quenlow.update-HeLd00");
  // A flock lock belongs to the open file description, so it also conflicts with a descriptor that
  // the clean-up opens in this same process. The lock stands in for an install that is still
  // running and must be held until the folder has been listed.
  const int held = ::open((beside / ".quenlow.update-HeLd00").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // Each name breaks the pattern in one way: a suffix of five characters, no leading dot and
  // another name, a word other than download or update, and another program's name.
  for (const char* kept : {".quenlow.download-short", "other.update-123456",
                           ".quenlow.notes-abcdef", ".other.download-Ab3dE9"}) {
    std::ofstream(beside / kept) << "kept";
  }

  // No check is needed first; the clean-up works from the install folder alone.
  updater().remove_leftovers();
  std::vector<std::string> left;
  for (const auto& item : std::filesystem::directory_iterator(beside)) {
    left.push_back(item.path().filename().string());
  }
  // directory_iterator gives no fixed order. Sorted by bytes, the names with a leading dot come
  // first.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".other.download-Ab3dE9", ".quenlow.download-short",
                                            ".quenlow.notes-abcdef", ".quenlow.update-HeLd00",
                                            "other.update-123456", "quenlow"}));
  ::close(held);
  EXPECT_EQ(testing::snapshot(root_), before_);
}

// A FIFO named like a leftover is never opened (an open would wait for a writer for good): the
// clean-up ends, removes the real leftovers and leaves the FIFOs.
TEST_F(UpdaterTest, AFifoNamedLikeALeftoverNeitherHoldsNorStopsTheCleanUp) {
  const std::filesystem::path beside = install_dir_.path();
  const std::vector<std::filesystem::path> fifos = {beside / ".quenlow.download-F1f0aa",
                                                    beside / ".quenlow.update-F1f0bb"};
  for (const auto& fifo : fifos) ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::ofstream(beside / ".quenlow.download-Zz9zz9") << "half a package";
  std::filesystem::create_directories(beside / ".quenlow.update-Yy8yy8/bin");

  // Declared before the future, so it is destroyed after it; the task uses this object by
  // reference.
  const Updater subject = updater();
  // Runs on its own thread so that the test can notice a clean-up that hangs. The future of
  // std::async waits for its task when destroyed, so a hung task must be released before the test
  // can return.
  std::future<void> cleaned = std::async(std::launch::async, [&] { subject.remove_leftovers(); });
  if (cleaned.wait_for(kWaitLimit) != std::future_status::ready) {
    // A writer lets a clean-up that waits in opening a FIFO go on, so the test can end.
    while (cleaned.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
      // Opening for writing without blocking succeeds only while a reader has the FIFO open or
      // waits to open it; otherwise open returns -1 and closing that does nothing. It is repeated
      // because the clean-up may get past one FIFO and then wait on the other.
      for (const auto& fifo : fifos) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
    }
    FAIL() << "the clean-up waited on a FIFO";
  }
  std::vector<std::string> left;
  for (const auto& item : std::filesystem::directory_iterator(beside)) {
    left.push_back(item.path().filename().string());
  }
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".quenlow.download-F1f0aa", ".quenlow.update-F1f0bb",
                                            "quenlow"}));
}

TEST_F(UpdaterTest, AServerThatDoesNotAnswer) {
  int port = 0;
  {
    // The server lives only for this block. Its port was free to bind a moment ago and nothing
    // listens there once it is gone, so the connection is refused.
    fakes::FakeServer closed;
    port = closed.port();
  }
  session_->set({"http://127.0.0.1:" + std::to_string(port), "token", "refresh", "user"});
  Updater subject = updater();
  EXPECT_EQ(check_failure(subject), "无法连接到更新服务器");
}

TEST_F(UpdaterTest, SignedOut) {
  session_->clear();
  Updater subject = updater();
  EXPECT_EQ(check_failure(subject), "未登录，请先登录账号");
}

TEST_F(UpdaterTest, RefusesBeforeDownloadingWhereItCannotInstall) {
  serve_manifest("0.2.0", serve_package(kNewProgram));
  {
    // Built by hand, because updater() would overwrite the folder and the key that these two cases
    // leave out.
    UpdaterOptions options;
    options.current_version = "0.1.9";
    options.public_key = key_.public_line;
    options.install_folder = [] { return std::optional<InstallFolder>(); };
    Updater subject(account::AccountClient(session_, nullptr, {}), nullptr, options);
    // Being unable to install does not hide the update: check still finds it, and the reason is
    // reported separately.
    ASSERT_TRUE(subject.check());
    // The check already says why the install cannot work, with the text the install fails with.
    EXPECT_EQ(subject.install_blocker(), "当前运行的程序不是安装版本，无法自动更新");
    EXPECT_EQ(install_failure(subject), "当前运行的程序不是安装版本，无法自动更新");
    // The folder is put back so that the empty key is the only obstacle left for the second
    // updater.
    options.install_folder = [this] { return InstallFolder{root_, "quenlow"}; };
    options.public_key.clear();
    Updater keyless(account::AccountClient(session_, nullptr, {}), nullptr, options);
    ASSERT_TRUE(keyless.check());
    EXPECT_EQ(keyless.install_blocker(), "此版本没有内置更新签名公钥，无法安装更新");
    EXPECT_EQ(install_failure(keyless), "此版本没有内置更新签名公钥，无法安装更新");
  }
  // With folder and key in place nothing blocks an install, even before a check.
  EXPECT_EQ(updater().install_blocker(), std::nullopt);
  for (const auto& request : server_.requests()) EXPECT_NE(request.path, kPackagePath);
  expect_untouched();
}

TEST_F(UpdaterTest, AFolderTheUserCannotWrite) {
  // Permission bits do not stop root, so the refusal could not be provoked.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any folder";
  serve_manifest("0.2.0", serve_package(kNewProgram));
  Updater subject = updater();
  ASSERT_TRUE(subject.check());
  // Write permission is taken from the parent, not from the program folder, since an install needs
  // to create entries beside that folder. Execute permission stays, so the program folder can
  // still be reached.
  std::filesystem::permissions(
      install_dir_.path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  EXPECT_EQ(subject.install_blocker(),
            "没有写入程序目录 " + root_.string() + " 的权限，无法自动更新；请用安装时的方式更新");
  EXPECT_EQ(install_failure(subject),
            "没有写入程序目录 " + root_.string() + " 的权限，无法自动更新；请用安装时的方式更新");
  // Given back before the test ends, because the temporary directory cannot delete its contents
  // without write permission.
  std::filesystem::permissions(install_dir_.path(), std::filesystem::perms::owner_all);
  expect_untouched();
}

}  // namespace
}  // namespace quenlow::services::updater
