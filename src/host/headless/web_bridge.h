// The browser bridge of the headless program: on one loopback address it serves the page's
// files with the bridge shim, POST /invoke (one call per request, answered in the bridge's wire
// form) and GET /events (every event as a server-sent event). A random token per start guards
// the two bridge routes; Host and Origin are checked on every request.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/call.h"
#include "host/headless/web_bridge_address.h"

namespace quenlow::host::headless {

// One file of the page as the bridge serves it.
struct WebAsset {
  std::string body;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // the security policy and the like
};

// The page's files by request path (still percent-encoded, as the browser sent it, without the
// query) for a page of `page_origin` ("http://127.0.0.1:PORT"); none when there is nothing at
// all to serve. Called from connection threads.
using AssetSource = std::function<std::optional<WebAsset>(std::string_view request_path,
                                                          std::string_view page_origin)>;

class WebBridgeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct WebBridgeOptions {
  ListenAddress address;
  AssetSource assets;
  std::string token;  // empty: a fresh random one
};

class WebBridge {
 public:
  // Text of an invoke still waiting when the bridge stops.
  static constexpr std::string_view kStoppedText = "web bridge stopped";
  // Text of the answer (413, unread, the connection closed) to a body sent to any route but
  // POST /invoke.
  static constexpr std::string_view kNoBodyText = "this address takes no request body";

  // Binds the address at once, so a taken port fails here; throws WebBridgeError
  // "cannot listen on HOST:PORT". Nothing is answered before serve().
  explicit WebBridge(WebBridgeOptions options);
  WebBridge(const WebBridge&) = delete;
  WebBridge& operator=(const WebBridge&) = delete;
  // stop().
  ~WebBridge();

  // The bound port (the chosen one when 0 was asked for). Any thread.
  int port() const;
  // The token the bridge routes want as `Authorization: Bearer TOKEN`. Any thread.
  const std::string& token() const;
  // "http://HOST:PORT/#quenlow-token=TOKEN": the address to open the page at.
  std::string page_url() const;

  // Starts answering on threads of its own. Every invoke becomes a Call from the trusted page
  // of window "main", handed to `deliver` on the request's connection thread (several at once);
  // the request waits for the call's answer. Once.
  void serve(CallHandler deliver);

  // Queues an event for every open event stream. Any thread; never waits for a reader.
  void emit(std::string_view event, std::string_view payload_json);
  // Queues one `event` per payload, in order, taking each stream's lock once.
  void emit_each(std::string_view event, std::span<const std::string_view> payloads_json);
  // Queues an event for the streams of window `window` only. Any thread.
  void emit_to(std::string_view window, std::string_view event, std::string_view payload_json);
  // The most events one open stream holds that its page has not been sent yet. Any thread.
  std::size_t undelivered_events() const;

  // Waits up to `limit` until every call answered so far has had its response written (before
  // the program is replaced by another); answers whether that happened. Any thread but a
  // connection's.
  bool wait_for_answers_sent(std::chrono::milliseconds limit);

  // Ends the event streams, answers waiting invokes with kStoppedText (their calls go on and
  // are answered to nobody), and stops listening. Idempotent; any thread but a connection's.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quenlow::host::headless
