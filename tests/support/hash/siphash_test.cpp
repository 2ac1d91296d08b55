#include "support/hash/siphash.h"

#include <gtest/gtest.h>

#include <string>

namespace quenlow::hash {
namespace {

TEST(SipHash, ReferenceVectorOfSipHash24) {
  // The paper's example: key 00..0f, message 00..0e.
  std::string message;
  for (char c = 0; c < 15; ++c) message += c;
  EXPECT_EQ((siphash<2, 4>(message, 0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL)),
            0xa129ca6149be45e5ULL);
}

TEST(SipHash, SipHash13WithZeroKeysAgreesWithPython) {
  // CPython hashes bytes with SipHash-1-3; PYTHONHASHSEED=0 makes its key zero:
  //   PYTHONHASHSEED=0 python3 -c "print(hex(hash(b'abc\xff') & (2**64 - 1)))"
  struct Row {
    const char* text;
    std::uint64_t hash;
  };
  for (const Row& row :
       {Row{"/tmp/a.png", 0x351c384372ebf034ULL}, Row{"abc", 0xef09e0f4895a251dULL},
        Row{"12345678", 0x40cc4e544a5af2cdULL}, Row{"/home/u/pic.jpg", 0x17332420760f5874ULL}}) {
    EXPECT_EQ(siphash_1_3(std::string(row.text) + '\xFF'), row.hash) << row.text;
  }
}

}  // namespace
}  // namespace quenlow::hash
