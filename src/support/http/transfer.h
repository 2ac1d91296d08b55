// One request in flight: a libcurl easy handle driven by its own multi handle on the calling
// thread. Internal to the client; keeps curl out of every header.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "support/http/client.h"
#include "support/http/head_reader.h"

struct curl_slist;

namespace quenlow::http::detail {

struct CurlMultiDeleter {
  void operator()(void* multi) const;
};
struct CurlEasyDeleter {
  void operator()(void* easy) const;
};
struct CurlListDeleter {
  void operator()(curl_slist* list) const;
};

// Used by one thread at a time; only the cancellation callback runs on other threads, and it
// touches nothing but the atomic flag and curl_multi_wakeup.
class Transfer {
 public:
  // Validates and configures the request; throws Error for a refused address or header.
  Transfer(const Request& request, const ClientOptions& defaults,
           const runtime::CancellationToken& token);
  ~Transfer();
  Transfer(const Transfer&) = delete;
  Transfer& operator=(const Transfer&) = delete;

  // Runs the exchange until the final head has arrived; throws Error when it cannot.
  void wait_for_head();
  const ResponseHead& head() const { return head_; }

  // The next body bytes, nullopt at the end; throws Error on failure or cancellation.
  std::optional<std::string> next_chunk();
  // Everything left of the body.
  std::string read_rest();

  // True when the body reached the request's cap and the transfer was stopped there.
  bool body_cut() const { return body_cut_; }

  // libcurl callbacks (on the thread running the transfer).
  void on_header_line(std::string_view line);
  // Keeps `bytes` up to the body cap; false once the cap is reached (the transfer stops).
  bool on_body(std::string_view bytes);
  // A socket for a connection to `address`, or -1 when the address policy refuses it.
  int open_socket(const ::sockaddr& address, int family, int type, int protocol);

 private:
  void configure(const Request& request, const ClientOptions& defaults);
  void build_header_list(const Request& request, bool has_body);
  template <typename Done>
  void pump_until(Done done);
  void collect_finished();
  void complete_head(int status);
  void throw_if_failed() const;
  void throw_if_cancelled() const;

  std::unique_ptr<void, CurlMultiDeleter> multi_;
  std::unique_ptr<curl_slist, CurlListDeleter> header_list_;
  std::string request_body_;
  std::array<char, 256> error_buffer_{};
  std::unique_ptr<void, CurlEasyDeleter> easy_;

  HeadReader head_reader_{true};
  bool head_ready_ = false;
  ResponseHead head_;

  std::string pending_;  // body bytes received but not yet handed out
  std::optional<std::size_t> body_cap_;
  std::size_t body_received_ = 0;
  bool body_cut_ = false;
  std::optional<AddressPolicy> address_policy_;
  std::optional<std::string> refusal_;  // the first address the policy refused
  bool finished_ = false;
  bool performed_ = false;  // a perform has run: what was readable is taken
  int result_ = 0;          // CURLcode once finished_

  std::atomic<bool> cancelled_{false};
  runtime::CancelRegistration cancel_registration_;  // last: unregistered before the handles go
};

}  // namespace quenlow::http::detail
