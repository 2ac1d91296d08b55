// The one client of the account server. Every call posts JSON to a path of the server with the
// bearer of the current session, refreshes the token once after a 401 and sends again, honours
// the caller's cancellation token and time-outs, and gives its failures the texts users see.
// The agent loop, compaction and every later caller of the server go through it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "records/event_sink.h"
#include "services/account/account_session.h"
#include "services/account/account_url.h"
#include "support/runtime/cancellation.h"

namespace quenlow::http {
class Client;
class ResponseStream;
struct Request;
}  // namespace quenlow::http

namespace quenlow::services::account {

inline constexpr std::string_view kSignedOutError = "未登录，请先登录账号";
inline constexpr std::string_view kSendFailedPrefix = "请求服务端失败: ";

// Why a call has no usable answer; what() is the text the caller passes on unchanged.
class AccountError : public std::runtime_error {
 public:
  enum class Kind {
    kSignedOut,  // no session: kSignedOutError
    kSend,       // no answer, or a body that broke off: kSendFailedPrefix + the client's text
    kCancelled,  // the caller's token fired
    kUpstream,   // post() only: a status outside 2xx, with map_upstream_error's text
  };

  AccountError(Kind kind, const std::string& text, std::string detail = {})
      : std::runtime_error(text), kind_(kind), detail_(std::move(detail)) {}

  Kind kind() const noexcept { return kind_; }
  bool is_cancelled() const noexcept { return kind_ == Kind::kCancelled; }
  // kSend and kCancelled: the HTTP client's own text, for callers with a prefix of their own.
  const std::string& detail() const noexcept { return detail_; }

 private:
  Kind kind_;
  std::string detail_;
};

// One call: where to, what, how long, and two points the caller may watch.
struct AccountCall {
  std::string_view path;  // from account_url.h, e.g. kInferenceChatPath
  std::string body;       // JSON text; not sent by a GET
  std::chrono::milliseconds connect_timeout{10'000};
  std::chrono::milliseconds total_timeout{300'000};  // the whole exchange, body included
  // false: a 401 is answered as it is, without a refresh and a second send.
  bool refresh_on_401 = true;
  // Once the session is copied, before the first send: the address.
  std::function<void(std::string_view url)> before_send{};
  // The first answer's status, before any refresh.
  std::function<void(int status)> on_first_status{};
  bool get = false;  // a GET of the path instead of a POST
};

// The POST of `body` (or the GET) to `url` with "Authorization: Bearer {bearer}" and the call's
// time-outs.
http::Request account_request(const std::string& url, std::string body, std::string_view bearer,
                              const AccountCall& call);

// Cheap to copy; immutable, so one client may serve several threads at once.
class AccountClient {
 public:
  // `session` none counts as signed out; `http` none: a client with default settings; `emit`
  // receives auth:refreshed and auth:refresh_failed.
  AccountClient(std::shared_ptr<AccountSession> session, std::shared_ptr<const http::Client> http,
                records::EventEmitter emit);

  // Posts the call with a copy of the session (its read lock held only for the copy). After a
  // 401 (unless the call says otherwise) it refreshes the token once and sends the same body
  // with the new bearer; that answer
  // stands whatever its status, and a refresh that yields nothing leaves the 401. Answers the
  // response with its head read and its body still to pull, whatever the status. Throws
  // AccountError kSignedOut, kSend or kCancelled. Blocking; any thread.
  http::ResponseStream open(const AccountCall& call,
                            const runtime::CancellationToken& token = {}) const;

  // open() and the whole body: the body of a 2xx answer; any other status throws kUpstream
  // with map_upstream_error of the status and the body (an unreadable body counts as empty).
  std::string post(const AccountCall& call, const runtime::CancellationToken& token = {}) const;

  // Whether a session is held now. Any thread.
  bool signed_in() const;

 private:
  std::shared_ptr<AccountSession> session_;
  std::shared_ptr<const http::Client> http_;  // never null
  records::EventEmitter emit_;
};

}  // namespace quenlow::services::account
