// The browser bridge in this process, over real loopback HTTP: its routes, its refusals, its
// event streams and its end.
#include "host/headless/web_bridge.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <future>
#include <nlohmann/json.hpp>
#include <thread>

#include "host/assets/deliverable_frame.h"
#include "host/assets/page_glue.h"
#include "host/headless/headless_host.h"
#include "host/headless/web_bridge_assets.h"
#include "host/headless/web_bridge_connections.h"
#include "host/headless/web_bridge_guard.h"
#include "host/headless/web_bridge_host.h"
#include "host/web_bridge/bridge_client.h"
#include "support/wait_limit.h"

namespace quenlow::host::headless {
namespace {

using namespace std::chrono_literals;

// The fake page carries this policy, and the page test expects it back unchanged in the response
// header.
constexpr std::string_view kPolicy = "script-src 'self'; object-src 'none'; base-uri 'none'";
constexpr std::string_view kPageDocument =
    "<!DOCTYPE html><html><head><script type=\"module\" src=\"/assets/app.js\"></script></head>"
    "<body><div id=\"root\"></div></body></html>";
constexpr std::string_view kScript = "export const x = 1;\n";

// A back end that answers by command name: echo (its arguments), fail, hold (until release()),
// anything else as unknown.
class FakeBackEnd {
 public:
  // Answers whatever is still held, so that no resolver is dropped unanswered together with the
  // vector.
  ~FakeBackEnd() { release(); }

  // Runs on the bridge's threads, several of them at once, so the whole body holds the lock. The
  // two flags only ever go from true to false: one call with the wrong origin or delivery leaves
  // its mark for the rest of the test, and a check at the end covers the earlier calls too.
  void deliver(Call call) {
    std::lock_guard lock(mutex_);
    commands_.push_back(call.command);
    trusted_main_ = trusted_main_ && call.origin.trusted && call.origin.window == "main";
    may_wait_ = may_wait_ && call.delivery == Delivery::kMayWait;
    if (call.command == "echo") {
      // An invoke without arguments still has a JSON value, null, so its echo answers `"ok":null`.
      call.resolver.resolve(call.payload.json_value()->dump());
    } else if (call.command == "fail") {
      call.resolver.reject("nope");
    } else if (call.command == "hold") {
      // Moving the resolver out keeps the call open after this method returns. The thread is not
      // blocked here, unlike in BridgedRun, where a "hold" call waits inside the handler.
      held_.push_back(std::move(call.resolver));
    } else {
      call.resolver.reject("Command " + call.command + " not found");
    }
  }

  void release() {
    std::lock_guard lock(mutex_);
    // The answer is JSON text, so the string needs its own quotes. The list is emptied afterwards,
    // so a second release(), such as the destructor's, has nothing to answer twice.
    for (auto& resolver : held_) resolver.resolve("\"released\"");
    held_.clear();
  }

  std::vector<std::string> commands() {
    std::lock_guard lock(mutex_);
    return commands_;
  }
  // Tests poll this to learn that a "hold" call has really arrived before they go on. Sleeping for
  // a guessed time would not prove that.
  std::size_t held() {
    std::lock_guard lock(mutex_);
    return held_.size();
  }
  bool trusted_main() {
    std::lock_guard lock(mutex_);
    return trusted_main_;
  }
  // Every call came on a thread that may wait for a short read (a connection's own).
  bool delivered_where_it_may_wait() {
    std::lock_guard lock(mutex_);
    return may_wait_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> commands_;
  std::vector<Resolver> held_;
  bool trusted_main_ = true;
  bool may_wait_ = true;
};

class WebBridgeTest : public ::testing::Test {
 protected:
  WebBridgeTest() {
    WebBridgeOptions options;
    // Port 0 lets the system choose a free port, which the tests read back from port(). Bridges of
    // tests running side by side therefore do not compete for one number.
    options.address = {"127.0.0.1", 0};
    options.assets = [this](std::string_view path, std::string_view) { return asset(path); };
    bridge_ = std::make_unique<WebBridge>(std::move(options));
    // serve() does not occupy the calling thread: the constructor returns and the test body then
    // talks to the running bridge as a client.
    bridge_->serve([this](Call call) { back_end_.deliver(std::move(call)); });
  }

  // Notes the path before choosing the answer, so `asked_` lists even a path that has no asset.
  // Page tests use that list to tell what the bridge looked up here from what it answered by
  // itself. Any path not named below gets the page document.
  std::optional<WebAsset> asset(std::string_view path) {
    {
      std::lock_guard lock(mutex_);
      asked_.emplace_back(path);
    }
    if (path == "/nothing-at-all") return std::nullopt;
    if (path == "/assets/app.js") return WebAsset{std::string(kScript), "text/javascript", {}};
    return WebAsset{std::string(kPageDocument),
                    "text/html",
                    {{"Content-Security-Policy", std::string(kPolicy)}}};
  }

  // Makes a client of its own for each call, so invokes running on different threads share no
  // httplib client and cannot queue behind one another on the test's side.
  Answer invoke(const std::string& body, httplib::Headers headers) {
    auto client = client_for(bridge_->port());
    return answer_of(client.Post("/invoke", headers, body, "application/json"));
  }
  Answer invoke(const std::string& body) { return invoke(body, bearer(bridge_->token())); }

  Answer get(const std::string& path, httplib::Headers headers = {}) {
    auto client = client_for(bridge_->port());
    return answer_of(client.Get(path, headers));
  }

  // The origin a page loaded from this bridge has; a request that names it must be accepted.
  std::string own_origin() const { return "http://127.0.0.1:" + std::to_string(bridge_->port()); }

  // Declared before `bridge_`, and so destroyed after it: the handler given to serve() refers to
  // this object.
  FakeBackEnd back_end_;
  std::unique_ptr<WebBridge> bridge_;
  std::mutex mutex_;  // guards asked_
  std::vector<std::string> asked_;
};

TEST_F(WebBridgeTest, InvokesAnswerInTheBridgeWireForm) {
  struct Case {
    std::string body;
    int status;
    std::string answer;
  };
  // The id comes back in the JSON type it was sent in, 1 as a number and "b" as a string. A
  // refusal by the back end is still status 200 with `err`; only a message that is no valid invoke
  // gets 400. Its id is null when nothing could be parsed, but 5 when just `cmd` was missing.
  const std::vector<Case> cases = {
      {R"({"id":1,"cmd":"echo","args":{"key":"theme"}})", 200, R"({"id":1,"ok":{"key":"theme"}})"},
      {R"({"id":"b","cmd":"fail","args":{}})", 200, R"({"id":"b","err":"nope"})"},
      {R"({"id":3,"cmd":"get_nothing"})", 200, R"({"id":3,"err":"Command get_nothing not found"})"},
      {R"({"id":4,"cmd":"echo"})", 200, R"({"id":4,"ok":null})"},
      {"not json", 400,
       R"({"id":null,"err":"invalid invoke message: expected ident at line 1 column 2"})"},
      {R"({"id":5})", 400, R"({"id":5,"err":"invalid invoke message: `cmd` must be a string"})"},
      // A long answer, sent where it lies.
      {R"({"id":6,"cmd":"echo","args":")" + std::string(3 << 20, 'x') + R"("})", 200,
       R"({"id":6,"ok":")" + std::string(3 << 20, 'x') + R"("})"},
  };
  for (const auto& c : cases) {
    Answer answer = invoke(c.body);
    EXPECT_EQ(answer.status, c.status) << c.body;
    EXPECT_EQ(answer.body, c.answer) << c.body;
    EXPECT_EQ(answer.content_type, "application/json") << c.body;
  }
  // Seven messages were sent but five commands arrived: the two answered with 400 must be stopped
  // in the bridge, before the back end.
  EXPECT_EQ(back_end_.commands(),
            (std::vector<std::string>{"echo", "fail", "get_nothing", "echo", "echo"}));
  EXPECT_TRUE(back_end_.trusted_main());
  EXPECT_TRUE(back_end_.delivered_where_it_may_wait());
}

TEST_F(WebBridgeTest, RefusesWithoutTheTokenFromAnotherOriginOrUnderAnotherHost) {
  const std::string token = bridge_->token();
  const std::string host = "127.0.0.1:" + std::to_string(bridge_->port());
  const std::string no_token = R"({"id":null,"err":"missing or wrong web bridge token"})";
  const std::string foreign = R"({"id":null,"err":"requests from other origins are refused"})";
  const std::string bad_host = R"({"id":null,"err":"unexpected Host header"})";
  struct Case {
    std::string name;
    httplib::Headers headers;
    int status;
    std::string answer;
  };
  // The first three cases lack a valid Authorization header and expect 401. The other three carry
  // the right token, so their 403 can only come from the Origin or Host header. The wrong token
  // has the right length, so its length alone cannot give it away.
  const std::vector<Case> cases = {
      {"no token", {}, 401, no_token},
      {"wrong token", bearer(std::string(token.size(), '0')), 401, no_token},
      {"token as a query", {}, 401, no_token},
      {"foreign origin",
       {{"Authorization", "Bearer " + token}, {"Origin", "http://evil.example"}},
       403,
       foreign},
      {"sandboxed frame", {{"Authorization", "Bearer " + token}, {"Origin", "null"}}, 403, foreign},
      {"rebound name",
       {{"Authorization", "Bearer " + token},
        {"Host", "evil.example:" + std::to_string(bridge_->port())}},
       403,
       bad_host},
  };
  for (const auto& c : cases) {
    auto client = client_for(bridge_->port());
    // Only this case puts the real token into the URL. It must count as no token at all, since the
    // header is the one place where it is accepted.
    std::string path = c.name == "token as a query" ? "/invoke?token=" + token : "/invoke";
    Answer answer =
        answer_of(client.Post(path, c.headers, R"({"id":1,"cmd":"echo"})", "application/json"));
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.body, c.answer) << c.name;
  }
  EXPECT_TRUE(back_end_.commands().empty());
  // The same call with the token, the bridge's own origin and its own host goes through, which
  // shows that the refusals above came from the changed headers and not from the message.
  EXPECT_EQ(invoke(R"({"id":1,"cmd":"echo"})",
                   {{"Authorization", "Bearer " + token}, {"Origin", own_origin()}, {"Host", host}})
                .body,
            R"({"id":1,"ok":null})");

  // A page needs no token, yet a foreign origin is refused here as well, in plain text and not in
  // the JSON form that invokes get.
  Answer page = get("/", {{"Origin", "http://evil.example"}});
  EXPECT_EQ(page.status, 403);
  EXPECT_EQ(page.body, "requests from other origins are refused");
  // An event stream opened without the token ends at once with the same 401 and JSON body as an
  // invoke.
  EventReader events(bridge_->port(), {});
  ASSERT_TRUE(events.wait_for_end());
  EXPECT_EQ(events.status(), 401);
  EXPECT_EQ(events.text(), no_token);
}

TEST_F(WebBridgeTest, ConcurrentInvokesBothAnswerWhileOneIsHeld) {
  // invoke() blocks its caller until the answer comes, so the held call needs a thread of its own.
  auto held = std::async(std::launch::async, [&] { return invoke(R"({"id":1,"cmd":"hold"})"); });
  // Wait until the held call is inside the back end, then ask the other one; the held call is
  // released only once the quick one has answered.
  ASSERT_TRUE(poll_until([&] { return back_end_.held() == 1; }));
  Answer quick = invoke(R"({"id":2,"cmd":"echo","args":{"n":2}})");
  EXPECT_EQ(quick.body, R"({"id":2,"ok":{"n":2}})") << "the quick call waited for the held one";
  back_end_.release();
  EXPECT_EQ(held.get().body, R"({"id":1,"ok":"released"})");
}

// An update's restart waits for the answers already given (the install's success) to be written
// before the program is replaced; a call still unanswered does not hold it.
TEST_F(WebBridgeTest, WaitingForAnswersSentEndsOnceEachGivenAnswerIsWritten) {
  auto held = std::async(std::launch::async, [&] { return invoke(R"({"id":1,"cmd":"hold"})"); });
  ASSERT_TRUE(poll_until([&] { return back_end_.held() == 1; }));
  // With a limit of 0 ms there is no time to wait for anything, so this succeeds only if the call
  // still held in the back end is not counted.
  EXPECT_TRUE(bridge_->wait_for_answers_sent(0ms));
  back_end_.release();
  // release() has handed over the answer by the time it returns, so this wait has one given answer
  // to see written.
  EXPECT_TRUE(bridge_->wait_for_answers_sent(kWaitLimit));
  EXPECT_EQ(held.get().body, R"({"id":1,"ok":"released"})");
}

// Connections that stall (a browser's speculative ones, a client that stopped half-way through
// its request, any program on this machine) cost their own threads until their time-outs, never
// another connection's turn.
TEST_F(WebBridgeTest, HundredsOfStalledConnectionsHoldUpNoInvoke) {
  rlimit files{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
  const rlimit previous = files;
  // A process may set its soft limit anywhere up to the hard one without privileges, so this asks
  // for 4096 or the hard limit, whichever is lower.
  files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
  ::setrlimit(RLIMIT_NOFILE, &files);
  // A limit of 4096 gives 600 connections and one of 512 gives 412. Under 300 the test would no
  // longer show what it is about, and is skipped.
  const int count = static_cast<int>(std::min<rlim_t>(files.rlim_cur - 100, 600));
  if (count < 300) GTEST_SKIP() << "too few descriptors for the idle connections";
  // All at once, as a browser or a script opens them.
  std::vector<pollfd> idle;
  for (int i = 0; i < count; ++i) {
    // Non-blocking, so that connect() returns at once, usually with EINPROGRESS, and the loop can
    // start every connection without waiting for the one before it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(bridge_->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_TRUE(connected == 0 || errno == EINPROGRESS) << i;
    // `events` doubles as the state of the entry: POLLOUT while the connection still has to be
    // made and written to, 0 once its half request is out.
    idle.push_back({fd, POLLOUT, 0});
  }
  // Until every one is connected and has begun a request it never finishes.
  const auto until = std::chrono::steady_clock::now() + 60s;
  for (std::size_t open = 0; open < idle.size() && std::chrono::steady_clock::now() < until;) {
    // Only unfinished entries are polled. A connected socket with room to write is always ready,
    // so keeping the finished ones in would make poll() return immediately every time and turn
    // this loop into a busy one.
    std::vector<pollfd> waiting;
    for (const pollfd& entry : idle) {
      if (entry.events != 0) waiting.push_back(entry);
    }
    ::poll(waiting.data(), waiting.size(), 100);
    for (pollfd& entry : idle) {
      for (const pollfd& seen : waiting) {
        // `waiting` is a shorter copy, so its positions do not match those in `idle`; the
        // descriptor links the two.
        if (seen.fd == entry.fd && (seen.revents & POLLOUT) != 0 && entry.events != 0) {
          constexpr std::string_view kHalfRequest = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n";
          // The request has its first line and a Host field but no blank line, so the bridge has
          // to go on waiting for the rest of the head.
          ASSERT_EQ(::write(entry.fd, kHalfRequest.data(), kHalfRequest.size()),
                    static_cast<ssize_t>(kHalfRequest.size()));
          entry.events = 0;
          ++open;
        }
      }
    }
  }
  // Served once the first stalled ones time out (5 s), not after all of them (over a minute).
  const auto started = std::chrono::steady_clock::now();
  Answer answer = invoke(R"({"id":1,"cmd":"echo","args":{"n":1}})");
  EXPECT_EQ(answer.body, R"({"id":1,"ok":{"n":1}})");
  // Fifteen seconds lies between the two outcomes: well above one time-out of 5 s, well below
  // working through the stalled connections in turn.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
  for (const pollfd& entry : idle) ::close(entry.fd);
  ::setrlimit(RLIMIT_NOFILE, &previous);
}

// A connection to the bridge that is not an httplib client: what a slow or hostile local
// process opens.
int connect_raw(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// True once the bridge has closed `fd` (nothing more to read), within `limit`.
bool closed_by_bridge(int fd, std::chrono::milliseconds limit = kWaitLimit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Waits in slices of 50 ms and reads a byte at a time, throwing it away, so an answer the bridge
  // sent before closing is drained first and not mistaken for an open connection.
  while (std::chrono::steady_clock::now() < until) {
    pollfd entry{fd, POLLIN, 0};
    if (::poll(&entry, 1, 50) > 0) {
      char byte = 0;
      const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
      // A result of 0 is the orderly end of the stream. An error such as a reset also means the
      // connection is gone, while EAGAIN only means that there was nothing to read after all.
      if (got == 0 || (got < 0 && errno != EAGAIN)) return true;
    }
  }
  return false;
}

// Clients that send their request head one field a second, as many as a local process likes,
// neither hold the bridge's threads nor keep an invoke with the token waiting: the invoke is
// answered while they trickle, and each of them is closed once its head's time is up.
TEST_F(WebBridgeTest, ClientsThatTrickleTheirHeadsKeepNoInvokeWaiting) {
  constexpr int kSlow = 600;
  std::vector<int> slow;
  for (int i = 0; i < kSlow; ++i) {
    const int fd = connect_raw(bridge_->port());
    ASSERT_GE(fd, 0) << i;
    // A correct start of a request with the right host, so the bridge has no reason to refuse it
    // early. The blank line that would end the head is never sent.
    const std::string line =
        "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(bridge_->port()) + "\r\n";
    ASSERT_EQ(::send(fd, line.data(), line.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(line.size()));
    slow.push_back(fd);
  }
  std::atomic<bool> trickling{true};
  // From here until the join below the test uses EXPECT and not ASSERT: an early return would
  // destroy a thread that is still joinable, which ends the whole program.
  std::thread trickle([&] {
    while (trickling) {
      // The results are ignored, because the bridge closes these connections while the thread is
      // still sending. MSG_NOSIGNAL keeps a write to a closed one from killing the process with
      // SIGPIPE, and MSG_DONTWAIT keeps one full socket from delaying the others.
      for (int fd : slow) ::send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(1s);
    }
  });
  Answer answer = invoke(R"({"id":1,"cmd":"echo","args":{"n":1}})");
  EXPECT_EQ(answer.body, R"({"id":1,"ok":{"n":1}})");
  // The extra fields keep coming during this check, so no connection falls silent for long. A
  // limit on silence alone would never close them; the time has to be counted for the head as a
  // whole.
  for (int fd : slow) EXPECT_TRUE(closed_by_bridge(fd)) << "a trickling head was kept";
  // The thread must have ended before the descriptors are closed, or it could send to a number
  // that has since been given to another socket.
  trickling = false;
  trickle.join();
  for (int fd : slow) ::close(fd);
}

// Connections that have not shown the token are kept up to a bound: past it the oldest waiting
// one gives way, while a connection that showed the token keeps its place.
TEST_F(WebBridgeTest, ConnectionsWithoutTheTokenAreBoundedOldestFirst) {
  auto keeper = client_for(bridge_->port());
  // Keep-alive lets the second post below reuse the connection of the first, which has shown the
  // token before the crowd arrives.
  keeper.set_keep_alive(true);
  ASSERT_TRUE(keeper.Post("/invoke", bearer(bridge_->token()), R"({"id":1,"cmd":"echo"})",
                          "application/json"));
  constexpr int kExtra = 20;
  std::vector<int> waiting;
  // Opens 20 connections more than the bound allows, each with a request line and no end of the
  // head, so that they stay waiting without having shown a token.
  for (std::size_t i = 0; i < kMaxWaitingUntrusted + kExtra; ++i) {
    const int fd = connect_raw(bridge_->port());
    ASSERT_GE(fd, 0) << i;
    ASSERT_EQ(::send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL), 16);
    waiting.push_back(fd);
  }
  // Connections were opened in the order of the vector, so the 20 that are too many must push out
  // the first 20 entries.
  for (int i = 0; i < kExtra; ++i) EXPECT_TRUE(closed_by_bridge(waiting[i], 3s)) << i;
  EXPECT_FALSE(closed_by_bridge(waiting.back(), 0ms));
  auto again = keeper.Post("/invoke", bearer(bridge_->token()), R"({"id":2,"cmd":"echo"})",
                           "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->body, R"({"id":2,"ok":null})");
  for (int fd : waiting) ::close(fd);
}

TEST_F(WebBridgeTest, EventsReachEveryStreamAndWindowEventsOnlyTheirWindow) {
  EventReader main(bridge_->port(), bearer(bridge_->token()));
  EventReader editor(bridge_->port(), bearer(bridge_->token()), "/events?window=md-editor");
  // Both streams must be open before anything is emitted, since the exact texts compared below
  // start with the first event. The line begins with a colon, which makes it a comment in the
  // event stream format, ignored by browsers.
  ASSERT_TRUE(main.wait_for(": connected\n\n"));
  ASSERT_TRUE(editor.wait_for(": connected\n\n"));

  bridge_->emit("deep-link://new-url", R"(["quenlow://auth?token=t"])");
  bridge_->emit_to("md-editor", "md-editor:open", R"({"path":"a.md"})");
  const std::vector<std::string_view> lines = {"1", R"({"a":2})"};
  // One call with two payloads must give two separate events of the same name. The payloads are
  // JSON text already and go in as they are: 1 stays a number and `{"a":2}` an object.
  bridge_->emit_each("e:lines", lines);
  bridge_->emit("done", "null");

  const std::string link =
      "data: {\"event\":\"deep-link://new-url\",\"payload\":[\"quenlow://auth?token=t\"]}\n\n";
  // Only an event meant for one window carries the `window` field; the ones for everybody do not
  // have it.
  const std::string to_editor =
      "data: {\"event\":\"md-editor:open\",\"payload\":{\"path\":\"a.md\"},\"window\":"
      "\"md-editor\"}\n\n";
  const std::string each =
      "data: {\"event\":\"e:lines\",\"payload\":1}\n\n"
      "data: {\"event\":\"e:lines\",\"payload\":{\"a\":2}}\n\n";
  const std::string done = "data: {\"event\":\"done\",\"payload\":null}\n\n";
  // "done" was emitted last and frames keep their order, so once it has arrived the earlier ones
  // have too. The comparisons can then be exact, and they also prove that the main stream did not
  // get the editor's event.
  ASSERT_TRUE(main.wait_for(done));
  ASSERT_TRUE(editor.wait_for(done));
  EXPECT_EQ(main.text(), ": connected\n\n" + link + each + done);
  EXPECT_EQ(editor.text(), ": connected\n\n" + link + to_editor + each + done);
}

TEST_F(WebBridgeTest, ServesThePageWithTheShimAheadOfItsScripts) {
  for (const std::string path : {"/", "/app", "/login?x=1", "/a%20b"}) {
    Answer page = get(path);
    EXPECT_EQ(page.status, 200) << path;
    EXPECT_EQ(page.content_type, "text/html") << path;
    EXPECT_EQ(page.body,
              "<!DOCTYPE html><html><head><script src=\"/__quenlow/bridge.js\"></script>"
              "<script type=\"module\" src=\"/assets/app.js\"></script></head>"
              "<body><div id=\"root\"></div></body></html>")
        << path;
  }
  {
    std::lock_guard lock(mutex_);
    // The query is cut off before the lookup, so "/login?x=1" asks for "/login", but the escape in
    // "/a%20b" is passed on undecoded.
    EXPECT_EQ(asked_, (std::vector<std::string>{"/", "/app", "/login", "/a%20b"}));
  }
  auto client = client_for(bridge_->port());
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->get_header_value("Content-Security-Policy"), kPolicy);

  Answer script = get("/assets/app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.content_type, "text/javascript");
  EXPECT_EQ(script.body, kScript);

  Answer shim = get("/__quenlow/bridge.js");
  EXPECT_EQ(shim.status, 200);
  EXPECT_EQ(shim.content_type, "text/javascript");
  // The bridge must answer this path itself: the fixture's asset() would have returned the page
  // document for it.
  EXPECT_EQ(shim.body, assets::browser_bridge_script());
  // The script is handed out without a token, so the token must not appear in it.
  EXPECT_EQ(shim.body.find(bridge_->token()), std::string::npos);

  Answer missing = get("/nothing-at-all");
  // asset() gives no value for this path, which the bridge turns into a 500 that names the path.
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.body, "asset not found: /nothing-at-all");
}

TEST_F(WebBridgeTest, ServesTheDeliverableFrameAtItsOneAddressOnly) {
  auto client = client_for(bridge_->port());
  // The query changes nothing: the same fixed document comes back and nothing is taken from the
  // `file` value.
  for (const std::string path :
       {"/__quenlow/deliverable", "/__quenlow/deliverable?file=/etc/passwd"}) {
    auto frame = client.Get(path);
    ASSERT_TRUE(frame) << path;
    EXPECT_EQ(frame->status, 200) << path;
    EXPECT_EQ(frame->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
    EXPECT_EQ(frame->get_header_value("Content-Security-Policy"),
              assets::deliverable_frame_policy())
        << path;
    EXPECT_EQ(frame->get_header_value("Connection-Allowlist"), "()") << path;
    EXPECT_EQ(frame->body, assets::deliverable_frame_document()) << path;
    // Unlike the pages, the frame must not get the shim added.
    EXPECT_EQ(frame->body.find("bridge.js"), std::string::npos) << path;
  }
  // Near misses of the one address: a trailing slash, dot segments both plain and escaped, another
  // ending, and an escaped underscore in the prefix. Had one of them fallen through to asset(), it
  // would have come back as the page with status 200.
  for (const std::string path :
       {"/__quenlow/deliverable/", "/__quenlow/deliverable/../index.html",
        "/__quenlow/deliverable/..%2Findex.html", "/__quenlow/%2e%2e/index.html",
        "/__quenlow/deliverable.html", "/__quenlow/../etc/passwd", "/%5F_quenlow/deliverable"}) {
    Answer refused = get(path);
    EXPECT_EQ(refused.status, 404) << path;
    EXPECT_EQ(refused.body, "not found") << path;
  }
  {
    std::lock_guard lock(mutex_);
    // Neither the frame nor the refused paths may have led to an asset lookup.
    EXPECT_TRUE(asked_.empty());
  }
}

TEST_F(WebBridgeTest, TheAddressCarriesTheTokenInItsFragmentOnly) {
  EXPECT_EQ(bridge_->token().size(), 64u);
  // Browsers keep the fragment to themselves and do not send it with requests, so opening this
  // address does not put the token into a request line.
  EXPECT_EQ(bridge_->page_url(), "http://127.0.0.1:" + std::to_string(bridge_->port()) +
                                     "/#quenlow-token=" + bridge_->token());
}

TEST_F(WebBridgeTest, StoppingAnswersWaitingInvokesAndEndsStreams) {
  EventReader events(bridge_->port(), bearer(bridge_->token()));
  ASSERT_TRUE(events.wait_for(": connected\n\n"));
  auto held = std::async(std::launch::async, [&] { return invoke(R"({"id":7,"cmd":"hold"})"); });
  ASSERT_TRUE(poll_until([&] { return back_end_.held() == 1; }));

  // At this point one invoke is unanswered and one stream is open. stop() has to finish both, and
  // the invoke gets a proper answer with its own id, 7, not just a broken connection.
  bridge_->stop();
  Answer answer = held.get();
  EXPECT_EQ(answer.status, 503);
  EXPECT_EQ(answer.body, R"({"id":7,"err":"web bridge stopped"})");
  EXPECT_TRUE(events.wait_for_end());
  // The call itself may still be answered: to nobody.
  back_end_.release();
  // Nothing listens any more, so the client gets no response and the status stays 0.
  EXPECT_EQ(get("/").status, 0);
  // Stopping again must be harmless, since there is nothing left to end.
  bridge_->stop();
}

TEST(WebBridge, ATakenPortFailsAtOnce) {
  WebBridgeOptions first_options;
  first_options.address = {"127.0.0.1", 0};
  WebBridge first(std::move(first_options));
  WebBridgeOptions second_options;
  // The port is already bound once the first bridge is constructed, before any serve(), so its
  // number can be used here and the second constructor is the place that throws.
  second_options.address = {"127.0.0.1", first.port()};
  try {
    WebBridge second(std::move(second_options));
    FAIL() << "bound twice";
  } catch (const WebBridgeError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot listen on 127.0.0.1:" + std::to_string(first.port()));
  }
}

TEST(WebBridge, ABridgeThatNeverServedStopsAndFreesItsPort) {
  int port = 0;
  {
    WebBridgeOptions options;
    options.address = {"127.0.0.1", 0};
    options.token = "given";
    WebBridge bridge(std::move(options));
    EXPECT_EQ(bridge.token(), "given");
    // Only the number leaves the block; the bridge is destroyed at its end without serve() having
    // been called.
    port = bridge.port();
  }
  WebBridgeOptions again;
  again.address = {"127.0.0.1", port};
  // The constructor binds the port, so it would throw if the first bridge had not given it up.
  EXPECT_NO_THROW(WebBridge{std::move(again)});
}

TEST(WebBridge, ServesTheProgramsOwnPageWithItsHeaders) {
  WebBridgeOptions options;
  options.address = {"127.0.0.1", 0};
  options.assets = embedded_assets();
  WebBridge bridge(std::move(options));
  bridge.serve([](Call call) { call.resolver.reject("unused"); });
  const std::string origin = "http://127.0.0.1:" + std::to_string(bridge.port());
  auto client = client_for(bridge.port());
  for (const std::string path : {"/", "/app", "/login"}) {
    auto page = client.Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path;
    // An asset brings a content type and headers of its own; together they must still give a
    // single Content-Type line.
    EXPECT_EQ(page->get_header_value_count("Content-Type"), 1u) << path;
    EXPECT_EQ(page->get_header_value("Content-Type"), "text/html") << path;
    EXPECT_EQ(page->get_header_value("Access-Control-Allow-Origin"), origin) << path;
    std::string policy = page->get_header_value("Content-Security-Policy");
    // Searching backwards from position 0 can match only at the very start, so this checks that
    // the policy begins with these directives, whatever follows them.
    EXPECT_EQ(policy.rfind("script-src 'self'; object-src 'none'; base-uri 'none';", 0), 0u)
        << policy;
    std::size_t shim = page->body.find("<script src=\"/__quenlow/bridge.js\"></script>");
    std::size_t module = page->body.find("<script type=\"module\"");
    ASSERT_NE(shim, std::string::npos) << page->body;
    ASSERT_NE(module, std::string::npos) << page->body;
    EXPECT_LT(shim, module);
  }
}

// The headless host on pipes with the bridge added, its loop on a thread of its own.
class BridgedRun {
 public:
  BridgedRun() {
    EXPECT_EQ(pipe(in_), 0);
    EXPECT_EQ(pipe(out_), 0);
    WebBridgeOptions options;
    options.address = {"127.0.0.1", 0};
    bridge_ = std::make_unique<WebBridge>(std::move(options));
    // The host reads from the first pipe and writes to the second. The test keeps the opposite
    // ends, `in_[1]` and `out_[0]`, and so plays the process on the other side.
    headless_ = std::make_unique<HeadlessHost>(in_[0], out_[1]);
    host_ = std::make_unique<WebBridgeHost>(*headless_, *bridge_);
    // Started last, when everything the loop touches exists. The first callable emits "started",
    // which tells a test that the loop is running.
    loop_ = std::thread([this] {
      status_ = host_->run([this] { host_->emit("started", "1"); },
                           [this](Call call) { deliver(std::move(call)); });
    });
  }
  BridgedRun(const BridgedRun&) = delete;
  BridgedRun& operator=(const BridgedRun&) = delete;
  // The order matters: closing the input makes the loop end, the join waits for that, and only
  // then are the descriptors the loop was using closed. A test that called wait_for_end() has
  // joined already.
  ~BridgedRun() {
    end_input();
    if (loop_.joinable()) loop_.join();
    close(in_[0]);
    close(out_[0]);
    close(out_[1]);
  }

  void send_line(const std::string& line) {
    std::string data = line + "\n";
    EXPECT_EQ(write(in_[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  }
  void end_input() {
    // Closing the only write end is what the host sees as the end of its standard input. The -1
    // afterwards makes a second call do nothing, so the destructor can follow wait_for_end().
    if (in_[1] >= 0) close(in_[1]);
    in_[1] = -1;
  }
  // Call it at most once, because joining a second time throws. `status_` is written by the loop's
  // thread without a lock and may be read only after the join.
  int wait_for_end() {
    end_input();
    loop_.join();
    return status_;
  }
  // Standard output up to and including the line holding `needle`.
  std::string output_until(const std::string& needle) {
    // `output_` keeps everything read so far, so a needle that has already arrived returns at once
    // without reading, and later searches still see earlier lines. The end of the pipe also ends
    // the loop, and then the needle may be absent.
    while (output_.find(needle) == std::string::npos) {
      char buffer[4096];
      ssize_t n = read(out_[0], buffer, sizeof buffer);
      if (n <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(n));
    }
    return output_;
  }

  WebBridge& bridge() { return *bridge_; }
  WebBridgeHost& host() { return *host_; }
  int delivered() const { return delivered_; }
  // Lets the handler's "hold" calls go on.
  void release() { released_.set_value(); }

 private:
  // Answers each call with its command name; a "hold" call holds its thread until release().
  void deliver(Call call) {
    // Counted before the wait, so that delivered() already shows a "hold" call while it is
    // blocking its thread.
    ++delivered_;
    if (call.command == "hold") released_future_.wait();
    call.resolver.resolve("\"" + call.command + "\"");
  }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  std::unique_ptr<WebBridge> bridge_;
  std::unique_ptr<HeadlessHost> headless_;
  std::unique_ptr<WebBridgeHost> host_;
  std::thread loop_;
  int status_ = -1;
  std::string output_;
  std::atomic<int> delivered_{0};
  std::promise<void> released_;
  // A shared future lets several "hold" calls wait for the one release. The promise can be
  // fulfilled once only, so release() must not be called twice.
  std::shared_future<void> released_future_ = released_.get_future().share();
};

// A call that holds its thread (a read still running on a connection) holds up neither the other
// connections nor standard input.
TEST(WebBridgeHost, BothInputsReachOneHandlerWithoutWaitingForEachOtherAndEventsReachBoth) {
  BridgedRun run;
  EXPECT_NE(run.output_until("started").find(R"({"event":"started","payload":1})"),
            std::string::npos);
  const int port = run.bridge().port();
  const std::string token = run.bridge().token();
  EventReader events(port, bearer(token));
  ASSERT_TRUE(events.wait_for(": connected\n\n"));

  auto held = std::async(std::launch::async, [&] {
    auto client = client_for(port);
    return answer_of(
        client.Post("/invoke", bearer(token), R"({"id":"h","cmd":"hold"})", "application/json"));
  });
  // The "hold" call has to be occupying its thread before the others are sent, or the test would
  // prove nothing about them.
  EXPECT_TRUE(poll_until([&] { return run.delivered() > 0; }));
  std::vector<std::future<Answer>> answers;
  for (int i = 0; i < 8; ++i) {
    // `i` is captured by value because the loop changes it while the tasks are running.
    answers.push_back(std::async(std::launch::async, [&, i] {
      auto client = client_for(port);
      std::string body = R"({"id":)" + std::to_string(i) + R"(,"cmd":"web"})";
      return answer_of(client.Post("/invoke", bearer(token), body, "application/json"));
    }));
    // The lines use the same ids, 0 to 7, as the web calls, so an answer sent to the wrong input
    // would show up as a wrong `ok` value.
    run.send_line(R"({"id":)" + std::to_string(i) + R"(,"cmd":"line"})");
  }
  // Answered while the held call still holds its connection's thread.
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  bool answered_meanwhile = true;
  for (auto& answer : answers) {
    // All eight share one deadline, and after the first miss the && skips the remaining waits.
    answered_meanwhile =
        answered_meanwhile && answer.wait_until(deadline) == std::future_status::ready;
  }
  EXPECT_TRUE(answered_meanwhile);
  // The eight answers came while this one was still open, so they did not wait for it.
  EXPECT_EQ(held.wait_for(0s), std::future_status::timeout);
  run.release();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(answers[i].get().body, R"({"id":)" + std::to_string(i) + R"(,"ok":"web"})");
  }
  EXPECT_NE(run.output_until(R"({"id":7,"ok":"line"})").find(R"({"id":0,"ok":"line"})"),
            std::string::npos);
  EXPECT_EQ(held.get().body, R"({"id":"h","ok":"hold"})");
  // Eight web calls, eight lines and the held one make 17, all through the same handler.
  EXPECT_EQ(run.delivered(), 17);

  run.host().emit("everyone", "2");
  run.host().emit_to("nowhere", "lost", "3");
  // Emitted last, so it marks the end: once it has arrived on both sides, the "lost" event for a
  // window nobody has open would have been there before it.
  run.host().emit_to("main", "to-main", "4");
  const std::string to_main = R"({"event":"to-main","payload":4,"window":"main"})";
  ASSERT_TRUE(events.wait_for(to_main));
  EXPECT_EQ(events.text(), ": connected\n\ndata: {\"event\":\"everyone\",\"payload\":2}\n\ndata: " +
                               to_main + "\n\n");
  std::string output = run.output_until(to_main);
  EXPECT_NE(output.find(R"({"event":"everyone","payload":2})"), std::string::npos);
  EXPECT_EQ(output.find("lost"), std::string::npos);

  // The end of standard input ends the run and the bridge with it.
  EXPECT_EQ(run.wait_for_end(), 0);
  EXPECT_TRUE(events.wait_for_end());
  auto client = client_for(port);
  // The run has stopped the bridge as well, so a new request gets no response at all.
  EXPECT_FALSE(client.Get("/"));
}

}  // namespace
}  // namespace quenlow::host::headless
