/*
 * Sends a list of texts to the embeddings endpoint in one call and turns each expected kind of
 * failure into an EmbeddingError. embed_texts checks the login and the list, opens the response
 * stream, then hands it over by move: read_success parses and counts the vectors,
 * throw_failure_status turns another status into an error. Cancellation is carried as a flag
 * beside the text, so callers need not compare messages.
 */
#include "services/embedding/embedding_client.h"

#include <exception>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "records/embedding.h"
#include "services/account/account_client.h"
#include "support/http/client.h"
#include "support/http/status_text.h"
#include "support/log/logger.h"

namespace quenlow::services::embedding {
namespace {

constexpr std::string_view kLogTarget = "quenlow::services::embedding";

// The client's failure before any answer, in this call's terms.
[[noreturn]] void throw_account_error(const account::AccountError& error) {
  using Kind = account::AccountError::Kind;
  // Kinds that leave the switch by `break` share the throw below, which does not set the cancelled
  // flag.
  switch (error.kind()) {
    case Kind::kSignedOut:
      throw EmbeddingError(std::string(kSignedOutText));
    case Kind::kCancelled:
      throw EmbeddingError("向量化请求失败: " + error.detail(), true);
    case Kind::kSend:
    case Kind::kUpstream:
      break;
  }
  throw EmbeddingError("向量化请求失败: " + error.detail());
}

// The body's "error" member when the body is a JSON object holding it as a string.
std::optional<std::string> error_member(const std::string& body) {
  // With exceptions turned off, text that is not JSON gives a discarded value; that is no object,
  // so the next check covers it as well.
  const nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  if (!parsed.is_object()) return std::nullopt;
  const auto found = parsed.find("error");
  if (found == parsed.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::vector<Embedding> read_success(http::ResponseStream response, std::size_t requested,
                                    const runtime::CancellationToken& cancel) {
  std::vector<Embedding> vectors;
  try {
    const std::string body = response.read_body();
    vectors = records::EmbeddingResponse::deserialize(body).ordered_vectors();
  } catch (const http::Error& error) {
    // The token is asked too, so a read that breaks once the caller has cancelled counts as
    // cancelled even if the error itself does not say so.
    if (error.is_cancelled() || cancel.is_cancelled()) {
      throw EmbeddingError(std::string("向量化请求失败: ") + error.what(), true);
    }
    throw EmbeddingError(std::string("解析向量化响应失败: ") + error.what());
  } catch (const std::exception& error) {
    throw EmbeddingError(std::string("解析向量化响应失败: ") + error.what());
  }
  // Stays outside the try block: EmbeddingError is a std::exception, so thrown inside it would be
  // caught and reworded as a parse failure.
  if (vectors.size() != requested) {
    throw EmbeddingError("向量化返回数量不一致：请求 " + std::to_string(requested) + " 条，返回 " +
                         std::to_string(vectors.size()) + " 条");
  }
  return vectors;
}

[[noreturn]] void throw_failure_status(http::ResponseStream response) {
  // Taken first, because the response is moved from when its body is read.
  const int status = response.status();
  std::string body;
  try {
    body = std::move(response).into_response().text();
  } catch (const http::Error&) {
    // An unreadable body counts as empty.
  }
  // A message from the server is passed on word for word and not logged; the warning and the text
  // with the status are for bodies without one.
  if (std::optional<std::string> error = error_member(body)) throw EmbeddingError(*error);
  log::logger(kLogTarget)->warn("embeddings 上游返回错误 {}: {}", http::status_text(status), body);
  throw EmbeddingError("向量化服务返回 " + std::to_string(status) + ": " + body);
}

}  // namespace

std::vector<Embedding> embed_texts(const account::AccountClient& client,
                                   const std::vector<std::string>& texts,
                                   const runtime::CancellationToken& cancel) {
  if (!client.signed_in()) throw EmbeddingError(std::string(kSignedOutText));
  if (texts.empty()) return {};
  if (texts.size() > kMaxTextsPerRequest) throw EmbeddingError(std::string(kTooManyTextsText));

  records::EmbeddingRequest request;
  request.model = std::string(kEmbeddingModel);
  request.input = texts;
  account::AccountCall call{kEmbeddingsPath, request.serialize()};
  call.connect_timeout = kEmbeddingConnectTimeout;
  call.total_timeout = kEmbeddingTotalTimeout;
  call.refresh_on_401 = false;  // a 401 reaches the caller as an error like any other

  log::logger(kLogTarget)->info("调用服务端 embeddings 代理：{} 条文本", texts.size());
  // Optional so that only the opening lies inside the try block while the response lives on after
  // it.
  std::optional<http::ResponseStream> response;
  try {
    response.emplace(client.open(call, cancel));
  } catch (const account::AccountError& error) {
    throw_account_error(error);
  }
  if (response->head().is_success())
    return read_success(std::move(*response), texts.size(), cancel);
  // Does not return, which is why the function can end here without a value.
  throw_failure_status(std::move(*response));
}

}  // namespace quenlow::services::embedding
