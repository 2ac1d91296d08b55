/*
 * Runs one HTTP exchange on a libcurl multi handle holding a single easy handle, driven by
 * whichever thread is reading. The constructor checks and configures the request without sending
 * it; wait_for_head, next_chunk and read_rest then pump libcurl, whose callbacks fill in the head
 * and the pending body bytes. Exceptions must not cross libcurl's C frames, so callbacks stop the
 * transfer through their return value, and the pump's callers turn the stored result into an
 * Error. Cancellation may come from another thread: it sets a flag and wakes the poll.
 */
#include "support/http/transfer.h"

#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "support/runtime/blocking.h"
#include "support/text/case_map.h"

namespace quenlow::http::detail {
namespace {

// libcurl may write up to CURL_ERROR_SIZE bytes, terminator included, into the buffer given as
// CURLOPT_ERRORBUFFER.
static_assert(CURL_ERROR_SIZE <= 256, "error buffer too small");

// The longest wait between checks of the transfer; libcurl shortens it to its own timers and
// curl_multi_wakeup cuts it short on cancellation.
constexpr int kPollMilliseconds = 1000;

// The static is initialised once even when threads race. A failure is kept too, so later transfers
// throw the same error without another try.
void ensure_global_init() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (result != CURLE_OK) throw Error(ErrorKind::kTransport, curl_easy_strerror(result));
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Refuses, before anything is sent, an address that does not parse or is not http/https.
void check_url(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) throw Error(ErrorKind::kTransport, "out of memory");
  const CURLUcode parsed =
      curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (parsed != CURLUE_OK) {
    throw Error(ErrorKind::kInvalidUrl, std::string("invalid URL: ") + curl_url_strerror(parsed));
  }
  char* scheme = nullptr;
  if (curl_url_get(handle.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK || !scheme) {
    throw Error(ErrorKind::kInvalidUrl, "invalid URL: no scheme");
  }
  // Copies the name so that libcurl's string can be freed before the test that may throw.
  const std::string name = text::to_ascii_lower(scheme);
  curl_free(scheme);
  if (name != "http" && name != "https") {
    throw Error(ErrorKind::kUnsupportedScheme,
                "unsupported URL scheme \"" + name + "\": only http and https are allowed");
  }
}

// Compares by range, so the answer does not depend on the locale as that of isalnum would.
bool is_token_char(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Blanks, colons and line breaks fail, so a method such as "GET /x" cannot change the shape of the
// request line.
bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// The explicit length 3 keeps the NUL in the set. A CR or LF would end the header line early, and
// a NUL would cut the C string given to libcurl.
bool is_field_value(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

// TLS and certificate failures count as connect failures; codes not listed, such as too many
// redirects, become kTransport. throw_if_failed handles the body cap and a refused address before
// it asks here.
ErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return ErrorKind::kTimeout;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
      return ErrorKind::kConnect;
    case CURLE_URL_MALFORMAT:
      return ErrorKind::kInvalidUrl;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ErrorKind::kUnsupportedScheme;
    default:
      return ErrorKind::kTransport;
  }
}

// libcurl goes on only when the return value equals the byte count, so an exception becomes 0.
size_t header_callback(char* data, size_t size, size_t count, void* user) {
  try {
    static_cast<Transfer*>(user)->on_header_line({data, size * count});
    return size * count;
  } catch (...) {
    return 0;  // ends the transfer with a write error
  }
}

// Returns 0 both at the body cap and on an exception; body_cut_ lets throw_if_failed tell the two
// apart.
size_t body_callback(char* data, size_t size, size_t count, void* user) {
  try {
    return static_cast<Transfer*>(user)->on_body({data, size * count}) ? size * count : 0;
  } catch (...) {
    return 0;
  }
}

// libcurl calls this with the resolved address when it needs a socket to connect. If no address
// gets one, the transfer ends with CURLE_COULDNT_CONNECT, the code throw_if_failed pairs with
// refusal_.
curl_socket_t open_socket_callback(void* user, curlsocktype /*purpose*/, curl_sockaddr* address) {
  try {
    const int fd = static_cast<Transfer*>(user)->open_socket(address->addr, address->family,
                                                             address->socktype, address->protocol);
    return fd < 0 ? CURL_SOCKET_BAD : fd;
  } catch (...) {
    return CURL_SOCKET_BAD;
  }
}

// Raises 0 and negative values to 1 ms, because libcurl reads 0 as no total limit or as its own
// default connect time-out.
long to_curl_milliseconds(std::chrono::milliseconds value) {
  return static_cast<long>(std::max<std::chrono::milliseconds::rep>(value.count(), 1));
}

}  // namespace

void CurlMultiDeleter::operator()(void* multi) const {
  curl_multi_cleanup(multi);
}
void CurlEasyDeleter::operator()(void* easy) const {
  curl_easy_cleanup(easy);
}
void CurlListDeleter::operator()(curl_slist* list) const {
  curl_slist_free_all(list);
}

// A bad URL or an already cancelled token throws before any handle is made. The object must stay
// at its address afterwards, since libcurl and the cancellation callback hold pointers to it.
Transfer::Transfer(const Request& request, const ClientOptions& defaults,
                   const runtime::CancellationToken& token) {
  check_url(request.url);
  if (token.is_cancelled()) throw Error(ErrorKind::kCancelled, "request cancelled");
  ensure_global_init();
  multi_.reset(curl_multi_init());
  easy_.reset(curl_easy_init());
  if (!multi_ || !easy_) throw Error(ErrorKind::kTransport, "out of memory");
  configure(request, defaults);
  if (curl_multi_add_handle(multi_.get(), easy_.get()) != CURLM_OK) {
    throw Error(ErrorKind::kTransport, "could not start the request");
  }
  void* multi = multi_.get();
  cancel_registration_ = token.on_cancel([this, multi] {
    // The flag is set before the wakeup; the other way round, a woken pump could find it unset and
    // go back to waiting. curl_multi_wakeup may be called from any thread.
    cancelled_.store(true);
    curl_multi_wakeup(multi);
  });
}

Transfer::~Transfer() {
  // Goes first because the callback uses the multi handle, which must live until no callback can
  // run.
  cancel_registration_ = {};  // waits for a callback running on another thread
  if (multi_ && easy_) curl_multi_remove_handle(multi_.get(), easy_.get());
}

void Transfer::configure(const Request& request, const ClientOptions& defaults) {
  CURL* easy = easy_.get();
  auto set = [](CURLcode result) {
    if (result != CURLE_OK) {
      throw Error(ErrorKind::kInvalidRequest,
                  std::string("could not configure the request: ") + curl_easy_strerror(result));
    }
  };
  // Must agree with CURLOPT_FOLLOWLOCATION below: otherwise the block of a followed 302 would pass
  // for the final head.
  head_reader_ = HeadReader(request.follow_redirects);
  set(curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer_.data()));
  set(curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str()));
  set(curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L));
  set(curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L));
  set(curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L));
  // A custom Authorization header is never sent to another host, port or scheme on a redirect.
  set(curl_easy_setopt(easy, CURLOPT_UNRESTRICTED_AUTH, 0L));
  set(curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L));
  set(curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(request.max_redirects)));
  set(curl_easy_setopt(
      easy, CURLOPT_CONNECTTIMEOUT_MS,
      to_curl_milliseconds(request.connect_timeout.value_or(defaults.connect_timeout))));
  const auto total = request.total_timeout ? request.total_timeout : defaults.total_timeout;
  if (total) set(curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, to_curl_milliseconds(*total)));
  // A stall time of 0 or less is raised to 1 second, because libcurl takes 0 as no stall check.
  if (request.stall_timeout) {
    // Under one byte a second for the whole time: nothing arrives.
    set(curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L));
    set(curl_easy_setopt(
        easy, CURLOPT_LOW_SPEED_TIME,
        static_cast<long>(std::max<std::int64_t>(1, request.stall_timeout->count()))));
  }
  const auto& user_agent = request.user_agent ? request.user_agent : defaults.user_agent;
  if (user_agent) {
    // Needs its own check because this value does not pass through build_header_list.
    if (!is_field_value(*user_agent)) throw Error(ErrorKind::kInvalidRequest, "invalid User-Agent");
    set(curl_easy_setopt(easy, CURLOPT_USERAGENT, user_agent->c_str()));
  }

  if (!is_token(request.method)) {
    throw Error(ErrorKind::kInvalidRequest, "invalid HTTP method \"" + request.method + "\"");
  }
  // libcurl keeps the pointer given to CURLOPT_POSTFIELDS without copying the bytes, so the body
  // is held here for the whole transfer; the caller's request may be gone by the time it is sent.
  request_body_ = request.body;
  bool has_body = false;
  // A GET with a body takes the last branch, as a custom method with post fields. HEAD needs
  // NOBODY, or libcurl would wait for a body that never comes, and a body set on the request is
  // not sent.
  if (request.method == "GET" && request_body_.empty()) {
    set(curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L));
  } else if (request.method == "HEAD") {
    set(curl_easy_setopt(easy, CURLOPT_NOBODY, 1L));
  } else {
    if (request.method == "POST") {
      set(curl_easy_setopt(easy, CURLOPT_POST, 1L));
    } else {
      set(curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str()));
    }
    // An empty POST still sets its size and pointer; without them libcurl would ask its read
    // callback for the body, by default from standard input.
    if (request.method == "POST" || !request_body_.empty()) {
      has_body = true;
      set(curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(request_body_.size())));
      set(curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request_body_.data()));
    }
  }
  build_header_list(request, has_body);
  set(curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_.get()));

  body_cap_ = request.max_body_bytes;
  address_policy_ = request.address_policy;
  // The multi handle serves this transfer alone, so no connection opened without the check can be
  // reused.
  if (address_policy_) {
    // The address checked is the one connected to, so no proxy may stand between.
    set(curl_easy_setopt(easy, CURLOPT_PROXY, ""));
    set(curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, open_socket_callback));
    set(curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this));
  }

  set(curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, header_callback));
  set(curl_easy_setopt(easy, CURLOPT_HEADERDATA, this));
  set(curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, body_callback));
  set(curl_easy_setopt(easy, CURLOPT_WRITEDATA, this));
}

// libcurl does not copy the finished list, so header_list_ must live as long as the transfer. A
// line "Name:" with nothing after the colon makes libcurl leave out its own header of that name.
void Transfer::build_header_list(const Request& request, bool has_body) {
  auto append = [this](const std::string& line) {
    curl_slist* list = curl_slist_append(header_list_.get(), line.c_str());
    if (!list) throw Error(ErrorKind::kTransport, "out of memory");
    // The append returns the head of the same list, so ownership is released before the reset; a
    // reset alone would free the nodes being kept. On failure the old list is still owned.
    static_cast<void>(header_list_.release());
    header_list_.reset(list);
  };
  for (const Header& header : request.headers) {
    if (!is_token(header.name)) throw Error(ErrorKind::kInvalidRequest, "invalid header name");
    // The value itself stays out of the text: it may be a token.
    if (!is_field_value(header.value)) {
      throw Error(ErrorKind::kInvalidRequest, "invalid value for header \"" + header.name + "\"");
    }
    // "Name;" is libcurl's way of sending a header with an empty value.
    append(header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
  }
  // No "Expect: 100-continue" round trip before large bodies.
  append("Expect:");
  // libcurl would otherwise label a body as a form.
  if (has_body && !find_header(request.headers, "Content-Type")) append("Content-Type:");
}

bool Transfer::on_body(std::string_view bytes) {
  // body_received_ never passes the cap, so the subtraction cannot wrap. With a cap of 10 and 8
  // bytes received, a piece of 5 adds 2 and stops the transfer; a piece of 2 fits, so a body of
  // exactly 10 bytes is not marked as cut.
  if (body_cap_ && bytes.size() > *body_cap_ - body_received_) {
    pending_.append(bytes.substr(0, *body_cap_ - body_received_));
    body_received_ = *body_cap_;
    body_cut_ = true;
    return false;
  }
  pending_.append(bytes);
  body_received_ += bytes.size();
  return true;
}

int Transfer::open_socket(const ::sockaddr& address, int family, int type, int protocol) {
  if (address_policy_) {
    const std::optional<IpAddress> ip = IpAddress::from_sockaddr(address);
    // With a policy set, an address of a family other than IPv4 and IPv6 is refused as well.
    std::optional<std::string> refusal =
        ip ? address_policy_->refusal(*ip) : std::optional<std::string>("not an IP address");
    if (refusal) {
      // Keeps the first refusal for the message, as a host may have several refused addresses.
      if (!refusal_) refusal_ = std::move(refusal);
      return -1;
    }
  }
  // SOCK_CLOEXEC keeps the descriptor from being inherited by programs this process executes.
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

void Transfer::on_header_line(std::string_view line) {
  if (head_ready_) return;  // trailers
  head_reader_.add_line(line);
  if (head_reader_.done()) complete_head(head_reader_.status());
}

// Reached from the header callback or, when no final block ended, from wait_for_head. The URL
// string belongs to the easy handle, so it is copied and not freed.
void Transfer::complete_head(int status) {
  head_ready_ = true;
  head_.status = status;
  head_.headers = head_reader_.take_headers();
  char* url = nullptr;
  if (curl_easy_getinfo(easy_.get(), CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
    head_.url = url;
  }
}

template <typename Done>
void Transfer::pump_until(Done done) {
  // Waiting on the network: the task pool may run other work meanwhile.
  runtime::BlockingScope waiting;
  for (;;) {
    // Tested on every turn, so a wakeup from the cancel callback takes effect after one more
    // perform.
    throw_if_cancelled();
    // Tested before any network work, so bytes already pending are returned without a wait. The
    // caller must find out whether its condition held or the transfer ended.
    if (done() || finished_) return;
    // A perform reads all that is readable, so after one the next step is the wait.
    if (performed_) {
      // A wakeup sent while no poll is running is not lost: it makes the next poll return at once.
      const CURLMcode polled =
          curl_multi_poll(multi_.get(), nullptr, 0, kPollMilliseconds, nullptr);
      if (polled != CURLM_OK) throw Error(ErrorKind::kTransport, curl_multi_strerror(polled));
    }
    int running = 0;
    const CURLMcode performed = curl_multi_perform(multi_.get(), &running);
    if (performed != CURLM_OK) throw Error(ErrorKind::kTransport, curl_multi_strerror(performed));
    performed_ = true;
    collect_finished();
  }
}

void Transfer::collect_finished() {
  int queued = 0;
  // The message belongs to libcurl, so its result is copied out at once; later turns and calls
  // rely on finished_ and result_.
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) {
      finished_ = true;
      result_ = message->data.result;
    }
  }
}

void Transfer::wait_for_head() {
  pump_until([this] { return head_ready_; });
  throw_if_cancelled();
  // An arrived head wins over a failure in the same perform; that failure surfaces in a later
  // read. Body bytes that came with the head wait in pending_.
  if (head_ready_) return;
  throw_if_failed();
  long status = 0;  // finished without a final header block: take libcurl's view
  curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
  complete_head(static_cast<int>(status));
}

std::optional<std::string> Transfer::next_chunk() {
  throw_if_cancelled();
  pump_until([this] { return !pending_.empty(); });
  throw_if_cancelled();
  // Hands over everything gathered so far, before any failure is reported: if the connection
  // breaks after 100 bytes, this call returns them and the next one throws.
  if (!pending_.empty()) return std::exchange(pending_, {});
  throw_if_failed();
  return std::nullopt;
}

std::string Transfer::read_rest() {
  // The condition never holds, so the pump runs to the end of the transfer. A failure then throws
  // without returning the bytes gathered, while a body stopped at the cap is returned as far as it
  // got.
  pump_until([] { return false; });
  throw_if_cancelled();
  throw_if_failed();
  return std::exchange(pending_, {});
}

void Transfer::throw_if_failed() const {
  if (!finished_ || result_ == CURLE_OK) return;
  const auto code = static_cast<CURLcode>(result_);
  if (code == CURLE_WRITE_ERROR && body_cut_) return;  // stopped at the body cap
  // A refusal alone is no failure: when another address of the host connects, the result is not
  // this code and refusal_ goes unused.
  if (code == CURLE_COULDNT_CONNECT && refusal_) {
    throw Error(ErrorKind::kRefused, "refused to connect: " + *refusal_);
  }
  // The buffer stays empty when libcurl has no detail to add, and the code's general text is used.
  const std::string message =
      error_buffer_[0] != '\0' ? std::string(error_buffer_.data()) : curl_easy_strerror(code);
  throw Error(kind_of(code), message);
}

void Transfer::throw_if_cancelled() const {
  // The flag is never reset, so after a cancellation every later read throws, even with bytes
  // still pending.
  if (cancelled_.load()) throw Error(ErrorKind::kCancelled, "request cancelled");
}

}  // namespace quenlow::http::detail
