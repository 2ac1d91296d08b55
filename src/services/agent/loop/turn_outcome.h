// What a fully read reply means: cut off (continue), tool calls, or the final answer; the
// whole-reply reader for runs that do not stream; the texts of the outcomes. Pure.
#pragma once

#include <string>
#include <string_view>

#include "services/agent/loop/stream_event.h"
#include "services/agent/run/history.h"
#include "services/agent/run/model_reply.h"

namespace quenlow::services::agent {

inline constexpr std::string_view kContinuationNote =
    "上一步的回答因输出长度限制被截断，请从刚才中断的地方继续完成，不要从头开始。"
    "如果正在生成工具调用，请重新生成完整的工具调用。";
inline constexpr std::string_view kEmptyAnswerError = "模型未返回任何内容，请重试或更换模型";
inline constexpr std::string_view kRepeatedCutoffError =
    "模型多次思考超时（输出被截断），请降低思考强度或稍后重试";
inline constexpr std::size_t kMaxToolCallsPerReply = 8;
inline constexpr std::uint32_t kMaxCutoffs = 3;  // continued; the next one ends the run

enum class ReplyKind { kCutOff, kToolCalls, kFinal };

// Cut off: more than 8 calls, a call with a blank name or blank arguments, or no calls and
// finish "length", or no calls, no text and a finish reason other than "tool_calls". Arguments
// that are no JSON object still make a call (it runs with the object a string holds, else {}).
ReplyKind classify_reply(const ModelReply& reply);

// Reads a whole (not streamed) reply into `reply`, sending its text and reasoning to `sink`.
// Throws AgentError "解析响应失败: {}" when the body is not JSON.
void read_whole_reply(std::string_view body, ModelReply& reply, const DeltaSink& sink);

// Merges one element of a whole reply's "tool_calls".
void merge_whole_tool_call(ToolCallTable& table, const records::ReplyToolCall& element);

// The assistant messages of the conversation, one short line each, for the error trace.
std::string conversation_dump(const Conversation& messages);

}  // namespace quenlow::services::agent
