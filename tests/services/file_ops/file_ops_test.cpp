/*
 * Checks folder listings, workspace status, size totals, text and data-URL reads, writes, MIME
 * lookup and the external opener, mostly on real files. The fixture gives each test a fresh
 * temporary folder to fill and turns a FileOpsError into its text, so failures compare exactly.
 * Two tests take their expected value from system tools run through a pipe. The opener tests do
 * without the fixture and use either a recording launcher or real detached processes.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "case_name.h"
#include "services/file_ops/file_content.h"
#include "services/file_ops/file_ops_error.h"
#include "services/file_ops/file_size.h"
#include "services/file_ops/folder_listing.h"
#include "services/file_ops/system_opener.h"

namespace quenlow::services::file_ops {
namespace {

namespace fs = std::filesystem;

class FileOpsTest : public ::testing::Test {
 protected:
  FileOpsTest() {
    // mkdtemp writes the unique name over the X's, so the pattern must be a mutable string.
    std::string pattern = ::testing::TempDir() + "file_ops_XXXXXX";
    if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
  }
  ~FileOpsTest() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string file(const std::string& name, std::string_view bytes) {
    fs::path path = dir_ / name;
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the path is handed out.
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }

  static std::string error_of(const std::function<void()>& call) {
    try {
      call();
    } catch (const FileOpsError& error) {
      return error.what();
    }
    return "no error";
  }
  // What a command prints on standard output.
  static std::string output_of(const std::string& command) {
    // pclose as the deleter also reaps the shell, so no child is left behind for a later waitpid
    // to find.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, got);
    return out;
  }

  fs::path dir_;
};

std::vector<std::string> names(const std::vector<records::DirEntryInfo>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.name);
  return out;
}

TEST_F(FileOpsTest, ListingPutsFoldersFirstThenNamesInLowerCase) {
  fs::create_directory(dir_ / "b");
  fs::create_directory(dir_ / "A");
  file("B.txt", "12345");
  file("a.txt", "");
  file(".env", "x");
  auto entries = list_directory(dir_.string());
  // Names compare in lower case: by bytes "B.txt" would sort before "a.txt", since 'B' is 66 and
  // 'a' is 97. Folders precede files whatever their names, so "b" comes before ".env".
  EXPECT_EQ(names(entries), (std::vector<std::string>{"A", "b", ".env", "a.txt", "B.txt"}));
  EXPECT_TRUE(entries[0].is_dir);
  EXPECT_EQ(entries[0].size, 0u);
  EXPECT_EQ(entries[4].size, 5u);
  EXPECT_EQ(entries[4].path, dir_.string() + "/B.txt");
  EXPECT_EQ(list_directory(dir_.string() + "/")[4].path, dir_.string() + "/B.txt");
}

TEST_F(FileOpsTest, ModifiedIsTheUtcTimeOfTheLastWrite) {
  std::string target = file("t.txt", "x");
  // 2024-05-01 08:03:09 UTC.
  timespec times[2] = {{1714550589, 0}, {1714550589, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, target.c_str(), times, 0), 0);
  auto entries = list_directory(dir_.string());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].modified, "2024-05-01 08:03:09");
}

TEST_F(FileOpsTest, ALinkIsListedAsItselfNotAsItsTarget) {
  fs::create_directory(dir_ / "real");
  fs::create_directory_symlink(dir_ / "real", dir_ / "link");
  fs::create_symlink(dir_ / "missing", dir_ / "broken");
  auto entries = list_directory(dir_.string());
  // A link to a folder has is_dir false, so it sorts among the files, after "real". The dangling
  // link is listed too, since its target is not followed.
  ASSERT_EQ(names(entries), (std::vector<std::string>{"real", "broken", "link"}));
  EXPECT_FALSE(entries[2].is_dir);
  EXPECT_EQ(entries[2].size, (dir_ / "real").string().size());  // the link's own length
  EXPECT_TRUE(entries[1].modified.has_value());
}

TEST_F(FileOpsTest, ANameThatIsNotUtf8IsShownWithReplacementCharacters) {
  file("bad\xff.txt", "");
  auto entries = list_directory(dir_.string());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "bad\xEF\xBF\xBD.txt");
}

TEST_F(FileOpsTest, ListingAFileOrAMissingFolderFails) {
  std::string plain = file("f", "x");
  EXPECT_EQ(error_of([&] { list_directory(plain); }),
            "读取目录失败: Not a directory (os error 20)");
  EXPECT_EQ(error_of([&] { list_directory(path("none")); }),
            "读取目录失败: No such file or directory (os error 2)");
  fs::create_directory(dir_ / "empty");
  EXPECT_TRUE(list_directory(path("empty")).empty());
}

TEST_F(FileOpsTest, WorkspaceStatusTellsMissingEmptyAndUsedFolders) {
  // Two digits, exists then empty. "01" stands for a path that is no existing folder: blank text,
  // a plain file or a missing name.
  auto status = [](const std::string& p) {
    FolderStatus s = workspace_status(p);
    return std::to_string(s.exists) + std::to_string(s.empty);
  };
  EXPECT_EQ(status(""), "01");
  EXPECT_EQ(status("   "), "01");
  EXPECT_EQ(status(file("plain", "x")), "01");
  fs::create_directory(dir_ / "empty");
  EXPECT_EQ(status(path("empty")), "11");
  file("hidden/.only", "");
  EXPECT_EQ(status(path("hidden")), "10");
  // Blanks around a path are not trimmed, so this and the next line name folders that do not
  // exist.
  EXPECT_EQ(status(" " + path("hidden")), "01");
  EXPECT_EQ(status(path("hidden") + " "), "01");
  // Root ignores permission bits, so the check only holds for other users. An unreadable folder is
  // reported as existing and empty, and its mode must be restored for the destructor to delete it.
  if (geteuid() != 0) {
    fs::create_directory(dir_ / "locked");
    file("locked/x", "");
    chmod(path("locked").c_str(), 0);
    EXPECT_EQ(status(path("locked")), "11");
    chmod(path("locked").c_str(), 0700);
  }
}

TEST_F(FileOpsTest, SizesAddUpFilesBelowAFolder) {
  EXPECT_EQ(get_file_size(file("zero", "")), 0u);
  fs::create_directory(dir_ / "none");
  EXPECT_EQ(get_file_size(path("none")), 0u);
  file("tree/ten", "0123456789");
  file("tree/sub/five", "01234");
  EXPECT_EQ(get_file_size(path("tree")), 15u);
  EXPECT_EQ(error_of([&] { get_file_size(path("missing")); }),
            "获取元数据失败: No such file or directory (os error 2)");
  // The same total as find and du count.
  std::string find_total = output_of("find '" + path("tree") +
                                     "' -type f -printf '%s\\n' | awk '{s+=$1} END {print s}'");
  EXPECT_EQ(std::to_string(get_file_size(path("tree"))) + "\n", find_total);
}

// What has no length of its own is named, never answered as 0 bytes; a link to a file counts as
// the file.
TEST_F(FileOpsTest, SizesOfWhatIsNoRegularFileAreRefused) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  fs::create_symlink(path("pipe"), dir_ / "pipe_link");
  const std::string refused = "获取元数据失败: not a regular file";
  // The /proc entries call themselves regular files in stat, so the file type alone is not enough
  // to refuse them.
  for (const std::string& target :
       {path("pipe"), path("pipe_link"), std::string("/dev/null"), std::string("/proc/self/status"),
        std::string("/proc/cpuinfo"), std::string("/sys/kernel/mm/transparent_hugepage/enabled")}) {
    if (!fs::exists(target)) continue;
    EXPECT_EQ(error_of([&] { get_file_size(target); }), refused) << target;
  }
  fs::create_symlink(file("seven", "1234567"), dir_ / "seven_link");
  EXPECT_EQ(get_file_size(path("seven_link")), 7u);
}

TEST_F(FileOpsTest, ALoopOfLinkedFoldersEndsWithATotal) {
  // data is 3 bytes, counted under loop/a and once more through again: 3 + 3 = 6.
  file("loop/a/data", "abc");
  fs::create_directory_symlink(dir_ / "loop", dir_ / "loop" / "a" / "back");
  fs::create_directory_symlink(dir_ / "loop" / "a", dir_ / "loop" / "again");
  // "again" is entered once (it is not on the way down to itself); "back" leads to an ancestor.
  EXPECT_EQ(get_file_size(path("loop")), 6u);
  // A link to itself cannot be resolved; it must add nothing and not fail the total.
  fs::create_symlink("self", dir_ / "self");
  EXPECT_EQ(dir_size_recursive(dir_.string()), 6u);
}

TEST_F(FileOpsTest, ReadingTextKeepsEveryByteAndRefusesOthers) {
  EXPECT_EQ(read_file_content(file("bom", "\xEF\xBB\xBFhi")), "\xEF\xBB\xBFhi");
  EXPECT_EQ(read_file_content(file("empty", "")), "");
  // 0xC4 opens a two-byte sequence but 0xE3 is no continuation byte, so the text is refused and
  // not converted.
  EXPECT_EQ(error_of([&] { read_file_content(file("gbk", "\xC4\xE3\xBA\xC3")); }),
            "读取失败: stream did not contain valid UTF-8");
  EXPECT_EQ(error_of([&] { read_file_content(path("missing")); }),
            "读取失败: No such file or directory (os error 2)");
  EXPECT_EQ(error_of([&] { read_file_content(dir_.string()); }),
            "读取失败: Is a directory (os error 21)");
}

// A FIFO would hold the call until a writer came, a device could give bytes without end.
TEST_F(FileOpsTest, ReadingRefusesFifosAndDevicesAtOnce) {
  ASSERT_EQ(::mkfifo(path("pipe").c_str(), 0600), 0);
  for (const std::string& target : {path("pipe"), std::string("/dev/zero")}) {
    EXPECT_EQ(error_of([&] { read_file_content(target); }), "读取失败: not a regular file");
    EXPECT_EQ(error_of([&] { read_file_base64(target); }), "读取文件失败: not a regular file");
  }
}

TEST_F(FileOpsTest, WritingCreatesTheFoldersAndReplacesTheContent) {
  std::string target = path("one/two/three/file.txt");
  write_file_content(target, "first, longer");
  // The second text has 3 bytes against 13 before, so leftovers of the first would show if the
  // file were not truncated.
  write_file_content(target, "二");
  EXPECT_EQ(read_file_content(target), "二");
  std::string plain = file("plain", "x");
  EXPECT_EQ(error_of([&] { write_file_content(plain + "/below", "x"); }),
            "创建目录失败: Not a directory (os error 20)");
  EXPECT_EQ(error_of([&] { write_file_content(dir_.string(), "x"); }),
            "写入失败: Is a directory (os error 21)");
}

TEST_F(FileOpsTest, DataUrlsServeUpToTwentyMebibytes) {
  std::string exact = file("exact.png", std::string(kDataUrlLimit, 'x'));
  std::string url = read_file_base64(exact);
  EXPECT_EQ(url.substr(0, 22), "data:image/png;base64,");
  // 22 is the length of the prefix checked above. Base64 writes 4 characters for each started
  // group of 3 bytes: 2 bytes give (2 + 2) / 3 * 4 = 4, as in "aGk=" below.
  EXPECT_EQ(url.size(), 22 + (kDataUrlLimit + 2) / 3 * 4);
  std::string over = file("over.png", std::string(kDataUrlLimit + 1, 'x'));
  EXPECT_EQ(error_of([&] { read_file_base64(over); }), "图片过大（>20MB），请用系统应用打开");
  EXPECT_EQ(read_file_base64(file("a.gif", "")), "data:image/gif;base64,");
  EXPECT_EQ(read_file_base64(file("x.txt", "hi")), "data:application/octet-stream;base64,aGk=");
  EXPECT_EQ(error_of([&] { read_file_base64(dir_.string()); }),
            "读取文件失败: Is a directory (os error 21)");
  EXPECT_EQ(error_of([&] { read_file_base64(path("missing.png")); }),
            "读取文件失败: No such file or directory (os error 2)");
}

TEST_F(FileOpsTest, TheDataUrlIsWhatBase64WritesForTheFile) {
  std::string bytes;
  // 7 shares no factor with 256, so the first 256 steps already give each byte value once. 1000
  // bytes leave 1 over after groups of 3, which also exercises the padding.
  for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 7));
  std::string target = file("bytes.bmp", bytes);
  EXPECT_EQ(read_file_base64(target),
            "data:image/bmp;base64," + output_of("base64 -w0 '" + target + "'"));
}

struct MimeCase {
  const char* path;
  const char* mime;
};

class MimeTypes : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeTypes, ComeFromTheLastExtension) {
  EXPECT_EQ(mime_type_for_path(GetParam().path), GetParam().mime);
}

// Case is ignored and only the extension of the last path part counts: archive.png.gz ends in gz,
// and dir.png/file has none. A name such as .png is a hidden file without an extension, and an
// unknown, empty or non-UTF-8 extension gives the octet-stream type.
INSTANTIATE_TEST_SUITE_P(
    Table, MimeTypes,
    ::testing::Values(MimeCase{"a.png", "image/png"}, MimeCase{"SHOT.PNG", "image/png"},
                      MimeCase{"photo.JPEG", "image/jpeg"}, MimeCase{"x.jpg", "image/jpeg"},
                      MimeCase{"x.gif", "image/gif"}, MimeCase{"x.webp", "image/webp"},
                      MimeCase{"x.bmp", "image/bmp"}, MimeCase{"x.ico", "image/x-icon"},
                      MimeCase{"x.svg", "image/svg+xml"}, MimeCase{"photo.tar.png", "image/png"},
                      MimeCase{"archive.png.gz", "application/octet-stream"},
                      MimeCase{".png", "application/octet-stream"},
                      MimeCase{"dir.png/file", "application/octet-stream"},
                      MimeCase{"name.", "application/octet-stream"},
                      MimeCase{"noext", "application/octet-stream"},
                      MimeCase{"x.\xff", "application/octet-stream"},
                      MimeCase{"/a/b/c.Svg", "image/svg+xml"}),
    quenlow::testing_names::NameByField<&MimeCase::path>{});

TEST(SystemOpener, StartsXdgOpenWithTheExactArguments) {
  std::vector<std::vector<std::string>> started;
  // The second callback reports that no file manager took the path, so reveal_in_folder falls back
  // to opening the parent.
  SystemOpener opener([&](const std::vector<std::string>& argv) { started.push_back(argv); },
                      [](const std::string&) { return false; });  // no file manager
  opener.reveal_in_folder("/work/out/report.md");
  // The trailing slash does not count as an empty last part, so the parent is /work and not the
  // folder itself. The bare name below has no parent and opens ".".
  opener.reveal_in_folder("/work/my folder/");
  opener.reveal_in_folder("report.md");
  // xdg-open would take a leading dash as an option, so ./ is put in front; the same holds for
  // --help below.
  opener.reveal_in_folder("-rf/x");
  opener.open_with_system("/work/out");
  opener.open_with_system("a file; rm -rf ~");
  opener.open_with_system("--help");
  EXPECT_EQ(started, (std::vector<std::vector<std::string>>{
                         {"xdg-open", "/work/out"},
                         {"xdg-open", "/work"},
                         {"xdg-open", "."},
                         {"xdg-open", "./-rf"},
                         {"xdg-open", "/work/out"},
                         {"xdg-open", "a file; rm -rf ~"},
                         {"xdg-open", "./--help"},
                     }));
}

TEST(SystemOpener, AProgramThatIsNotThereIsTheSystemsText) {
  try {
    detached_launcher()({"quenlow-no-such-program"});
    ADD_FAILURE() << "no error";
  } catch (const FileOpsError& error) {
    EXPECT_STREQ(error.what(), "No such file or directory (os error 2)");
  }
}

TEST(SystemOpener, TheDetachedProgramRunsOnAndLeavesNoChildHere) {
  std::string marker = ::testing::TempDir() + "opener_marker_" + std::to_string(getpid());
  std::filesystem::remove(marker);
  // With sh -c the argument after the script is $0, so the path is not pasted into the script
  // text. The sleep lets the waitpid check run while the program is still going.
  detached_launcher()({"sh", "-c", "sleep 0.2; touch \"$0\"", marker});
  // ECHILD means this process has no child, running or finished, so no zombie is left to reap.
  EXPECT_TRUE(::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD);
  // Polls for about 100 * 50 ms = 5 s at most before the check below fails.
  for (int i = 0; i < 100 && !std::filesystem::exists(marker); ++i) usleep(50000);
  EXPECT_TRUE(std::filesystem::exists(marker));
  std::filesystem::remove(marker);
}

}  // namespace
}  // namespace quenlow::services::file_ops
