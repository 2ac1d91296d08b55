// A 2 GiB entry (streamed from a generator, never held in memory) extracts in a child process
// whose peak resident memory stays small. Slow: its own process and label.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "core/temp_dir.h"
#include "support/zip/folder_archive.h"
#include "support/zip/zip_error.h"
#include "support/zip/zip_writer.h"

namespace quenlow::zip {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kEntrySize = (std::uint64_t{1} << 31) + 12345;

// Deterministic, highly compressible bytes (so the test spends its time streaming, not
// compressing): a 1 MiB block of a repeated line; each copy carries its index.
std::vector<std::byte> block() {
  const std::string_view line = "the quick brown fox jumps over the lazy dog 0123456789\n";
  std::vector<std::byte> out(1 << 20);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::byte>(line[i % line.size()]);
  return out;
}

TEST(LargeEntry, TwoGibibytesExtractWithBoundedMemory) {
  const TempDir temp;
  // The extracted entry lands on disk beside a small archive.
  const std::uint64_t needed = kEntrySize + (std::uint64_t{256} << 20);
  const std::uint64_t available = fs::space(temp.path()).available;
  if (available < needed) {
    GTEST_SKIP() << "needs " << (needed >> 20) << " MiB free under " << temp.path() << ", has "
                 << (available >> 20) << " MiB";
  }
  const fs::path archive = temp.path() / "large.zip";
  {
    ZipWriter writer(FileHandle::create(archive));
    EntryOptions options;
    options.level = 1;
    writer.start_file("large.bin", options);
    std::uint64_t written = 0;
    auto data = block();
    for (std::uint64_t i = 0; written < kEntrySize; ++i) {
      for (int k = 0; k < 8; ++k) data[k] = static_cast<std::byte>((i >> (8 * k)) & 0xFF);
      const std::size_t take =
          static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), kEntrySize - written));
      writer.write(std::span(data.data(), take));
      written += take;
    }
    writer.finish();
  }
  const fs::path out = temp.path() / "out";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    try {
      extract_zip_file(archive, out);
      _exit(0);
    } catch (...) {
      _exit(1);
    }
  }
  int status = 0;
  struct rusage usage {};
  ASSERT_EQ(wait4(child, &status, 0, &usage), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(fs::file_size(out / "large.bin"), kEntrySize);
  // ru_maxrss is in KiB: the whole entry would be 2 GiB; the stream holds a few buffers.
  EXPECT_LT(usage.ru_maxrss, 96 * 1024) << usage.ru_maxrss << " KiB";
  std::cout << "peak resident memory of the extraction: " << usage.ru_maxrss / 1024 << " MiB\n";
}

}  // namespace
}  // namespace quenlow::zip
