#include "host/call.h"

#include <nlohmann/json.hpp>

#include "support/log/logger.h"

namespace quenlow::host {

Payload::Payload() : value_(std::make_shared<const nlohmann::json>()) {}

Payload Payload::json(nlohmann::json value) {
  Payload payload;
  payload.value_ = std::make_shared<const nlohmann::json>(std::move(value));
  return payload;
}

Payload Payload::bytes(std::string body) {
  Payload payload;
  payload.value_.reset();
  payload.bytes_ = std::make_shared<const std::string>(std::move(body));
  return payload;
}

Resolver& Resolver::operator=(Resolver&& other) noexcept {
  if (this != &other) {
    if (pending()) settle({false, std::string(kUnansweredText)});
    sink_ = std::move(other.sink_);
    other.sink_ = nullptr;
  }
  return *this;
}

Resolver::~Resolver() {
  if (pending()) settle({false, std::string(kUnansweredText)});
}

void Resolver::resolve(std::string json_text) {
  settle({true, std::move(json_text)});
}

void Resolver::reject(std::string message) {
  settle({false, std::move(message)});
}

void Resolver::settle(Reply reply) {
  if (!sink_) return;
  Sink sink = std::move(sink_);
  sink_ = nullptr;
  try {
    sink(std::move(reply));
  } catch (...) {
    // The host could not deliver the answer (its page or stream is gone); nothing to answer to.
    log::logger("quenlow::host")->debug("an answer could not be delivered; dropped");
  }
}

}  // namespace quenlow::host
