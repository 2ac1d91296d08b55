// The embedding client against the loopback account-server fake.
#include "services/embedding/embedding_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/test_support.h"
#include "fakes/account_server.h"
#include "services/account/account_client.h"

namespace quenlow::services::embedding {
namespace {

namespace fake = fakes::account;
using fakes::ScriptedResponse;

// Each test gets its own fake server and a newly made session. Nothing signs in until client()
// runs, which the signed-out test depends on.
class EmbeddingClientTest : public ::testing::Test {
 protected:
  // Fills the one session_ before building a client on it, so the last call decides where requests
  // go.
  account::AccountClient client(std::string base_url) {
    session_->set({std::move(base_url), "token-1", "refresh-1", "alice"});
    return account::AccountClient(session_, nullptr, nullptr);
  }
  account::AccountClient signed_in() { return client(server_.base_url()); }

  // The vectors, or "error: {text}".
  template <typename Call>
  static std::string outcome(Call&& call) {
    // Only EmbeddingError becomes text; another exception type escapes and fails the test. No
    // vectors give an empty string, while one empty vector would give "[]".
    try {
      const std::vector<Embedding> vectors = call();
      std::string text;
      for (const Embedding& vector : vectors) {
        text += "[";
        for (std::size_t i = 0; i < vector.size(); ++i) {
          // The cast cuts off fractions, so this text suits answers made of whole numbers: {1, 2}
          // becomes "[1,2]".
          text += (i ? "," : "") + std::to_string(static_cast<int>(vector[i]));
        }
        text += "]";
      }
      return text;
    } catch (const EmbeddingError& error) {
      return std::string("error: ") + error.what();
    }
  }

  std::shared_ptr<account::AccountSession> session_ = std::make_shared<account::AccountSession>();
  fakes::FakeServer server_;
};

TEST_F(EmbeddingClientTest, PostsTheModelAndTextsWithTheBearer) {
  fake::add_embeddings(server_, fake::embeddings_answer(4));
  const auto vectors = embed_texts(signed_in(), {"alpha beta", "gamma"});
  ASSERT_EQ(vectors.size(), 2U);
  EXPECT_EQ(vectors[0], fake::fake_embedding("alpha beta", 4));
  EXPECT_EQ(vectors[1], fake::fake_embedding("gamma", 4));
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 1U);
  EXPECT_EQ(requests[0].path, "/api/inference/embeddings");
  EXPECT_EQ(requests[0].header("Authorization"), "Bearer token-1");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
  EXPECT_EQ(requests[0].body, R"({"model":"jina-embeddings-v4","input":["alpha beta","gamma"]})");
}

TEST_F(EmbeddingClientTest, SignedOutFailsFirstEvenWithoutTexts) {
  const account::AccountClient signed_out(session_, nullptr, nullptr);
  // An empty list alone would succeed without a request, so this error shows that the sign-in
  // check runs before the shortcut for no texts.
  EXPECT_EQ(outcome([&] { return embed_texts(signed_out, {}); }),
            "error: 未登录：向量检索需要先登录 Quenlow 账号");
  EXPECT_EQ(outcome([&] { return embed_texts(signed_out, {"a"}); }),
            "error: 未登录：向量检索需要先登录 Quenlow 账号");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(EmbeddingClientTest, NoTextsAnswerNothingWithoutARequest) {
  EXPECT_EQ(outcome([&] { return embed_texts(signed_in(), {}); }), "");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(EmbeddingClientTest, SixtyFourTextsAreSentSixtyFiveRefusedBeforeAnyRequest) {
  fake::add_embeddings(server_, fake::embeddings_answer(2));
  EXPECT_EQ(embed_texts(signed_in(), std::vector<std::string>(64, "t")).size(), 64U);
  // One text over the limit of 64 fails the whole call; it is not split into batches of 64 and 1.
  EXPECT_EQ(outcome([&] { return embed_texts(signed_in(), std::vector<std::string>(65, "t")); }),
            "error: 单次最多向量化 64 条文本");
  // The single request belongs to the 64 texts, so the refused call sent nothing.
  EXPECT_EQ(server_.requests().size(), 1U);
}

TEST_F(EmbeddingClientTest, TrailingSlashesOfTheBaseAddressAreDropped) {
  fake::add_embeddings(server_, fake::embeddings_answer(2));
  for (const std::string suffix : {"", "/", "//"}) {
    // Each pass stores a new base address in the shared session; "//" checks that more than one
    // slash is removed.
    embed_texts(client(server_.base_url() + suffix), {"a"});
  }
  for (const auto& request : server_.requests()) EXPECT_EQ(request.path, fake::kEmbeddingsPath);
  // The loop above would pass with no requests at all, so the count proves that all three calls
  // reached the server.
  EXPECT_EQ(server_.requests().size(), 3U);
}

// One scripted 200 body and what outcome() must make of it. texts is how many inputs are sent,
// which the client compares with the number of vectors it gets back.
struct AnswerCase {
  const char* name;
  std::size_t texts;
  std::string body;
  std::string expected;
};

class EmbeddingAnswerTest : public EmbeddingClientTest,
                            public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(EmbeddingAnswerTest, IsReadInInputOrder) {
  fake::add_embeddings(server_, ScriptedResponse::json(200, GetParam().body));
  const std::vector<std::string> texts(GetParam().texts, "t");
  EXPECT_EQ(outcome([&] { return embed_texts(signed_in(), texts); }), GetParam().expected);
}

// Vectors are ordered by index, so 2, 0, 1 comes out as [0][1][2]; equal indices keep their order
// of arrival, so the ordering must be stable. A null embedding is left out before the count check,
// giving 1 returned for 2 requested. Parse errors include their column: the body {"error":"x"} has
// 13 characters and the missing field is noticed at its end, column 13.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddingAnswerTest,
    ::testing::Values(
        AnswerCase{"IndicesReorder", 3,
                   R"({"data":[{"index":2,"embedding":[2]},{"index":0,"embedding":[0]},)"
                   R"({"index":1,"embedding":[1]}]})",
                   "[0][1][2]"},
        AnswerCase{"WithoutIndicesTheOrderOfData", 2,
                   R"({"data":[{"embedding":[5]},{"embedding":[6]}],"model":"m"})", "[5][6]"},
        AnswerCase{"EqualIndicesKeepArrival", 2,
                   R"({"data":[{"index":1,"embedding":[7]},{"index":1,"embedding":[8]}]})",
                   "[7][8]"},
        AnswerCase{"MissingEmbeddingCountsInTheCheck", 2,
                   R"({"data":[{"index":0,"embedding":[1]},{"index":1,"embedding":null}]})",
                   "error: 向量化返回数量不一致：请求 2 条，返回 1 条"},
        AnswerCase{"WithoutData", 1, R"({"error":"x"})",
                   "error: 解析向量化响应失败: missing field `data` at line 1 column 13"},
        AnswerCase{"NotJson", 1, "<html>",
                   "error: 解析向量化响应失败: "
                   "expected value at line 1 column 1"},
        AnswerCase{"NegativeIndex", 1, R"({"data":[{"index":-1,"embedding":[1]}]})",
                   "error: 解析向量化响应失败: invalid value: integer `-1`, expected u32 at "
                   "line 1 column 20"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EmbeddingClientTest, AFailedAnswerWithAnErrorTextGivesItWithoutALog) {
  fake::add_embeddings(server_, fake::status_answer(401, "令牌无效"));
  // A refresh would succeed if the client tried one, so its absence from the requests is the
  // client's choice and not a missing route.
  fake::add_refresh(server_, fake::refresh_answer("new-token"));
  db::testing::LogCapture logs({"quenlow::services::embedding"});
  EXPECT_EQ(outcome([&] { return embed_texts(signed_in(), {"a"}); }), "error: 令牌无效");
  // Neither refreshed nor sent again.
  ASSERT_EQ(server_.requests().size(), 1U);
  EXPECT_EQ(server_.requests()[0].path, fake::kEmbeddingsPath);
  EXPECT_EQ(logs.levelled_lines(),
            std::vector<std::string>{
                "INFO quenlow::services::embedding: 调用服务端 embeddings 代理：1 条文本"});
}

TEST_F(EmbeddingClientTest, AnyOtherFailedAnswerIsLoggedWithItsReasonAndBody) {
  // An HTML body has no error text to extract, so the message falls back to the status and the raw
  // body.
  fake::add_embeddings(server_,
                       ScriptedResponse::text(502, "<html>bad gateway</html>", "text/html"));
  db::testing::LogCapture logs({"quenlow::services::embedding"});
  EXPECT_EQ(outcome([&] {
              return embed_texts(signed_in(), {"a", "b"});
            }),
            "error: 向量化服务返回 502: <html>bad gateway</html>");
  EXPECT_EQ(logs.levelled_lines(),
            (std::vector<std::string>{
                "INFO quenlow::services::embedding: 调用服务端 embeddings 代理：2 条文本",
                "WARN quenlow::services::embedding: embeddings 上游返回错误 502 Bad Gateway: "
                "<html>bad gateway</html>"}));
}

TEST_F(EmbeddingClientTest, NoAnswerGivesTheRequestFailure) {
  int port = 0;
  {
    // The inner scope destroys the server but keeps its port number, so the later connection goes
    // to a port where it no longer listens.
    fakes::FakeServer gone;
    port = gone.port();
  }
  const std::string text = outcome(
      [&] { return embed_texts(client("http://127.0.0.1:" + std::to_string(port)), {"a"}); });
  EXPECT_TRUE(text.starts_with("error: 向量化请求失败: ")) << text;
  EXPECT_GT(text.size(), std::string("error: 向量化请求失败: ").size());
}

TEST_F(EmbeddingClientTest, ACancelledCallSaysSo) {
  ScriptedResponse held = fake::embeddings_answer(2);
  held.gate = "never";
  fake::add_embeddings(server_, held);
  runtime::CancellationToken cancel;
  // Cancelled before the call starts, and nothing in the test opens the gate, so the scripted
  // answer is not what ends the call.
  cancel.cancel();
  try {
    embed_texts(signed_in(), {"a"}, cancel);
    FAIL() << "no error";
  } catch (const EmbeddingError& error) {
    // Cancellation has the same message prefix as other request failures, so callers tell it apart
    // through is_cancelled().
    EXPECT_TRUE(error.is_cancelled());
    EXPECT_TRUE(std::string(error.what()).starts_with("向量化请求失败: ")) << error.what();
  }
}

}  // namespace
}  // namespace quenlow::services::embedding
