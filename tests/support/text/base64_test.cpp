/*
 * Checks strict base64 decoding and encoding. Decoding cases run through outcome, which folds the
 * bytes or the error into one string so that a table row can hold either. Encoding is checked
 * against fixed texts, against the decoder by round trips, and against python3 run through popen,
 * which must be on the path for the last two tests.
 */
#include "support/text/base64.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace quenlow::text {
namespace {

// One decoding row; name becomes the suffix of the generated test's name, so it must be unique and
// hold only characters gtest accepts there.
struct Base64Case {
  const char* name;
  std::string input;
  std::string expected;  // the bytes, or "error: " and the text
};

// Turns either alternative of the decode result into text. The "error: " prefix keeps a fault
// apart from decoded bytes in the rows below.
std::string outcome(std::string_view input) {
  auto decoded = base64_decode(input);
  if (auto* error = std::get_if<Base64Error>(&decoded)) return "error: " + error->message;
  return std::get<std::string>(decoded);
}

class Base64Decode : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Decode, AnswersTheBytesOrTheFault) {
  EXPECT_EQ(outcome(GetParam().input), GetParam().expected);
}

// Offsets count from zero and symbols are printed as byte values, so 61 is "=" and 10 a line feed.
// Unused bits must be zero: in "aB==" the B is 1, or 000001, and its low four bits belong to no
// byte, so it is refused at offset 1, while "aA==" passes. Likewise l in "aGl=" is 37, or 100101,
// whose low two bits are left over.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Decode,
    ::testing::Values(
        Base64Case{"Empty", "", ""}, Base64Case{"OneByte", "aA==", "h"},
        Base64Case{"TwoBytes", "aGk=", "hi"}, Base64Case{"ThreeBytes", "aGkh", "hi!"},
        Base64Case{"EchoLine", "ZWNobyBoaTsgZXhpdCAzCg==", "echo hi; exit 3\n"},
        Base64Case{"PlusAndSlash", "+/+/", "\xfb\xff\xbf"},
        Base64Case{"PaddingLeftOff", "aGk", "error: Invalid padding"},
        Base64Case{"TwoSymbolsNoPadding", "aA", "error: Invalid padding"},
        Base64Case{"OnePadWhereTwoBelong", "aA=", "error: Invalid padding"},
        Base64Case{"LineBreakAtTheEnd", "aGk=\n", "error: Invalid symbol 10, offset 4."},
        Base64Case{"LineBreakInside", "aGVs\nbG8=", "error: Invalid symbol 10, offset 4."},
        Base64Case{"BlankInside", "aG k=", "error: Invalid symbol 32, offset 2."},
        Base64Case{"UrlAlphabet", "-_-_", "error: Invalid symbol 45, offset 0."},
        Base64Case{"PadInTheMiddle", "aA==aGk=", "error: Invalid symbol 61, offset 2."},
        Base64Case{"PadFirstInQuad", "=AAA", "error: Invalid symbol 61, offset 0."},
        Base64Case{"PadSecondInQuad", "A===", "error: Invalid symbol 61, offset 1."},
        Base64Case{"SymbolAfterPad", "aG=k", "error: Invalid symbol 61, offset 2."},
        Base64Case{"ExcessPadding", "aGk==", "error: Invalid symbol 61, offset 3."},
        Base64Case{"LoneSymbol", "aGkhA", "error: Invalid input length: 5"},
        Base64Case{"OneSymbol", "a", "error: Invalid input length: 1"},
        Base64Case{"UnusedBitsAfterOneByte", "aB==", "error: Invalid last symbol 66, offset 1."},
        Base64Case{"UnusedBitsAfterTwoBytes", "aGl=", "error: Invalid last symbol 108, offset 2."}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Base64Encode, PadsToWholeQuads) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("h"), "aA==");
  EXPECT_EQ(base64_encode("hi"), "aGk=");
  EXPECT_EQ(base64_encode("hi!"), "aGkh");
  // 8192 bytes are 2730 whole triples and 2 bytes over, so 2731 quads of 4 symbols give 10924.
  EXPECT_EQ(base64_encode(std::string(8192, 'x')).size(), 10924u);
  EXPECT_EQ(base64_encoded_size(8192), 10924u);
}

TEST(Base64Encode, RoundTripsEveryLengthAndByte) {
  // The fixed seed gives the same bytes on each run, so a failing length can be reproduced.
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
  // The deleter is pclose, not fclose, because a popen stream must also have its child process
  // reaped.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(
      popen("python3 -c \"import base64,sys;sys.stdout.write(base64.b64encode(bytes(range(256)))"
            ".decode())\"",
            "r"),
      pclose);
  ASSERT_TRUE(pipe);
  std::string expected;
  char buffer[512];
  // fread may return fewer bytes than asked for, so reading goes on until it returns 0.
  while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe.get()))
    expected.append(buffer, got);
  EXPECT_EQ(base64_encode(bytes), expected);
}

// Every length up to a few of the encoder's steps, appended after text already there, as
// Python's base64 module writes it.
TEST(Base64Encode, AppendsWhatPythonWritesAtEveryLength) {
  std::mt19937 random(11);
  std::string bytes(20000, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  std::string path = ::testing::TempDir() + "base64_lengths.bin";
  {
    // The inner scope closes the file, and so flushes it, before Python opens it by name.
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path.c_str(), "wb"), fclose);
    ASSERT_TRUE(file);
    fwrite(bytes.data(), 1, bytes.size(), file.get());
  }
  std::vector<std::size_t> lengths;
  for (std::size_t length = 0; length <= 40; ++length) lengths.push_back(length);
  // These lengths lie just below, at and just above 8192, and well past it.
  for (std::size_t length : {8191u, 8192u, 8193u, 20000u}) lengths.push_back(length);
  std::string script =
      "import base64,sys;b=open(sys.argv[1],'rb').read()\nfor n in sys.argv[2:]:"
      " print(base64.b64encode(b[:int(n)]).decode())";
  // The shell gets the script inside double quotes, so the script itself may use only single
  // quotes. With -c, sys.argv[1] is the path and the lengths follow.
  std::string command = "python3 -c \"" + script + "\" " + path;
  for (std::size_t length : lengths) command += " " + std::to_string(length);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string expected;
  char buffer[4096];
  while (std::size_t got = fread(buffer, 1, sizeof buffer, pipe.get()))
    expected.append(buffer, got);
  std::string ours;
  for (std::size_t length : lengths) {
    std::string line = "prefix:";
    append_base64(line, std::string_view(bytes).substr(0, length));
    EXPECT_EQ(line.substr(0, 7), "prefix:");
    // Python's print ends each text with a line feed, so one is added here to make the two outputs
    // comparable as a whole.
    ours += line.substr(7) + "\n";
  }
  EXPECT_EQ(ours, expected);
}

}  // namespace
}  // namespace quenlow::text
