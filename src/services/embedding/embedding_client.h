// The one place embeddings are computed: a short list of texts sent to the account server's
// embeddings endpoint, the answer checked and put back in input order.
#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/runtime/cancellation.h"

namespace quenlow::services::account {
class AccountClient;
}

namespace quenlow::services::embedding {

inline constexpr std::string_view kEmbeddingsPath = "/api/inference/embeddings";
inline constexpr std::string_view kEmbeddingModel = "jina-embeddings-v4";
inline constexpr std::size_t kMaxTextsPerRequest = 64;
inline constexpr std::chrono::milliseconds kEmbeddingConnectTimeout{10'000};
inline constexpr std::chrono::milliseconds kEmbeddingTotalTimeout{120'000};

inline constexpr std::string_view kSignedOutText = "未登录：向量检索需要先登录 Quenlow 账号";
inline constexpr std::string_view kTooManyTextsText = "单次最多向量化 64 条文本";

// A failed embedding call; what() is the text callers pass on unchanged.
class EmbeddingError : public std::runtime_error {
 public:
  explicit EmbeddingError(const std::string& text, bool cancelled = false)
      : std::runtime_error(text), cancelled_(cancelled) {}

  // The caller's token fired before the answer was complete.
  bool is_cancelled() const noexcept { return cancelled_; }

 private:
  bool cancelled_;
};

using Embedding = std::vector<float>;

// One vector per text, in the order of `texts`. Signed out fails first (also for no texts); no
// texts then answer nothing without a request; more than 64 fail before any request. One POST
// at most, through the account client (bearer, no refresh after a 401, connect 10 s, whole
// exchange 120 s). Throws EmbeddingError with the texts of the failure table. Blocking; any
// thread; several calls may run at once.
std::vector<Embedding> embed_texts(const account::AccountClient& client,
                                   const std::vector<std::string>& texts,
                                   const runtime::CancellationToken& cancel = {});

}  // namespace quenlow::services::embedding
