// The course of one run (internal to the agent loop): preparation, the iterations with their
// guard, request, answer and outcome, and the end of the run.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "services/account/account_client.h"
#include "services/agent/agent_state.h"
#include "services/agent/answer.h"
#include "services/agent/run_stages.h"
#include "services/agent/run_state.h"

namespace quenlow::http {
class Client;
class ResponseStream;
}  // namespace quenlow::http

namespace quenlow::services::agent {

class SseLineBuffer;
struct DeltaSink;
struct FragmentState;

class AgentRun {
 public:
  AgentRun(const AgentEnvironment& env, AgentRunInput input);

  // Runs the turn; answers the final text or throws AgentError with the run's error text.
  std::string run();

 private:
  // What an iteration leads to.
  enum class Step { kNext, kFinished, kInterrupted, kQuietEnd };

  // Preparation (agent_run.cpp).
  void prepare();
  void store_user_message();
  bool guard(std::uint64_t index);
  void apply_control();
  void report_context_usage();

  // Request and answer (agent_iteration.cpp).
  Step iteration();
  std::optional<http::ResponseStream> post(const std::string& body);
  Step read_stream(http::ResponseStream& stream);
  std::optional<Step> take_lines(SseLineBuffer& lines, FragmentState& fragments, bool at_end);
  DeltaSink chunk_sink();
  Step read_whole(http::ResponseStream& stream);
  Step stream_interrupted();
  Step stream_error(const std::string& message);
  Step error_status(http::ResponseStream& stream);
  Step outcome();
  Step continuation();
  void retry_note(const std::string& text);

  // End of run (run_end.cpp).
  Step final_answer();
  void store_assistant_row(const records::MessageParts& parts, const std::string& searchable);
  Step plan_and_goal();
  Step goal_step();
  std::string finish();
  void store_interrupted_answer();
  void turn_limit_ending();

  RunState state_;
  std::shared_ptr<RunStages> stages_;  // never null
  account::AccountClient account_;
  std::optional<RunRegistration> registration_;
  AnswerValues answer_;
};

}  // namespace quenlow::services::agent
