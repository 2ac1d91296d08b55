// Archives made by ours, checked by independent readers (python3 zipfile, unzip) and by ours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/temp_dir.h"
#include "support/zip/folder_archive.h"
#include "support/zip/tool.h"
#include "support/zip/zip_error.h"
#include "support/zip/zip_reader.h"
#include "support/zip/zip_writer.h"

namespace quenlow::zip {
namespace {

namespace fs = std::filesystem;
using testing::run_tool;

void write_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void expect_clean(const fs::path& archive) {
  const auto python =
      run_tool({"python3", "-m", "zipfile", "-t", archive.string()}, archive.parent_path());
  EXPECT_EQ(python.status, 0) << python.output;
  const auto unzip = run_tool({"unzip", "-tq", archive.string()}, archive.parent_path());
  EXPECT_EQ(unzip.status, 0) << unzip.output;
}

// name, mode, method, date_time, flag_bits of every entry as python's zipfile reads them.
std::string python_listing(const fs::path& archive) {
  const auto result =
      run_tool({"python3", "-c",
                "import sys, zipfile\n"
                "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
                "  print(i.filename, oct(i.external_attr >> 16), i.compress_type,\n"
                "        '%04d-%02d-%02dT%02d:%02d:%02d' % i.date_time, i.flag_bits & 0x800)\n",
                archive.string()},
               archive.parent_path());
  EXPECT_EQ(result.status, 0) << result.output;
  return result.output;
}

TEST(CreateZip, PacksTheTreeInListingOrderWithModesAndOneUtcTime) {
  const TempDir temp;
  const fs::path source = temp.path() / "src";
  write_file(source / "a.txt", "alpha\n");
  write_file(source / "sub" / "b.txt", std::string(100000, 'b'));
  fs::create_directories(source / "empty");
  write_file(source / "名前.txt", "unicode");
  const fs::path archive = temp.path() / "out.zip";
  using namespace std::chrono;
  create_zip_file(source, archive, sys_days{2026y / 3 / 1} + 23h + 59min + 59s);
  expect_clean(archive);

  const std::string listing = python_listing(archive);
  EXPECT_NE(listing.find("a.txt 0o100644 8 2026-03-01T23:59:58 0\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("sub/ 0o40755 0 2026-03-01T23:59:58 0\n"), std::string::npos);
  EXPECT_NE(listing.find("sub/b.txt 0o100644 8 2026-03-01T23:59:58 0\n"), std::string::npos);
  EXPECT_NE(listing.find("empty/ 0o40755 0 2026-03-01T23:59:58 0\n"), std::string::npos);
  EXPECT_NE(listing.find("名前.txt 0o100644 8 2026-03-01T23:59:58 2048\n"), std::string::npos);
  EXPECT_LT(listing.find("sub/ "), listing.find("sub/b.txt"));
  EXPECT_EQ(listing.find("src"), std::string::npos);

  // the same order as the system lists the folder
  std::vector<std::string> top;
  for (const auto& item : fs::directory_iterator(source)) {
    top.push_back(item.path().filename().string() + (item.is_directory() ? "/" : ""));
  }
  std::size_t last = 0;
  for (const auto& name : top) {
    const std::size_t at = listing.find(name + " ");
    ASSERT_NE(at, std::string::npos) << name;
    EXPECT_GE(at, last) << name;
    last = at;
  }

  const fs::path out = temp.path() / "unzipped";
  const auto unzip = run_tool({"unzip", "-q", archive.string(), "-d", out.string()}, temp.path());
  ASSERT_EQ(unzip.status, 0) << unzip.output;
  EXPECT_EQ(read_file(out / "sub" / "b.txt"), std::string(100000, 'b'));
  EXPECT_EQ(read_file(out / "名前.txt"), "unicode");
}

TEST(CreateZip, EmptyFolderGivesAnEmptyValidArchive) {
  const TempDir temp;
  fs::create_directories(temp.path() / "src");
  create_zip_file(temp.path() / "src", temp.path() / "e.zip");
  const auto python = run_tool({"python3", "-m", "zipfile", "-t", "e.zip"}, temp.path());
  EXPECT_EQ(python.status, 0) << python.output;
  EXPECT_TRUE(list_zip_entries(temp.path() / "e.zip").empty());
}

TEST(CreateZip, TimesOutsideTheDosRangeBecome1980) {
  const TempDir temp;
  write_file(temp.path() / "src" / "a", "x");
  using namespace std::chrono;
  create_zip_file(temp.path() / "src", temp.path() / "o.zip", sys_days{1975y / 6 / 1});
  EXPECT_NE(python_listing(temp.path() / "o.zip").find("1980-01-01T00:00:00"), std::string::npos);
}

TEST(CreateZip, AnUnreadableFileAnswersItsBareErrorAndLeavesAReadableArchive) {
  const TempDir temp;
  const fs::path source = temp.path() / "src";
  write_file(source / "a.txt", "a");
  fs::create_symlink(temp.path() / "missing", source / "dangling");
  const fs::path archive = temp.path() / "part.zip";
  try {
    create_zip_file(source, archive);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "No such file or directory (os error 2)");
  }
  expect_clean(archive);
}

TEST(CreateZip, ErrorTextsOfTheFirstSteps) {
  const TempDir temp;
  try {
    create_zip_file(temp.path() / "src", temp.path() / "no" / "such" / "x.zip");
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "创建ZIP失败: No such file or directory (os error 2)");
  }
  try {
    create_zip_file(temp.path() / "missing", temp.path() / "x.zip");
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "读取目录失败: No such file or directory (os error 2)");
  }
}

TEST(CreateZip, ALinkBackToAnAncestorEndsWithAFinishedArchive) {
  const TempDir temp;
  const fs::path source = temp.path() / "src";
  write_file(source / "d" / "f.txt", "f");
  fs::create_directory_symlink(source, source / "d" / "loop");
  create_zip_file(source, temp.path() / "loop.zip");
  expect_clean(temp.path() / "loop.zip");
  const auto entries = list_zip_entries(temp.path() / "loop.zip");
  EXPECT_EQ(entries.size(), 3u);  // d/, d/f.txt, d/loop/ (not entered again)
}

TEST(CreateZip, TheOutputFileInsideTheSourceIsNotPacked) {
  const TempDir temp;
  write_file(temp.path() / "a.txt", "a");
  create_zip_file(temp.path(), temp.path() / "self.zip");
  expect_clean(temp.path() / "self.zip");
  for (const auto& entry : list_zip_entries(temp.path() / "self.zip")) {
    EXPECT_NE(entry.name, "self.zip");
  }
}

TEST(ZipWriter, SwitchesToZip64PastTheEntryCountLimit) {
  const TempDir temp;
  const fs::path archive = temp.path() / "many.zip";
  {
    ZipWriter writer(FileHandle::create(archive));
    EntryOptions options;
    options.method = Method::kStored;
    for (int i = 0; i < 70000; ++i) {
      writer.start_file("f" + std::to_string(i), options);
      const std::byte b{static_cast<unsigned char>(i)};
      writer.write(std::span(&b, 1));
    }
    writer.finish();
  }
  expect_clean(archive);
  const ZipArchive read(FileHandle::open_read(archive));
  ASSERT_EQ(read.entries().size(), 70000u);
  EXPECT_EQ(read.entries()[69999].name, "f69999");
}

TEST(ZipWriter, LargeFileEntriesCarryZip64Sizes) {
  const TempDir temp;
  const fs::path archive = temp.path() / "large.zip";
  {
    ZipWriter writer(FileHandle::create(archive));
    EntryOptions options;
    options.large_file = true;
    writer.start_file("big.txt", options);
    const std::string text(5000, 'z');
    writer.write(std::as_bytes(std::span(text)));
    writer.finish();
  }
  expect_clean(archive);
  const auto unzip = run_tool({"unzip", "-p", "large.zip", "big.txt"}, temp.path());
  EXPECT_EQ(unzip.output, std::string(5000, 'z'));
}

TEST(ZipWriter, RefusesAnEntryOf4GiBWithoutTheLargeFileOption) {
  ZipWriter writer(FileHandle::create("/dev/null"));
  EntryOptions options;
  options.method = Method::kStored;
  writer.start_file("huge", options);
  const std::vector<std::byte> chunk(64 << 20);
  for (int i = 0; i < 63; ++i) writer.write(chunk);
  const std::vector<std::byte> rest((64 << 20) - 1);
  writer.write(rest);  // 4 GiB - 1 bytes
  const std::byte one{1};
  try {
    writer.write(std::span(&one, 1));
    FAIL();
  } catch (const Error& error) {
    EXPECT_STREQ(error.what(), "Large file option has not been set");
  }
}

}  // namespace
}  // namespace quenlow::zip
