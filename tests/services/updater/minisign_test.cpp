#include "services/updater/minisign.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/temp_dir.h"
#include "services/updater/update_error.h"
#include "services/updater/update_package.h"

namespace quenlow::services::updater {
namespace {

using testing::base64;
using testing::make_key;
using testing::read_file;
using testing::sign;

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = dir_.path() / "package.tar.gz";
    std::ofstream(file_, std::ios::binary) << "the package's bytes";
  }

  // The error text verify_file throws, empty when it verifies.
  std::string failure(const MinisignKey& key, const std::string& signature) {
    try {
      verify_file(key, signature, file_);
      return "";
    } catch (const UpdateError& error) {
      return error.what();
    }
  }

  TempDir dir_;
  std::filesystem::path file_;
  testing::TestKey key_ = make_key(dir_.path());
};

TEST_F(MinisignTest, AcceptsWhatMinisignSignsHashedAndWhole) {
  MinisignKey key = parse_public_key(key_.public_line);
  EXPECT_EQ(failure(key, sign(key_, file_)), "");
  EXPECT_EQ(failure(key, sign(key_, file_, "legacy", true)), "");
}

TEST_F(MinisignTest, ReadsTheKeyInEachForm) {
  const std::string whole_file = read_file(key_.public_file);
  const std::string signature = sign(key_, file_);
  for (const std::string& form : {key_.public_line, whole_file, base64(whole_file)}) {
    EXPECT_EQ(failure(parse_public_key(form), signature), "") << form;
  }
}

TEST_F(MinisignTest, RefusesAChangedFile) {
  const std::string signature = sign(key_, file_);
  std::ofstream(file_, std::ios::binary | std::ios::app) << "!";
  EXPECT_EQ(failure(parse_public_key(key_.public_line), signature),
            "更新安装包签名校验失败，未安装");
}

TEST_F(MinisignTest, RefusesAChangedTrustedComment) {
  std::string signature = sign(key_, file_, "timestamp:1 file:quenlow.tar.gz");
  signature.replace(signature.find("timestamp:1"), 11, "timestamp:2");
  EXPECT_EQ(failure(parse_public_key(key_.public_line), signature),
            "更新安装包签名校验失败，未安装");
}

TEST_F(MinisignTest, RefusesAnotherKey) {
  TempDir other_dir;
  testing::TestKey other = make_key(other_dir.path());
  EXPECT_EQ(failure(parse_public_key(key_.public_line), sign(other, file_)),
            "更新安装包不是用受信任的密钥签名的，未安装");
}

TEST_F(MinisignTest, RefusesASignatureThatIsNotOne) {
  MinisignKey key = parse_public_key(key_.public_line);
  const std::string signature = sign(key_, file_);
  std::string no_trusted = signature;
  no_trusted.replace(no_trusted.find("trusted comment: "), 8, "comment:");
  for (const std::string& text : {std::string(), std::string("untrusted comment: x\nRWQ=\n"),
                                  signature.substr(0, signature.size() / 2), no_trusted}) {
    EXPECT_EQ(failure(key, text), "更新安装包的签名格式无效") << text;
  }
}

TEST(MinisignKey, RefusesAKeyThatIsNotOne) {
  for (const char* text : {"", "RWQ", "not base64 at all !!", "untrusted comment: x\n"}) {
    EXPECT_THROW(parse_public_key(text), UpdateError) << text;
  }
}

}  // namespace
}  // namespace quenlow::services::updater
