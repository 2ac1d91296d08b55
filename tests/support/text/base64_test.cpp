#include "support/text/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace quenlow::text {
namespace {

struct DecodeCase {
  const char* name;
  std::string input;
  std::string expected;  // the bytes, or "error: " and the text
};

std::string outcome(std::string_view input) {
  auto decoded = base64_decode(input);
  if (auto* error = std::get_if<Base64Error>(&decoded)) return "error: " + error->message;
  return std::get<std::string>(decoded);
}

class Base64Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Base64Decode, AnswersTheBytesOrTheFault) {
  EXPECT_EQ(outcome(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    ::testing::Values(
        DecodeCase{"Empty", "", ""}, DecodeCase{"OneByte", "aA==", "h"},
        DecodeCase{"TwoBytes", "aGk=", "hi"}, DecodeCase{"ThreeBytes", "aGkh", "hi!"},
        DecodeCase{"EchoLine", "ZWNobyBoaTsgZXhpdCAzCg==", "echo hi; exit 3\n"},
        DecodeCase{"PlusAndSlash", "+/+/", "\xfb\xff\xbf"},
        DecodeCase{"PaddingLeftOff", "aGk", "error: Invalid padding"},
        DecodeCase{"TwoSymbolsNoPadding", "aA", "error: Invalid padding"},
        DecodeCase{"OnePadWhereTwoBelong", "aA=", "error: Invalid padding"},
        DecodeCase{"LineBreakAtTheEnd", "aGk=\n", "error: Invalid symbol 10, offset 4."},
        DecodeCase{"LineBreakInside", "aGVs\nbG8=", "error: Invalid symbol 10, offset 4."},
        DecodeCase{"BlankInside", "aG k=", "error: Invalid symbol 32, offset 2."},
        DecodeCase{"UrlAlphabet", "-_-_", "error: Invalid symbol 45, offset 0."},
        DecodeCase{"PadInTheMiddle", "aA==aGk=", "error: Invalid symbol 61, offset 2."},
        DecodeCase{"PadFirstInQuad", "=AAA", "error: Invalid symbol 61, offset 0."},
        DecodeCase{"PadSecondInQuad", "A===", "error: Invalid symbol 61, offset 1."},
        DecodeCase{"SymbolAfterPad", "aG=k", "error: Invalid symbol 61, offset 2."},
        DecodeCase{"ExcessPadding", "aGk==", "error: Invalid symbol 61, offset 3."},
        DecodeCase{"LoneSymbol", "aGkhA", "error: Invalid input length: 5"},
        DecodeCase{"OneSymbol", "a", "error: Invalid input length: 1"},
        DecodeCase{"UnusedBitsAfterOneByte", "aB==", "error: Invalid last symbol 66, offset 1."},
        DecodeCase{"UnusedBitsAfterTwoBytes", "aGl=", "error: Invalid last symbol 108, offset 2."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Base64Encode, PadsToWholeQuads) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("h"), "aA==");
  EXPECT_EQ(base64_encode("hi"), "aGk=");
  EXPECT_EQ(base64_encode("hi!"), "aGkh");
  EXPECT_EQ(base64_encode(std::string(8192, 'x')).size(), 10924u);
  EXPECT_EQ(base64_encoded_size(8192), 10924u);
}

TEST(Base64Encode, RoundTripsEveryLengthAndByte) {
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 300; ++length) {
    std::string bytes(length, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    EXPECT_EQ(outcome(base64_encode(bytes)), bytes) << length;
  }
}

// Python's base64 module writes the same text for the same bytes.
TEST(Base64Encode, MatchesPython) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen("python3 -c \"import base64,sys;sys.stdout.write(base64.b64encode(bytes(range(256)))"
            ".decode())\"",
            "r"),
      pclose);
  ASSERT_TRUE(pipe);
  std::string expected;
  char buffer[512];
  while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe.get()))
    expected.append(buffer, got);
  EXPECT_EQ(base64_encode(bytes), expected);
}

}  // namespace
}  // namespace quenlow::text
