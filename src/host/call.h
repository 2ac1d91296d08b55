// One invoke of a back-end command as a host delivers it: the command name, the arguments, where
// it came from and the one-shot answer channel. Knows no platform.
#pragma once

#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace quenlow::host {

// The arguments of a call: a JSON value (for the own commands an object keyed by argument name)
// or a raw byte body. Cheap to copy; the value is shared and never changed.
class Payload {
 public:
  // JSON null: a payload without keys.
  Payload();
  static Payload json(nlohmann::json value);
  static Payload bytes(std::string body);

  // The JSON value, or nullptr for a byte body.
  const nlohmann::json* json_value() const { return value_.get(); }
  bool is_bytes() const { return !value_; }

 private:
  std::shared_ptr<const nlohmann::json> value_;
  std::shared_ptr<const std::string> bytes_;
};

// Who made the call. Only the application's own page in a top-level frame of one of its own
// windows may reach the back-end commands; the host decides and says so here.
struct Origin {
  std::string window = "main";  // label of the calling window
  bool trusted = false;         // own page, top-level frame, not navigated away
};

// The settled outcome of a call: success with compact JSON text, or an error text.
struct Reply {
  bool ok = false;
  std::string body;  // JSON text when ok, else the error message (not yet quoted)
};

// The one-shot answer channel of a call. Move-only; answering consumes it, so a call is answered
// at most once, and a Resolver destroyed while still pending answers with kUnansweredText, so a
// call is answered at least once. Any thread may answer.
class Resolver {
 public:
  using Sink = std::function<void(Reply)>;

  static constexpr std::string_view kUnansweredText = "command ended without an answer";

  Resolver() = default;
  explicit Resolver(Sink sink) : sink_(std::move(sink)) {}
  Resolver(Resolver&& other) noexcept : sink_(std::move(other.sink_)) { other.sink_ = nullptr; }
  Resolver& operator=(Resolver&& other) noexcept;
  Resolver(const Resolver&) = delete;
  Resolver& operator=(const Resolver&) = delete;
  ~Resolver();

  // Answers success with `json_text` (compact JSON). No effect once answered.
  void resolve(std::string json_text);
  // Answers failure with `message`. No effect once answered.
  void reject(std::string message);
  // True until the call has been answered.
  bool pending() const { return static_cast<bool>(sink_); }

 private:
  void settle(Reply reply);

  Sink sink_;
};

// The thread a host delivers its calls on: a window's main thread, which must never wait, or a
// thread of the host's own that may wait for a short read (a line reader, a connection's thread).
enum class Delivery { kWindowThread, kMayWait };

// One invoke, moved whole from the host into the handler that answers it.
struct Call {
  std::string command;
  Payload payload;
  Origin origin;
  Resolver resolver;
  Delivery delivery = Delivery::kWindowThread;
};

// Where a host hands every call it receives. Called on the host's delivering thread.
using CallHandler = std::function<void(Call call)>;

}  // namespace quenlow::host
