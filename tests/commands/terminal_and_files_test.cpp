/*
 * Calls the terminal, process, file, zip and opener commands by name with JSON arguments and
 * compares the answers as text that begins with "ok " or "err ". The fixture registers a real
 * terminal service running /bin/sh and an opener whose launcher only notes its arguments. Terminal
 * output and exits arrive as host events after the command has answered, so those tests poll for
 * an event before comparing payloads. Two parameterized suites build on the same fixture: one
 * feeds paths with a NUL byte, the other arguments of the wrong JSON kind or with a key missing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "command_fixture.h"
#include "services/file_ops/system_opener.h"
#include "services/pty/pty_sessions.h"
#include "support/text/base64.h"
#include "support/wait_limit.h"

namespace quenlow::commands {
namespace {

namespace fs = std::filesystem;

class TerminalAndFileCommands : public CommandFixture {
 protected:
  // The services go into the registry before a test body runs, because commands look their states
  // up there when they are invoked.
  TerminalAndFileCommands() {
    services::pty::PtyOptions options;
    options.shells = {"/bin/sh"};
    app_.states().manage(std::make_shared<services::pty::PtySessions>(options));
    // The first callback stands in for starting a program: it stores the argument list and
    // launches nothing. The second answers false, so revealing a file has to fall back to opening
    // its folder with xdg-open.
    app_.states().manage(std::make_shared<services::file_ops::SystemOpener>(
        [this](const std::vector<std::string>& argv) {
          std::lock_guard lock(mutex_);
          launched_.push_back(argv);
        },
        [](const std::string&) { return false; }));  // no file manager on a session bus
  }

  // The events of that name so far.
  std::vector<std::string> events(std::string_view name) {
    // Payloads keep the order in which the host recorded them, and nothing is cleared between
    // calls, so a later look also returns the earlier events of that name.
    std::vector<std::string> payloads;
    for (const auto& event : host_.events()) {
      if (event.name == name) payloads.push_back(event.payload);
    }
    return payloads;
  }
  // Callers assert the result, so a test stops at the wait instead of comparing events that have
  // not come.
  bool wait_for(const std::function<bool()>& done) { return poll_until(done); }
  // The result carries its own quotes and escapes, so it is spliced into a JSON literal with no
  // quotes around it: /x/a becomes "/x/a".
  static std::string quoted(const fs::path& path) { return nlohmann::json(path.string()).dump(); }
  // Runs the command through the shell and returns its standard output; error output is not
  // captured. The pipe's deleter calls pclose, which waits for the command, so files it writes are
  // finished when this returns.
  std::string output(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    char buffer[4096];
    while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe.get())) out.append(buffer, got);
    return out;
  }

  // Guards launched_: the launcher callback appends to it under this lock and tests hold the lock
  // while they read it.
  std::mutex mutex_;
  std::vector<std::vector<std::string>> launched_;
};

TEST_F(TerminalAndFileCommands, ATerminalRunsThroughTheCommands) {
  // A width of zero fits the u16 argument and is accepted; the shell starts all the same.
  EXPECT_EQ(invoke("pty_create", R"({"id":"t","cols":0,"rows":1})"), "ok null");
  // Input travels as base64. The trailing newline is what makes the shell run the line, and its
  // exit 3 supplies the code expected in the event below.
  std::string data = text::base64_encode("echo hi; exit 3\n");
  EXPECT_EQ(invoke("pty_write", R"({"id":"t","data":")" + data + R"("})"), "ok null");
  // The write answers without waiting for the shell to act on the line, so the exit event has to
  // be awaited.
  ASSERT_TRUE(wait_for([&] { return !events("pty:exit").empty(); }));
  // Comparing with a list of one also proves that the exit is reported once, not twice.
  EXPECT_EQ(events("pty:exit"), std::vector<std::string>{R"({"id":"t","code":3})"});
  // Only the presence of output is checked, since a terminal may echo the input and split the text
  // into pieces at any point.
  EXPECT_FALSE(events("pty:output").empty());
  // Once the exit is reported the id no longer takes input or a new size, and even an empty write
  // is refused.
  EXPECT_EQ(invoke("pty_write", R"({"id":"t","data":""})"), "err 终端会话不存在或已退出");
  EXPECT_EQ(invoke("pty_resize", R"({"id":"t","cols":5,"rows":5})"), "err 终端会话不存在或已退出");
  // "aGk" is "hi" in base64 without its closing "=". The session is already gone here, yet the
  // padding is what gets reported, so the data is decoded before the session is looked up.
  EXPECT_EQ(invoke("pty_write", R"({"id":"t","data":"aGk"})"), "err Invalid padding");
  // Killing is the exception among the calls on an ended session: it answers ok, so a caller need
  // not know whether the shell was still running.
  EXPECT_EQ(invoke("pty_kill", R"({"id":"t"})"), "ok null");
}

// A killed shell reports a null code, which a listener can tell from an exit of its own with a
// number. The null cwd is accepted just like the absent one in the test above.
TEST_F(TerminalAndFileCommands, KillReportsNoCode) {
  EXPECT_EQ(invoke("pty_create", R"({"id":"k","cwd":null,"cols":80,"rows":24})"), "ok null");
  EXPECT_EQ(invoke("pty_kill", R"({"id":"k"})"), "ok null");
  ASSERT_TRUE(wait_for([&] { return !events("pty:exit").empty(); }));
  EXPECT_EQ(events("pty:exit"), std::vector<std::string>{R"({"id":"k","code":null})"});
}

TEST_F(TerminalAndFileCommands, AStreamedRunAnswersItsExitCode) {
  // JSON decoding leaves printf the text a\r\nb, which it prints as two lines split by CR LF. The
  // answer is the exit code itself.
  EXPECT_EQ(invoke("execute_command_streaming",
                   R"({"sessionId":"r","command":"printf 'a\\r\\nb'; exit 3"})"),
            "ok 3");
  // Both the CR and the LF are stripped from "a", and "b" is delivered although no newline ends
  // it. One closing event with an empty line, done set and the exit code follows the last line.
  // This is compared before the next runs because their events would be added to the same list.
  EXPECT_EQ(events("executor:output"),
            (std::vector<std::string>{
                R"({"session_id":"r","line":"a","stream":"stdout","done":false,"exit_code":null})",
                R"({"session_id":"r","line":"b","stream":"stdout","done":false,"exit_code":null})",
                R"({"session_id":"r","line":"","stream":"stdout","done":true,"exit_code":3})"}));
  // The limit of one second passes long before the sleep ends, and a run cut off this way answers
  // -2 and not an error.
  EXPECT_EQ(invoke("execute_command_streaming",
                   R"({"sessionId":"r","command":"sleep 5","timeoutSecs":1})"),
            "ok -2");
  // A working folder that does not exist prevents the start, so there is no exit code and the
  // answer is an error.
  EXPECT_EQ(invoke("execute_command_streaming",
                   R"({"sessionId":"r","command":"true","cwd":"/no/such/folder"})"),
            "err 启动进程失败: No such file or directory (os error 2)");
}

TEST_F(TerminalAndFileCommands, FilesAreListedReadAndWritten) {
  fs::path folder = dir_ / "files";
  // Neither "files" nor "sub" exists yet, so the write has to create both parent folders.
  EXPECT_EQ(invoke("write_file_content",
                   R"({"path":)" + quoted(folder / "sub" / "a.txt") + R"(,"content":"héllo"})"),
            "ok null");
  EXPECT_EQ(invoke("read_file_content", R"({"path":)" + quoted(folder / "sub" / "a.txt") + "}"),
            R"(ok "héllo")");
  // substr(3) drops the leading "ok " so that the rest parses as JSON. The listing goes one level
  // deep: "sub" is listed and a.txt inside it is not.
  std::string listing = invoke("list_directory", R"({"path":)" + quoted(folder) + "}");
  auto entries = nlohmann::json::parse(listing.substr(3));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]["name"], "sub");
  EXPECT_EQ(entries[0]["path"], (folder / "sub").string());
  EXPECT_EQ(entries[0]["is_dir"], true);
  // A listing gives a folder the size 0, whereas get_file_size below adds up the contents of the
  // same tree.
  EXPECT_EQ(entries[0]["size"], 0);
  // The time depends on when the test runs, so only the length of its text is compared.
  EXPECT_EQ(entries[0]["modified"].get<std::string>().size(), 19u);
  EXPECT_EQ(invoke("workspace_status", R"({"path":)" + quoted(folder) + "}"),
            R"(ok {"exists":true,"empty":false})");
  // A path of blanks alone is answered as a folder that does not exist, not as an error.
  EXPECT_EQ(invoke("workspace_status", R"({"path":"  "})"), R"(ok {"exists":false,"empty":true})");
  // The only file holds "héllo", which is 6 bytes because é takes two in UTF-8.
  EXPECT_EQ(invoke("get_file_size", R"({"path":)" + quoted(folder) + "}"), "ok 6");
  // The bytes 68 C3 A9 6C 6C 6F encode to aMOpbGxv, with no padding since six is a multiple of
  // three.
  EXPECT_EQ(invoke("read_file_base64", R"({"path":)" + quoted(folder / "sub" / "a.txt") + "}"),
            R"(ok "data:application/octet-stream;base64,aMOpbGxv")");
}

// Checks each direction against another tool: Python lists an archive the command made, and the
// command unpacks one made by zip.
TEST_F(TerminalAndFileCommands, ZipArchivesAgreeWithPythonAndUnzip) {
  fs::path source = dir_ / "tree";
  fs::create_directories(source / "sub");
  std::ofstream(source / "a.txt") << "alpha";
  std::ofstream(source / "sub" / "b.txt") << "beta";
  fs::path archive = dir_ / "out.zip";
  EXPECT_EQ(invoke("create_zip", R"({"sourceDir":)" + quoted(source) + R"(,"outputPath":)" +
                                     quoted(archive) + "}"),
            "ok null");
  // Sorting in Python keeps the check free of the order in which the entries were packed.
  std::string names = output(
      "python3 -c \"import sys,zipfile;print(sorted(zipfile.ZipFile(sys.argv[1]).namelist()))\" '" +
      archive.string() + "'");
  // Names are relative to the source folder, and a folder gets an entry of its own that ends in a
  // slash.
  EXPECT_EQ(names, "['a.txt', 'sub/', 'sub/b.txt']\n");
  // What cannot be packed safely is left out, and the answer says so.
  ASSERT_EQ(::mkfifo((source / "pipe").c_str(), 0600), 0);
  fs::create_symlink("/etc/hostname", source / "host");
  // The archive from the first call is still in place, so this also shows that an existing output
  // file is no obstacle. Skipped entries leave the call a success, but its answer is an object
  // instead of null.
  const std::string answer = invoke("create_zip", R"({"sourceDir":)" + quoted(source) +
                                                      R"(,"outputPath":)" + quoted(archive) + "}");
  // A folder is read in no fixed order, so either order of the two skipped entries is right.
  EXPECT_TRUE(
      answer ==
          R"(ok {"skipped":[{"name":"pipe","reason":"命名管道"},{"name":"host","reason":"链接指向源文件夹之外"}]})" ||
      answer ==
          R"(ok {"skipped":[{"name":"host","reason":"链接指向源文件夹之外"},{"name":"pipe","reason":"命名管道"}]})")
      << answer;

  fs::path made = dir_ / "made.zip";
  // Changing into the folder first makes zip store names relative to it, so they unpack directly
  // under the output folder.
  output("cd '" + source.string() + "' && zip -qr '" + made.string() + "' .");
  // This folder does not exist beforehand; extraction creates it together with "sub".
  fs::path out = dir_ / "unpacked";
  EXPECT_EQ(invoke("extract_zip",
                   R"({"zipPath":)" + quoted(made) + R"(,"outputDir":)" + quoted(out) + "}"),
            "ok null");
  EXPECT_EQ(output("cat '" + (out / "sub" / "b.txt").string() + "'"), "beta");
  EXPECT_EQ(invoke("extract_zip", R"({"zipPath":)" + quoted(dir_ / "none.zip") +
                                      R"(,"outputDir":)" + quoted(out) + "}"),
            "err 打开ZIP失败: No such file or directory (os error 2)");
}

TEST_F(TerminalAndFileCommands, LinksToNothingOrInALoopAreLeftOutAndNamed) {
  // Each row pairs the text a link points to with the reason expected for leaving the link out.
  const std::vector<std::pair<std::string, std::string>> rows{{"missing-target", "链接目标不存在"},
                                                              {"self", "链接循环"}};
  for (const auto& [target, reason] : rows) {
    // A folder and an archive per row keep the rows apart, as each of them creates a link of the
    // same name.
    const fs::path source = dir_ / ("tree-" + target);
    fs::create_directories(source);
    std::ofstream(source / "a.txt") << "alpha";
    // A relative target is resolved from the link's own folder, so the target "self" names the
    // link itself and makes the loop, while "missing-target" names nothing there.
    fs::create_symlink(target, source / "self");
    EXPECT_EQ(invoke("create_zip", R"({"sourceDir":)" + quoted(source) + R"(,"outputPath":)" +
                                       quoted(dir_ / (target + ".zip")) + "}"),
              R"(ok {"skipped":[{"name":"self","reason":")" + reason + R"("}]})");
  }
}

// With no file manager to select report.md, revealing it opens the folder that holds it. Opening
// /work/out directly passes that path unchanged, so the two launches look the same.
TEST_F(TerminalAndFileCommands, OpenersHandTheLauncherTheExactArguments) {
  EXPECT_EQ(invoke("reveal_in_folder", R"({"path":"/work/out/report.md"})"), "ok null");
  EXPECT_EQ(invoke("open_with_system", R"({"path":"/work/out"})"), "ok null");
  std::lock_guard lock(mutex_);
  EXPECT_EQ(launched_, (std::vector<std::vector<std::string>>{{"xdg-open", "/work/out"},
                                                              {"xdg-open", "/work/out"}}));
}

// A path holding a NUL byte names no file: every command that takes a path answers as for a
// missing one, and nothing reaches the system (the path would end at the NUL there).
struct NulPath {
  const char* command;
  const char* args;  // "{P}" stands for the folder's path followed by "\u0000b/../.."
  // The whole answer with its prefix, since workspace_status answers "ok" for such a path while
  // the others answer "err".
  const char* error;
};

class NulInPaths : public TerminalAndFileCommands, public ::testing::WithParamInterface<NulPath> {};

// If a path were cut at its NUL it would name the existing folder "d", and a command such as
// list_directory would succeed. The expected answers therefore show that the cut never happens.
TEST_P(NulInPaths, AreRefusedLikeAMissingPath) {
  const fs::path folder = dir_ / "d";
  fs::create_directories(folder / "inside");
  const std::string nul_path =
      quoted(folder).substr(0, quoted(folder).size() - 1) + R"(\u0000b/../..")";
  std::string args = GetParam().args;
  for (std::size_t at = args.find("{P}"); at != std::string::npos; at = args.find("{P}", at)) {
    args.replace(at, 3, nul_path);
    // Moves past the inserted text so that the search goes on behind it and cannot match inside
    // the path just put in.
    at += nul_path.size();
  }
  EXPECT_EQ(invoke(GetParam().command, args), GetParam().error);
  // Nothing was written, created or launched.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  std::lock_guard lock(mutex_);
  EXPECT_TRUE(launched_.empty());
}

// The zip commands have a row for each of their two paths. The other path is one that is not
// expected to exist either, yet the message belongs to the NUL path, so that one is refused before
// the other is tried.
INSTANTIATE_TEST_SUITE_P(
    Commands, NulInPaths,
    ::testing::Values(NulPath{"read_file_content", R"({"path":{P}})",
                              "err 读取失败: No such file or directory (os error 2)"},
                      NulPath{"write_file_content", R"({"path":{P},"content":"x"})",
                              "err 写入失败: No such file or directory (os error 2)"},
                      NulPath{"read_file_base64", R"({"path":{P}})",
                              "err 读取文件失败: No such file or directory (os error 2)"},
                      NulPath{"list_directory", R"({"path":{P}})",
                              "err 读取目录失败: No such file or directory (os error 2)"},
                      NulPath{"workspace_status", R"({"path":{P}})",
                              R"(ok {"exists":false,"empty":true})"},
                      NulPath{"get_file_size", R"({"path":{P}})",
                              "err 获取元数据失败: No such file or directory (os error 2)"},
                      NulPath{"create_zip", R"({"sourceDir":{P},"outputPath":"/nowhere/out.zip"})",
                              "err 读取目录失败: No such file or directory (os error 2)"},
                      NulPath{"create_zip", R"({"sourceDir":"/nowhere","outputPath":{P}})",
                              "err 创建ZIP失败: No such file or directory (os error 2)"},
                      NulPath{"extract_zip", R"({"zipPath":{P},"outputDir":"/nowhere"})",
                              "err 打开ZIP失败: No such file or directory (os error 2)"},
                      NulPath{"extract_zip", R"({"zipPath":"/nowhere.zip","outputDir":{P}})",
                              "err No such file or directory (os error 2)"},
                      NulPath{"reveal_in_folder", R"({"path":{P}})",
                              "err No such file or directory (os error 2)"},
                      NulPath{"open_with_system", R"({"path":{P}})",
                              "err No such file or directory (os error 2)"}),
    [](const ::testing::TestParamInfo<NulPath>& row) {
      // The zip commands occur in more than one row, so the index is needed to keep the test names
      // unique.
      return std::string(row.param.command) + "_" + std::to_string(row.index);
    });

struct WrongKind {
  const char* command;
  const char* args;
  // Without the "err " prefix, which the test adds, unlike the expected answers of the NUL rows.
  const char* error;
};

class WrongArgumentKinds : public TerminalAndFileCommands,
                           public ::testing::WithParamInterface<WrongKind> {};

TEST_P(WrongArgumentKinds, AreRefusedWithTheDispatchersText) {
  EXPECT_EQ(invoke(GetParam().command, GetParam().args), std::string("err ") + GetParam().error);
}

// A row spoils one argument and leaves those before it valid, so the message has to name that one.
// A number outside the range, as 70000 for a u16, is an invalid value; another JSON kind is an
// invalid type; an absent key has a wording of its own.
INSTANTIATE_TEST_SUITE_P(
    Commands, WrongArgumentKinds,
    ::testing::Values(
        WrongKind{"pty_create", R"({"id":"t","cols":70000,"rows":1})",
                  "invalid args `cols` for command `pty_create`: invalid value: integer `70000`, "
                  "expected u16"},
        WrongKind{"pty_create", R"({"id":1,"cols":1,"rows":1})",
                  "invalid args `id` for command `pty_create`: invalid type: integer `1`, expected "
                  "a string"},
        WrongKind{"pty_write", R"({"id":"t","data":5})",
                  "invalid args `data` for command `pty_write`: invalid type: integer `5`, "
                  "expected a string"},
        WrongKind{"pty_resize", R"({"id":"t","cols":-1,"rows":1})",
                  "invalid args `cols` for command `pty_resize`: invalid value: integer `-1`, "
                  "expected u16"},
        WrongKind{"pty_kill", R"({})",
                  "invalid args `id` for command `pty_kill`: command pty_kill missing required key "
                  "id"},
        WrongKind{"execute_command_streaming",
                  R"({"sessionId":"s","command":"x","timeoutSecs":"1"})",
                  "invalid args `timeoutSecs` for command `execute_command_streaming`: invalid "
                  "type: string \"1\", expected u64"},
        WrongKind{"read_file_content", R"({"path":true})",
                  "invalid args `path` for command `read_file_content`: invalid type: boolean "
                  "`true`, expected a string"},
        WrongKind{"write_file_content", R"({"path":"p","content":null})",
                  "invalid args `content` for command `write_file_content`: invalid type: null, "
                  "expected a string"},
        WrongKind{"read_file_base64", R"({"path":[]})",
                  "invalid args `path` for command `read_file_base64`: invalid type: sequence, "
                  "expected a string"},
        WrongKind{"list_directory", R"({"path":{}})",
                  "invalid args `path` for command `list_directory`: invalid type: map, expected a "
                  "string"},
        WrongKind{"workspace_status", R"({"path":1.5})",
                  "invalid args `path` for command `workspace_status`: invalid type: floating "
                  "point `1.5`, expected a string"},
        WrongKind{"get_file_size", R"({})",
                  "invalid args `path` for command `get_file_size`: command get_file_size missing "
                  "required key path"},
        WrongKind{"create_zip", R"({"sourceDir":"a","outputPath":2})",
                  "invalid args `outputPath` for command `create_zip`: invalid type: integer `2`, "
                  "expected a string"},
        WrongKind{"extract_zip", R"({"zipPath":"a"})",
                  "invalid args `outputDir` for command `extract_zip`: command extract_zip missing "
                  "required key outputDir"},
        WrongKind{"reveal_in_folder", R"({"path":null})",
                  "invalid args `path` for command `reveal_in_folder`: invalid type: null, "
                  "expected a string"},
        WrongKind{"open_with_system", R"({"path":0})",
                  "invalid args `path` for command `open_with_system`: invalid type: integer `0`, "
                  "expected a string"}),
    [](const auto& row) {
      return std::string(row.param.command) + "_" + std::to_string(row.index);
    });

}  // namespace
}  // namespace quenlow::commands
