#include "support/zip/entry_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "case_name.h"
#include "support/zip/dos_time.h"

namespace quenlow::zip {
namespace {

struct NameRow {
  std::string name;
  std::vector<std::string> components;
};

class SafeComponents : public ::testing::TestWithParam<NameRow> {};

TEST_P(SafeComponents, KeepOnlyOrdinaryNames) {
  const auto parts = safe_components(GetParam().name);
  ASSERT_TRUE(parts) << GetParam().name;
  EXPECT_EQ(*parts, GetParam().components) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SafeComponents,
    ::testing::Values(NameRow{"a.txt", {"a.txt"}}, NameRow{"sub/b.txt", {"sub", "b.txt"}},
                      NameRow{"../evil.txt", {"evil.txt"}}, NameRow{"/etc/x", {"etc", "x"}},
                      NameRow{"C:/Windows/x.dll", {"Windows", "x.dll"}},
                      NameRow{"c:\\Windows\\x.dll", {"Windows", "x.dll"}},
                      NameRow{"C:evil", {"evil"}}, NameRow{"a\\..\\b", {"a", "b"}},
                      NameRow{"./a/./b/", {"a", "b"}}, NameRow{"a//b", {"a", "b"}},
                      NameRow{"\\\\server\\share\\x", {"server", "share", "x"}},
                      NameRow{std::string("ok\0../../x", 10), {"ok"}}, NameRow{"..", {}},
                      NameRow{"../../", {}}, NameRow{"docs/", {"docs"}},
                      NameRow{"x/C:/y", {"x", "C:", "y"}},
                      NameRow{"文件/名.txt", {"文件", "名.txt"}}),
    quenlow::testing_names::NameByField<&NameRow::name>{});

TEST(SafeComponents, RefusesControlCharacters) {
  EXPECT_FALSE(safe_components("a\nb"));
  EXPECT_FALSE(safe_components("dir/\x1b[31m"));
  EXPECT_FALSE(safe_components("x\x7f"));
}

std::vector<std::byte> bytes(std::string_view text) {
  std::vector<std::byte> out;
  for (char c : text) out.push_back(static_cast<std::byte>(c));
  return out;
}

TEST(DecodeEntryName, FlagCodePageAndUnicodePath) {
  EXPECT_EQ(decode_entry_name(bytes("名.txt"), {}, true), "名.txt");
  EXPECT_EQ(decode_entry_name(bytes("\xff"), {}, true), "\xEF\xBF\xBD");
  EXPECT_EQ(decode_entry_name(bytes("caf\x82"), {}, false), "café");
  EXPECT_EQ(decode_entry_name(bytes("\x9c\xe1"), {}, false), "£ß");
}

TEST(DosTime, HalvesSecondsInUtcAndClampsTheRange) {
  using namespace std::chrono;
  const auto late = sys_days{2026y / 3 / 1} + 23h + 59min + 59s + 900ms;
  const DosDateTime value = dos_time_utc(late);
  EXPECT_EQ(value.time, (23 << 11) | (59 << 5) | 29);
  EXPECT_EQ(value.date, ((2026 - 1980) << 9) | (3 << 5) | 1);
  EXPECT_EQ(from_dos_time(value), sys_days{2026y / 3 / 1} + 23h + 59min + 58s);
  const DosDateTime early = dos_time_utc(sys_days{1979y / 12 / 31});
  EXPECT_EQ(early.date, (1 << 5) | 1);
  EXPECT_EQ(early.time, 0);
  EXPECT_EQ(dos_time_utc(sys_days{2108y / 1 / 1}).date, (1 << 5) | 1);
  EXPECT_EQ(dos_time_utc(sys_days{2107y / 12 / 31}).date, (127 << 9) | (12 << 5) | 31);
}

}  // namespace
}  // namespace quenlow::zip
