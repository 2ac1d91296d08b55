/*
 * Each request is recorded and matched to a queued response under one lock, then held for its
 * delay and gate, and sent either whole or as chunked writes. One mutex guards the script, the
 * serving positions, the open gates, the record and the stopping flag, and one condition variable
 * wakes both held answers and waiting tests. Handlers run on httplib's worker threads, so a held
 * answer keeps its worker until the gate opens or the server stops. The lock is not held while an
 * answer is made or sent, so tests can add responses, open gates and read the record meanwhile.
 */
#include "fakes/fake_server.h"

#include <dirent.h>
#include <httplib.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

#include "fakes/script_json.h"

namespace quenlow::fakes {
namespace {

// Enough workers for every request a test keeps open at once.
constexpr size_t kWorkerThreads = 64;

// httplib listens with a backlog of 5, so a client opening more connections at once (the search
// tests ask eighteen services together) waits for a SYN retry. Listening again on the bound
// socket widens the queue.
void widen_backlog(int port) {
  // The listening socket is found by its port among the process's own descriptors, which Linux
  // lists here. If the directory can't be opened, the backlog stays as it was and the server still
  // works.
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) return;
  while (const dirent* entry = readdir(fds)) {
    // The entries "." and ".." turn into 0, so the next check drops them along with the standard
    // streams.
    const int fd = std::atoi(entry->d_name);
    if (fd <= 2 || fd == dirfd(fds)) continue;
    int listening = 0;
    socklen_t size = sizeof listening;
    sockaddr_in address{};
    socklen_t address_size = sizeof address;
    // The query fails on files and pipes and gives 0 for connected sockets, so only listening
    // sockets get as far as the port check.
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_size) != 0) continue;
    if (address.sin_family == AF_INET && ntohs(address.sin_port) == port) ::listen(fd, SOMAXCONN);
  }
  closedir(fds);
}

// httplib puts these among the request's headers itself; left in, the record would show them as
// sent by the client.
bool is_connection_pseudo_header(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
         name == "LOCAL_PORT";
}

RecordedRequest record(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  // Taken from the raw target, so escapes stay as they were sent: "/api/x?a=1&b=%20" gives
  // "a=1&b=%20".
  if (const size_t mark = request.target.find('?'); mark != std::string::npos) {
    recorded.query = request.target.substr(mark + 1);
  }
  for (const auto& [name, value] : request.headers) {
    if (!is_connection_pseudo_header(name)) recorded.headers.emplace_back(name, value);
  }
  recorded.body = request.body;
  // With exceptions turned off, a body that is not JSON, an empty one included, gives a discarded
  // value and leaves the record's `json` unset.
  nlohmann::json parsed = nlohmann::json::parse(request.body, nullptr, false);
  if (!parsed.is_discarded()) recorded.json = std::move(parsed);
  return recorded;
}

// How much of an answer's body the record keeps.
constexpr size_t kAnswerHeadBytes = 200;

// `scripted` as the record keeps it: its status, the first bytes of its body and its gate.
RecordedAnswer answer_of(const ScriptedResponse& scripted) {
  std::string head = scripted.body.substr(0, kAnswerHeadBytes);
  for (const BodyWrite& write : scripted.writes) {
    if (head.size() >= kAnswerHeadBytes) break;
    // Only the room left is filled: after a first write of 9 bytes, the next adds at most 191. The
    // cut counts bytes, so it can split a UTF-8 character.
    head += write.data.substr(0, kAnswerHeadBytes - head.size());
  }
  return {scripted.status, std::move(head), scripted.gate};
}

std::string unscripted_text(const httplib::Request& request) {
  return "no scripted response for " + request.method + " " + request.path;
}

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The writes of one chunked answer, with how far they got. Tells `on_end` once how the answer
// ended; an answer httplib lets go before its end (the client went away between writes) ended
// as "closed".
class ChunkedBody {
 public:
  ChunkedBody(std::vector<BodyWrite> writes, bool cut_off, std::function<void(StreamEnd)> on_end)
      : writes_(std::move(writes)), cut_off_(cut_off), on_end_(std::move(on_end)) {}
  // A copy would report a second end for the same request, so the answer's owners share one object
  // by pointer.
  ChunkedBody(const ChunkedBody&) = delete;
  ChunkedBody& operator=(const ChunkedBody&) = delete;
  ~ChunkedBody() { end("closed"); }

  // Null once every write has been sent. The pointer stays valid because the list does not change
  // after construction.
  const BodyWrite* next() const { return sent_ < writes_.size() ? &writes_[sent_] : nullptr; }
  void sent() { ++sent_; }
  bool cut_off() const { return cut_off_; }
  // The first call wins: it clears the callback, so the destructor's "closed" can't replace a
  // "done" or "cut_off" already reported.
  void end(const std::string& how) {
    if (!on_end_) return;
    on_end_(StreamEnd{how, now_ms(), sent_});
    on_end_ = nullptr;
  }

 private:
  std::vector<BodyWrite> writes_;
  bool cut_off_ = false;
  size_t sent_ = 0;
  std::function<void(StreamEnd)> on_end_;
};

}  // namespace

struct FakeServer::Impl {
  explicit Impl(Script initial, FakeServerOptions server_options)
      : script(std::move(initial)), options(server_options) {}

  void start();
  void stop();
  void handle(const httplib::Request& request, httplib::Response& response);
  bool is_control(const httplib::Request& request) const;
  void handle_control(const httplib::Request& request, httplib::Response& response);
  // With `mutex` held.
  std::optional<ScriptedResponse> next_response(const std::string& method, const std::string& path,
                                                const std::string& body);
  bool wait(std::chrono::milliseconds delay, const std::string& gate);
  // `request` is the index of the recorded request it answers.
  void serve(const ScriptedResponse& scripted, size_t request, httplib::Response& response);

  httplib::Server server;
  std::thread listener;
  // Set before the listener thread starts and constant afterwards, so it is read without the lock.
  int port = 0;

  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Script script;                          // guarded by mutex
  std::vector<size_t> served;             // per route, responses served so far; guarded by mutex
  std::set<std::string> open_gates;       // guarded by mutex
  std::vector<RecordedRequest> received;  // guarded by mutex
  bool stopping = false;                  // guarded by mutex
  FakeServerOptions options;
};

void FakeServer::Impl::start() {
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
  // An idle kept-alive connection holds a worker, and stopping waits for the workers, so idle
  // connections are let go after a second.
  server.set_keep_alive_timeout(1);
  const httplib::Server::Handler handler = [this](const httplib::Request& request,
                                                  httplib::Response& response) {
    handle(request, response);
  };
  // Every path goes to the one handler, which does its own matching against the script. httplib
  // sends HEAD requests to the Get handlers too.
  server.Get(".*", handler);
  server.Post(".*", handler);
  server.Put(".*", handler);
  server.Patch(".*", handler);
  server.Delete(".*", handler);
  server.Options(".*", handler);

  if (options.port == 0) {
    port = server.bind_to_any_port("127.0.0.1");
  } else if (server.bind_to_port("127.0.0.1", options.port)) {
    port = options.port;
  }
  // Catches both failures: the any-port call returns a negative number, and a fixed port that is
  // taken leaves `port` at 0.
  if (port <= 0) throw std::runtime_error("fake server could not bind 127.0.0.1");
  widen_backlog(port);
  listener = std::thread([this] { server.listen_after_bind(); });
  // stop() only takes effect once the accept loop runs.
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void FakeServer::Impl::stop() {
  {
    // Set under the lock, so a waiter can't check the flag, miss the notification and sleep on.
    // Held answers must be woken before the join below, which would otherwise wait forever for a
    // worker stuck at a gate.
    std::lock_guard lock(mutex);
    stopping = true;
  }
  changed.notify_all();
  server.stop();
  if (listener.joinable()) listener.join();
}

void FakeServer::Impl::handle(const httplib::Request& request, httplib::Response& response) {
  RecordedRequest recorded = record(request);
  const bool control = is_control(request);
  // HEAD is answered from the GET script, without the body.
  const std::string method = request.method == "HEAD" ? "GET" : request.method;
  size_t index = 0;
  std::optional<ScriptedResponse> scripted;
  {
    // A request takes its answer as it is recorded: the script answers requests in the order
    // they were recorded, so a test that waited for the first knows which answer it holds.
    std::lock_guard lock(mutex);
    // The record only grows, so an index stays good after the lock is dropped, while a reference
    // could dangle once the vector reallocates.
    index = received.size();
    received.push_back(recorded);
    // Control requests are recorded too, but they use up no scripted response and get no `answer`.
    if (!control) {
      scripted = next_response(method, request.path, request.body);
      received.back().answer =
          scripted ? answer_of(*scripted) : RecordedAnswer{404, unscripted_text(request), ""};
    }
  }
  changed.notify_all();
  if (control) {
    handle_control(request, response);
    return;
  }
  if (!scripted) {
    response.status = 404;
    response.set_content(unscripted_text(request), "text/plain");
    return;
  }
  if (!scripted->compress) {
    // httplib compresses on its own when the client accepts it, and would buffer streamed
    // writes inside the compressor; the request object is ours to change until we return.
    const_cast<httplib::Request&>(request).headers.erase("Accept-Encoding");
  }
  // False means the server is stopping, so the client gets a 503 in place of the scripted answer.
  if (!wait(scripted->delay, scripted->gate)) {
    response.status = 503;
    return;
  }
  // The answer is made outside the lock, so the function may take its time. Delay, gate and
  // compression were those of the queued response; the made one adds only the waits of its own
  // writes.
  if (scripted->respond) {
    const ScriptedResponse made = scripted->respond(recorded);
    {
      std::lock_guard lock(mutex);
      // Replaces what was recorded on arrival, when the answer's real status and text were not
      // known yet.
      received[index].answer = answer_of(made);
    }
    serve(made, index, response);
    return;
  }
  serve(*scripted, index, response);
}

bool FakeServer::Impl::is_control(const httplib::Request& request) const {
  return options.control_routes &&
         ((request.method == "GET" && request.path == "/__fake/requests") ||
          (request.method == "POST" && request.path == "/__fake/release"));
}

void FakeServer::Impl::handle_control(const httplib::Request& request,
                                      httplib::Response& response) {
  if (request.method == "GET") {
    nlohmann::json list = nlohmann::json::array();
    {
      std::lock_guard lock(mutex);
      for (const RecordedRequest& recorded : received) list.push_back(to_json(recorded));
    }
    // Recorded text may hold bytes that are not valid UTF-8, on which a plain dump would throw;
    // here they become replacement characters.
    response.set_content(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                         "application/json");
    return;
  }
  {
    std::lock_guard lock(mutex);
    open_gates.insert(request.get_param_value("gate"));
  }
  changed.notify_all();
  response.status = 204;
}

std::optional<ScriptedResponse> FakeServer::Impl::next_response(const std::string& method,
                                                                const std::string& path,
                                                                const std::string& body) {
  // Routes added since the last request start at 0, and the counts already there are kept.
  served.resize(script.routes.size(), 0);
  for (size_t index = 0; index < script.routes.size(); ++index) {
    const Route& route = script.routes[index];
    if (route.method != method || route.path != path || route.responses.empty()) continue;
    // An empty list of texts matches every body, which is what makes a route general.
    const bool matches = std::ranges::all_of(route.body_contains, [&body](const std::string& text) {
      return body.find(text) != std::string::npos;
    });
    if (!matches) continue;
    size_t& position = served[index];
    // The position stops at the queue's length while the last response repeats. After one request
    // to a queue of one it is 1, so a response added later is the next one served.
    if (position < route.responses.size()) return route.responses[position++];
    if (route.repeat_last) return route.responses.back();
    // A spent route that does not repeat ends the search; later routes that would also match are
    // not tried.
    return std::nullopt;
  }
  return std::nullopt;
}

bool FakeServer::Impl::wait(std::chrono::milliseconds delay, const std::string& gate) {
  std::unique_lock lock(mutex);
  // True here means that stopping came before the delay ran out. Other notifications only recheck
  // the flag and don't shorten the delay.
  if (delay.count() > 0 && changed.wait_for(lock, delay, [this] { return stopping; })) {
    return false;
  }
  if (!gate.empty()) {
    // Gates stay in the set once opened, so a release that comes before the request is not lost.
    changed.wait(lock, [&] { return stopping || open_gates.contains(gate); });
  }
  return !stopping;
}

void FakeServer::Impl::serve(const ScriptedResponse& scripted, size_t request,
                             httplib::Response& response) {
  response.status = scripted.status;
  std::string content_type;
  for (const auto& [name, value] : scripted.headers) {
    // Header names ignore case. The type is kept apart because httplib sets that header itself
    // along with the content.
    if (strcasecmp(name.c_str(), "Content-Type") == 0) {
      content_type = value;
    } else {
      response.set_header(name, value);
    }
  }
  if (scripted.writes.empty()) {
    if (!scripted.body.empty() || !content_type.empty()) {
      response.set_content(scripted.body, content_type);
    }
    return;
  }
  // httplib holds the provider in a copyable std::function, hence the shared pointer; when the
  // last copy goes, the destructor reports an answer left unfinished. The callback takes the
  // mutex, so `end` must not be called with it held.
  auto body = std::make_shared<ChunkedBody>(scripted.writes, scripted.cut_off,
                                            [this, request](StreamEnd end) {
                                              {
                                                std::lock_guard lock(mutex);
                                                received[request].stream_end = std::move(end);
                                              }
                                              changed.notify_all();
                                            });
  response.set_chunked_content_provider(
      content_type.empty() ? "text/plain" : content_type,
      [this, body](size_t, httplib::DataSink& sink) {
        // httplib calls this again until it is done or returns false. Each call sends one write,
        // so each write becomes its own chunk.
        if (const BodyWrite* write = body->next()) {
          if (!wait(write->delay, write->gate)) {
            body->end("stopped");
            return false;
          }
          // A chunk of length zero would mean the end of the body in HTTP, so an empty write only
          // waits, yet still counts as sent.
          if (!write->data.empty() && !sink.write(write->data.data(), write->data.size())) {
            body->end("closed");
            return false;
          }
          body->sent();
          return true;
        }
        // Returning false drops the connection without the closing chunk, so the client sees a
        // body that breaks off.
        if (body->cut_off()) {
          body->end("cut_off");
          return false;
        }
        sink.done();
        body->end("done");
        return true;
      });
}

FakeServer::FakeServer(Script script, FakeServerOptions options)
    : impl_(std::make_unique<Impl>(std::move(script), options)) {
  impl_->start();
}

FakeServer::~FakeServer() {
  // Must finish before `impl_` is destroyed, since the listener and the workers use it through
  // plain pointers.
  impl_->stop();
}

int FakeServer::port() const {
  return impl_->port;
}

std::string FakeServer::base_url() const {
  return "http://127.0.0.1:" + std::to_string(port());
}

std::string FakeServer::url(std::string_view path) const {
  return base_url() + std::string(path);
}

void FakeServer::add(const std::string& method, const std::string& path,
                     ScriptedResponse response) {
  std::lock_guard lock(impl_->mutex);
  impl_->script.add(method, path, std::move(response));
}

void FakeServer::add_route(Route route) {
  std::lock_guard lock(impl_->mutex);
  std::vector<Route>& routes = impl_->script.routes;
  // `served` runs parallel to the routes, so both are brought to the same length and then shifted
  // together. With one general route served once, [1] becomes [0, 1] and the general route keeps
  // its place in its queue.
  impl_->served.resize(routes.size(), 0);
  routes.insert(routes.begin(), std::move(route));
  impl_->served.insert(impl_->served.begin(), 0);
}

void FakeServer::release(const std::string& gate) {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->open_gates.insert(gate);
  }
  impl_->changed.notify_all();
}

std::vector<RecordedRequest> FakeServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  // A copy: an answer or stream end recorded later does not show up in it.
  return impl_->received;
}

bool FakeServer::wait_for_requests(size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->changed.wait_for(lock, timeout, [&] { return impl_->received.size() >= count; });
}

std::optional<StreamEnd> FakeServer::wait_for_stream_end(size_t index,
                                                         std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  const bool ended = impl_->changed.wait_for(lock, timeout, [&] {
    // An index that has not arrived yet is simply waited for. Only chunked answers set a stream
    // end, so asking about a whole answer runs into the time-out.
    return index < impl_->received.size() && impl_->received[index].stream_end;
  });
  if (!ended) return std::nullopt;
  return impl_->received[index].stream_end;
}

}  // namespace quenlow::fakes
