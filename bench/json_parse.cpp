// The strict reader against nlohmann::json on the same documents, in two parts.
//
// Trees: parse into a generic value, 10 MB documents (messages, a wide object, a document of
// numbers such as embedding vectors, and one of strings full of escapes), the two parsers in
// turn, A B A B; prints each parser's median time and the median of the pairs' ratios (goal: at
// most 1).
//
// Records: the program's own documents read into the program's own records, three ways each:
// nlohmann's parse and a conversion of its tree into the record ("nlohmann"), the strict reader's
// tree and the same conversion through json::from_value ("tree"), and the record read straight
// from the text ("direct", as the program reads them). Every way's record is checked to be the
// same before timing; rounds of the three take turns. Prints the median times and the medians of
// each round's ratios to nlohmann (the goal for direct / nlohmann: at most 0.5).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "median.h"
#include "records/message_part.h"
#include "records/mirror.h"
#include "records/skills.h"
#include "services/tools/ripgrep.h"
#include "support/json/json.h"

namespace {

using quenlow::records::ChatMirror;
using quenlow::records::MessageMirror;
using quenlow::records::SkillManifest;
using quenlow::records::StoredPartView;
using quenlow::services::tools::RgMessage;
namespace json = quenlow::json;

// ---- Trees -------------------------------------------------------------------------------

// Many message records with Chinese and ASCII text, numbers and nested parts.
std::string message_array(std::size_t target_bytes) {
  std::string out = "[";
  for (int i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) out += ',';
    out += R"({"id":)" + std::to_string(i) + R"(,"message_id":"msg-)" + std::to_string(i * 7919) +
           R"(","chat_id":"c1","sequence":)" + std::to_string(i) +
           R"(,"role":"assistant","parts":[{"type":"text","text":"你好，这是第)" +
           std::to_string(i) +
           R"(条消息。The quick brown fox jumps over the lazy dog.\n\"quoted\""},)"
           R"({"type":"tool","name":"Read","input":{"path":"/tmp/a.txt","limit":2000},"ok":true}],)"
           R"("metadata":{"usage":{"prompt_tokens":1234,"completion_tokens":56},"cost":0.00123},)"
           R"("created_at":"2026-12-15 07:00:00"})";
  }
  return out + "]";
}

// A wide object: one level with many keys.
std::string wide_object(std::size_t target_bytes) {
  std::string out = "{";
  for (int i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) out += ',';
    out += "\"key_" + std::to_string(i) + "\":[" + std::to_string(i) + ",\"value " +
           std::to_string(i) + "\"," + std::to_string(i * 0.5) + ",null,false]";
  }
  return out + "}";
}

// A document of numbers: embedding vectors of 1 024 floats, with whole numbers between them.
std::string number_array(std::size_t target_bytes) {
  std::string out = "[";
  for (int i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) out += ',';
    out += R"({"index":)" + std::to_string(i) + R"(,"embedding":[)";
    for (int d = 0; d < 1024; ++d) {
      if (d > 0) out += ',';
      out += std::to_string(((i * 1103515245 + d * 12345) % 2000001 - 1000000) / 1e6);
    }
    out += "]}";
  }
  return out + "]";
}

// A document of strings full of escapes: code and logs with quotes, backslashes, line breaks,
// tabs and \u escapes, as tool results store them.
std::string escaped_strings(std::size_t target_bytes) {
  std::string out = "[";
  for (int i = 0; out.size() < target_bytes; ++i) {
    if (i > 0) out += ',';
    out += R"("    if (path == \"C:\\tmp\\)" + std::to_string(i) +
           R"(\") {\n\t\treturn \"\u4f60\u597d\" + name;\r\n    }\n\u0001\u001f\/end")";
  }
  return out + "]";
}

double seconds_of(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

using quenlow::bench::median;

void compare_trees(const char* name, const std::string& document) {
  std::size_t sink = 0;
  std::vector<double> ours, library, ratios;
  for (int pair = 0; pair < 7; ++pair) {
    ours.push_back(seconds_of([&] { sink += json::parse(document).size(); }));
    library.push_back(seconds_of([&] { sink += nlohmann::json::parse(document).size(); }));
    ratios.push_back(ours.back() / library.back());
  }
  std::printf(
      "%-16s %6.1f MB  strict %7.1f ms  nlohmann %7.1f ms  ratio of the pairs %.2f (goal <= 1)  "
      "(%zu)\n",
      name, static_cast<double>(document.size()) / 1e6, median(ours) * 1e3, median(library) * 1e3,
      median(ratios), sink);
}

// ---- Documents of the program --------------------------------------------------------------

// A conversation copy of a chat: messages of text, tool calls and images, as the program
// writes it into the workspace. Its reading takes the copy and then each message's parts.
std::string chat_export(std::size_t target_bytes) {
  ChatMirror chat{"c-0001",
                  "导出测试",
                  "gpt-4o",
                  "builtin-xiaoq",
                  "chat",
                  "agent",
                  std::nullopt,
                  "2026-12-15 07:00:00",
                  "2026-12-16 08:00:00",
                  {}};
  std::size_t size = 0;
  for (int i = 0; size < target_bytes; ++i) {
    quenlow::records::MessageParts parts;
    const bool user = i % 2 == 0;
    parts.emplace_back(quenlow::records::StoredText{
        "你好，这是第" + std::to_string(i) +
        "条消息。The quick brown fox jumps over the lazy dog.\n\"quoted\" and a path C:\\tmp"});
    if (user && i % 10 == 0) {
      parts.emplace_back(quenlow::records::StoredImage{{"data:image/png;base64,iVBORw0KGgo="}});
    }
    if (!user) {
      parts.emplace_back(quenlow::records::StoredReasoning{"先读文件，再回答。"});
      parts.emplace_back(quenlow::records::StoredToolUse{
          R"({"file_path":"/work/src/a.cpp","limit":2000})", false, "Read",
          "     1\t#include <cstdio>\n     2\tint main() { return 0; }\n",
          "call_" + std::to_string(i)});
    }
    MessageMirror message{"msg-" + std::to_string(i * 7919),
                          i,
                          user ? "user" : "assistant",
                          quenlow::records::parts_text(parts),
                          std::nullopt,
                          std::nullopt};
    if (!user) {
      message.metadata = R"({"usage":{"prompt_tokens":1234,"completion_tokens":56}})";
    }
    size += message.parts.size() + 200;
    chat.messages.push_back(std::move(message));
  }
  return chat.serialize();
}

// ripgrep's "match" lines for a search of a source tree.
std::vector<std::string> rg_lines(std::size_t target_bytes) {
  std::vector<std::string> lines;
  std::size_t size = 0;
  for (int i = 0; size < target_bytes; ++i) {
    const std::string path = "src/services/module_" + std::to_string(i / 8) + "/source_file.cpp";
    const std::string number = std::to_string(10 + i % 400);
    lines.push_back(
        R"({"type":"match","data":{"path":{"text":")" + path +
        R"("},"lines":{"text":"  const auto result = compute_value(input, \"name\");\n"},)"
        R"("line_number":)" +
        number + R"(,"absolute_offset":)" + std::to_string(i * 731) +
        R"(,"submatches":[{"match":{"text":"compute_value"},"start":22,"end":35}]}})");
    size += lines.back().size() + 1;
  }
  return lines;
}

// A skill folder's manifest.json with the members a package manifest carries beside the ones
// the program reads.
std::vector<std::string> package_manifests(std::size_t target_bytes) {
  std::vector<std::string> manifests;
  std::size_t size = 0;
  for (int i = 0; size < target_bytes; ++i) {
    std::string text = "{\n  \"id\": \"skill-" + std::to_string(i) +
                       "\",\n  \"name\": \"数据分析助手 " + std::to_string(i) +
                       "\",\n  \"description\": \"读取表格、清洗数据并生成图表与报告。Reads "
                       "spreadsheets, cleans data and writes reports.\",\n"
                       "  \"version\": \"1." +
                       std::to_string(i % 20) +
                       ".3\",\n  \"icon\": \"icon.svg\",\n  \"author\": \"Quenlow Team\",\n"
                       "  \"visibility\": \"public\",\n  \"modes\": [\"agent\", \"code\"],\n"
                       "  \"license\": \"MIT\",\n  \"keywords\": [\"data\", \"csv\", \"excel\", "
                       "\"chart\", \"report\"],\n  \"repository\": {\"type\": \"git\", \"url\": "
                       "\"https://example.com/skills/data.git\"},\n  \"scripts\": {\"build\": "
                       "\"tsc -p .\", \"test\": \"vitest run\", \"lint\": \"eslint src\"},\n"
                       "  \"dependencies\": {";
    for (int d = 0; d < 12; ++d) {
      if (d > 0) text += ", ";
      text += "\"package-" + std::to_string(d) + "\": \"^" + std::to_string(d % 5 + 1) + "." +
              std::to_string(d) + ".0\"";
    }
    text += "},\n  \"engines\": {\"node\": \">=18\"}\n}\n";
    size += text.size();
    manifests.push_back(std::move(text));
  }
  return manifests;
}

// ---- nlohmann's trees into the records -----------------------------------------------------
// Texts are moved out of the parsed tree, the library's fastest way.

using nlohmann_json = nlohmann::json;

// Throws the library's type error for a value of another type, as get_to does.
template <typename T>
void take(nlohmann_json& value, T& out) {
  if constexpr (std::is_same_v<T, std::string>) {
    out = std::move(value.get_ref<std::string&>());
  } else {
    value.get_to(out);
  }
}

template <typename T>
void take_member(nlohmann_json& object, const char* key, T& out) {
  take(object.at(key), out);
}

template <typename T>
void take_optional(nlohmann_json& object, const char* key, std::optional<T>& out) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) {
    out.reset();
  } else {
    take(*found, out.emplace());
  }
}

// The member `key` when it is a string, as a lookup reads it; moved out.
std::optional<std::string> take_string(nlohmann_json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return std::move(found->get_ref<std::string&>());
}

ChatMirror library_chat(nlohmann_json value) {
  ChatMirror chat;
  take_member(value, "id", chat.id);
  take_member(value, "title", chat.title);
  take_optional(value, "model", chat.model);
  take_optional(value, "agent_id", chat.agent_id);
  take_optional(value, "workspace_mode", chat.workspace_mode);
  take_optional(value, "team_mode", chat.team_mode);
  take_optional(value, "task_id", chat.task_id);
  take_member(value, "created_at", chat.created_at);
  take_member(value, "updated_at", chat.updated_at);
  for (nlohmann_json& entry : value.at("messages")) {
    MessageMirror& message = chat.messages.emplace_back();
    take_member(entry, "message_id", message.message_id);
    take_member(entry, "sequence", message.sequence);
    take_member(entry, "role", message.role);
    take_member(entry, "parts", message.parts);
    take_optional(entry, "metadata", message.metadata);
    take_optional(entry, "searchable_text", message.searchable_text);
  }
  return chat;
}

std::vector<StoredPartView> library_parts(std::string_view text) {
  nlohmann_json value = nlohmann_json::parse(text, nullptr, false);
  std::vector<StoredPartView> parts;
  if (!value.is_array()) return parts;
  for (nlohmann_json& entry : value) {
    StoredPartView& part = parts.emplace_back();
    part.type = take_string(entry, "type");
    part.text = take_string(entry, "text");
    part.reasoning = take_string(entry, "reasoning");
    if (entry.is_object()) {
      const auto image = entry.find("image_url");
      if (image != entry.end() && image->is_object()) {
        part.image_url.emplace().url = take_string(*image, "url");
      }
    }
  }
  return parts;
}

// The Grep tool's reading before it read the record straight from the line.
RgMessage library_rg(std::string_view line) {
  nlohmann_json value = nlohmann_json::parse(line, nullptr, false);
  RgMessage message;
  message.type = take_string(value, "type").value_or("");
  if (!value.is_object()) return message;
  const auto data = value.find("data");
  if (data == value.end() || !data->is_object()) return message;
  for (auto [key, out] :
       {std::pair{"path", &message.data.path.text}, std::pair{"lines", &message.data.lines.text}}) {
    const auto holder = data->find(key);
    if (holder != data->end()) *out = take_string(*holder, "text").value_or("");
  }
  const auto number = data->find("line_number");
  if (number != data->end() && number->is_number_unsigned()) {
    message.data.line_number = number->get<std::uint64_t>();
  }
  return message;
}

SkillManifest library_manifest(nlohmann_json value) {
  SkillManifest manifest;
  take_member(value, "id", manifest.id);
  take_member(value, "name", manifest.name);
  take_member(value, "description", manifest.description);
  take_member(value, "version", manifest.version);
  take_optional(value, "icon", manifest.icon);
  take_optional(value, "author", manifest.author);
  take_optional(value, "visibility", manifest.visibility);
  take_optional(value, "modes", manifest.modes);
  return manifest;
}

// ---- The three ways, paired ---------------------------------------------------------------

// One way of reading a document kind; with `keep` it answers the records it read, written as
// text, so the ways can be compared.
struct Way {
  const char* name;
  std::function<std::string(bool keep)> run;
};

void compare_records(const char* name, std::size_t bytes, const Way (&ways)[3]) {
  const std::string expected = ways[0].run(true);
  for (const Way& way : ways) {
    if (way.run(true) != expected) {
      std::printf("%-16s the %s records differ from nlohmann's\n", name, way.name);
      return;
    }
  }
  std::vector<double> times[3];
  std::vector<double> tree_ratios, direct_ratios;
  for (int round = 0; round < 7; ++round) {
    double took[3];
    for (int step = 0; step < 3; ++step) {
      const int way = (round + step) % 3;
      took[way] = seconds_of([&] { ways[way].run(false); });
      times[way].push_back(took[way]);
    }
    tree_ratios.push_back(took[1] / took[0]);
    direct_ratios.push_back(took[2] / took[0]);
  }
  std::printf(
      "%-16s %6.1f MB  nlohmann %7.1f ms  tree %7.1f ms  direct %7.1f ms  "
      "tree/nlohmann %.2f  direct/nlohmann %.2f (goal <= 0.5)\n",
      name, static_cast<double>(bytes) / 1e6, median(times[0]) * 1e3, median(times[1]) * 1e3,
      median(times[2]) * 1e3, median(tree_ratios), median(direct_ratios));
}

template <typename T>
std::string kept(bool keep, const T& record) {
  return keep ? json::write(record) : std::string();
}

void compare_chat_export() {
  const std::string text = chat_export(10'000'000);
  const auto with_parts = [](bool keep, const ChatMirror& chat, auto read_parts) {
    std::string out = kept(keep, chat);
    for (const MessageMirror& message : chat.messages) out += kept(keep, read_parts(message.parts));
    return out;
  };
  const Way ways[3] = {
      {"nlohmann",
       [&](bool keep) {
         return with_parts(keep, library_chat(nlohmann_json::parse(text)), library_parts);
       }},
      {"tree",
       [&](bool keep) {
         return with_parts(
             keep, json::from_value<ChatMirror>(json::parse(text)), [](const std::string& parts) {
               return json::from_value_lenient<std::vector<StoredPartView>>(json::parse(parts));
             });
       }},
      {"direct",
       [&](bool keep) {
         return with_parts(keep, ChatMirror::deserialize(text),
                           quenlow::records::read_stored_parts);
       }},
  };
  compare_records("chat export", text.size(), ways);
}

template <typename F>
std::string each_document(bool keep, const std::vector<std::string>& documents, F read) {
  std::string out;
  for (const std::string& document : documents) out += kept(keep, read(document));
  return out;
}

std::size_t total_bytes(const std::vector<std::string>& documents) {
  std::size_t size = 0;
  for (const std::string& document : documents) size += document.size() + 1;
  return size;
}

void compare_rg_output() {
  const std::vector<std::string> lines = rg_lines(10'000'000);
  const Way ways[3] = {
      {"nlohmann", [&](bool keep) { return each_document(keep, lines, library_rg); }},
      {"tree",
       [&](bool keep) {
         return each_document(keep, lines, [](const std::string& line) {
           return json::from_value_lenient<RgMessage>(json::parse(line));
         });
       }},
      {"direct",
       [&](bool keep) {
         return each_document(keep, lines, [](const std::string& line) {
           return *quenlow::services::tools::read_rg_message(line);
         });
       }},
  };
  compare_records("rg --json", total_bytes(lines), ways);
}

void compare_package_manifests() {
  const std::vector<std::string> manifests = package_manifests(10'000'000);
  const Way ways[3] = {
      {"nlohmann",
       [&](bool keep) {
         return each_document(keep, manifests, [](const std::string& text) {
           return library_manifest(nlohmann_json::parse(text));
         });
       }},
      {"tree",
       [&](bool keep) {
         return each_document(keep, manifests, [](const std::string& text) {
           return json::from_value<SkillManifest>(json::parse(text));
         });
       }},
      {"direct",
       [&](bool keep) { return each_document(keep, manifests, SkillManifest::deserialize); }},
  };
  compare_records("package manifest", total_bytes(manifests), ways);
}

}  // namespace

int main() {
  compare_trees("message array", message_array(10'000'000));
  compare_trees("wide object", wide_object(10'000'000));
  compare_trees("numbers", number_array(10'000'000));
  compare_trees("escapes", escaped_strings(10'000'000));
  compare_chat_export();
  compare_rg_output();
  compare_package_manifests();
}
