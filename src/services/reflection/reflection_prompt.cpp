/*
 * Builds the text sent to the reflection model: fixed headings and rules around the stored memory,
 * the profile and an excerpt of recent chats. The excerpt comes from the database by filtering
 * chats on their folder, sorting them newest first, cutting the list and then loading messages for
 * what is left. Folder paths are compared in one normal form on both sides.
 */
#include "services/reflection/reflection_prompt.h"

#include <fmt/format.h>

#include <algorithm>
#include <vector>

#include "db/queries.h"
#include "records/message_part.h"
#include "support/text/trim.h"
#include "support/text/utf8.h"

namespace quenlow::services::reflection {
namespace {

// Together these limits bound the message text at 5 × 6 × 800 = 24000 characters, headers and
// labels aside.
constexpr std::size_t kChats = 5;
constexpr std::size_t kMessagesPerChat = 6;
constexpr std::size_t kMessageChars = 800;

constexpr std::string_view kIntro =
    "你是记忆反思引擎。请阅读以下工作目录内最近发生的对话，提炼出值得跨对话保留的长期事实，输出 "
    "JSON。\n\n## 当前中期记忆（工作目录级，可能为空）\n";
constexpr std::string_view kProfileHeading =
    "\n\n## 当前用户画像（软件级，只放姓名/生日/爱好等用户长期事实）\n";
constexpr std::string_view kConversationHeading = "\n\n## 最近对话（用于提炼新事实）\n";
constexpr std::string_view kRules =
    "\n\n## 反思规则\n"
    "1. 中期记忆：只提炼与本工作目录/项目相关的稳定事实（决策、约定、架构、坑与解法、进行中的事项）"
    "；琐碎对话不要记。\n"
    "2. "
    "用户画像：只提炼用户本人的长期事实（姓名、生日、爱好、职业等）；权重低，不要什么事都往里塞。"
    "与项目相关的内容放中期记忆，不放画像。\n"
    "3. 已有记忆不再重复添加；发现已有记忆与对话矛盾时用 update 修正。\n"
    "4. 输出严格 JSON（不要 markdown 代码块、不要多余文字）：\n"
    R"json({"memory":[{"action":"add","content":"事实描述"}],"profile":[{"action":"add","content":"事实描述"}]})json"
    "\n"
    "action 只能是 add / update / remove。";

// The concatenated "text" members of the parts; a text that is not a JSON array has none.
std::string message_text(std::string_view parts) {
  // Parts without text add nothing, and the texts of the others follow each other with no
  // separator.
  std::string text;
  for (const records::StoredPartView& part : records::read_stored_parts(parts)) {
    if (part.text) text += *part.text;
  }
  return text;
}

// The chat's lines: its header, its last messages of the user and the assistant, a blank line.
void append_chat(std::string& out, const db::Pool& pool, const db::Chat& chat) {
  const std::vector<db::Message> messages = db::queries::get_messages(pool, chat.id);
  out += fmt::format("## 会话：{}（{}）\n", chat.title, chat.updated_at);
  // Of 10 messages the loop takes indexes 4 to 9; the check keeps the unsigned subtraction from
  // wrapping for short chats. Messages of other roles count towards the six although they are
  // skipped below, so a chat may show fewer.
  const std::size_t first =
      messages.size() > kMessagesPerChat ? messages.size() - kMessagesPerChat : 0;
  for (std::size_t i = first; i < messages.size(); ++i) {
    const db::Message& message = messages[i];
    const bool user = message.role == "user";
    if (!user && message.role != "assistant") continue;
    const std::string text = message_text(message.parts);
    // `cut` views into `text`, which must stay alive until the line is formatted. The limit counts
    // characters, not bytes, so Chinese text is not split inside a character.
    const std::string_view cut = text::take_chars(text, kMessageChars);
    // The check is on the cut text, so a message whose first 800 characters are blank is left out.
    if (text::trim(cut).empty()) continue;
    out += fmt::format("{}：{}\n", user ? "用户" : "AI", cut);
  }
  out += '\n';
}

}  // namespace

std::string normalise_workspace(std::string_view workspace) {
  std::string normal(workspace);
  // Backslashes are turned first so that the loop below strips trailing ones too: "C:\work\"
  // becomes "C:/work".
  std::replace(normal.begin(), normal.end(), '\\', '/');
  while (normal.ends_with('/')) normal.pop_back();
  return normal;
}

std::string recent_conversation(const db::Pool& pool, std::string_view workspace) {
  const std::string target = normalise_workspace(workspace);
  std::vector<db::Chat> chats = db::queries::list_chats(pool);
  // A chat without a folder is dropped before its folder is read.
  std::erase_if(chats, [&target](const db::Chat& chat) {
    return !chat.work_dir || normalise_workspace(*chat.work_dir) != target;
  });
  // Sorting has to come before the cut below, or the newest chats could be lost. Chats with equal
  // times keep the order of the query.
  std::stable_sort(chats.begin(), chats.end(), [](const db::Chat& a, const db::Chat& b) {
    return a.updated_at > b.updated_at;
  });
  if (chats.size() > kChats) chats.resize(kChats);
  std::string out;
  // Messages are loaded only for the chats that remain, at most five queries.
  for (const db::Chat& chat : chats) append_chat(out, pool, chat);
  return out;
}

std::string reflection_prompt(std::string_view memory, std::string_view profile,
                              std::string_view conversation) {
  std::string prompt;
  // The headings bring their own blank lines, so the three inputs go in unchanged, and an empty
  // one just leaves its heading with nothing under it.
  prompt.append(kIntro)
      .append(memory)
      .append(kProfileHeading)
      .append(profile)
      .append(kConversationHeading)
      .append(conversation)
      .append(kRules);
  return prompt;
}

}  // namespace quenlow::services::reflection
