/*
 * Builds the text sent for a turn from the user's message and its mentions. build_request_text
 * parses the message, then puts tool and skill directives first, file and folder blocks next and
 * the cleaned message last. The block helpers return an empty string when a path cannot be read,
 * so such a mention simply adds nothing.
 */
#include "services/context/request_text.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <system_error>

#include "services/context/regular_file.h"
#include "support/text/utf8.h"

namespace quenlow::services::context {
namespace {

namespace fs = std::filesystem;

std::string join(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t index = 0; index < items.size(); ++index) {
    if (index > 0) out += separator;
    out += items[index];
  }
  return out;
}

// The entry's name, with "/" when its own type (not a link's target) is a folder; the plain
// name when the type cannot be read.
std::string listing_name(const fs::directory_entry& entry) {
  // File names may hold arbitrary bytes on some platforms; the lossy conversion keeps the listing
  // valid UTF-8.
  std::string name = text::to_utf8_lossy(entry.path().filename().native());
  std::error_code error;
  const fs::file_status status = entry.symlink_status(error);
  if (!error && fs::is_directory(status)) name += '/';
  return name;
}

}  // namespace

// Repeats are kept, so a tool mentioned twice also yields two directives.
std::vector<std::string> tool_mentions(const std::vector<Mention>& mentions) {
  std::vector<std::string> names;
  for (const Mention& item : mentions) {
    if (const auto* tool = std::get_if<mention::Tool>(&item)) names.push_back(tool->name);
  }
  return names;
}

std::vector<std::string> skill_mentions(const std::vector<Mention>& mentions) {
  std::vector<std::string> names;
  for (const Mention& item : mentions) {
    if (const auto* skill = std::get_if<mention::Skill>(&item)) names.push_back(skill->name);
  }
  return names;
}

std::vector<std::string> tool_directives(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    out.push_back(fmt::format("Use the {} tool for this request.", name));
  }
  return out;
}

std::vector<std::string> skill_directives(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) {
    out.push_back(
        fmt::format("This request must be fulfilled using the \"{}\" skill. First read its "
                    "SKILL.md and referenced docs, then follow them to complete the task.",
                    name));
  }
  return out;
}

std::string file_block(const std::string& path) {
  const std::optional<std::string> text = read_regular_text(fs::path(path), kSelectedFileBytes);
  // Only an unreadable file is left out; an empty one still gets its block, with nothing between
  // the tags.
  if (!text) return {};
  return fmt::format("<user-selected-file file=\"{}\">\n{}\n</user-selected-file>\n\n", path,
                     *text);
}

std::optional<std::string> folder_listing(const fs::path& path) {
  std::error_code error;
  fs::directory_iterator entries(path, error);
  if (error) return std::nullopt;
  std::vector<std::string> names;
  // Iterates by hand because a range-based for would use the throwing increment. The error_code
  // form lets a failure midway end the loop with the names gathered so far.
  for (const fs::directory_iterator end; entries != end;) {
    names.push_back(listing_name(*entries));
    entries.increment(error);
    if (error) break;
  }
  // Directory order is unspecified, so sorting makes the listing repeatable. The added "/" takes
  // part in the comparison: "a.txt" comes before "a/", as "." is the smaller byte.
  std::sort(names.begin(), names.end());
  return join(names, "\n");
}

std::string folder_block(const std::string& path) {
  const std::optional<std::string> listing = folder_listing(fs::path(path));
  // An empty folder gives an empty listing, not none, and therefore still produces a block.
  if (!listing) return {};
  return fmt::format("<user-selected-folder path=\"{}\">\n{}\n</user-selected-folder>\n\n", path,
                     *listing);
}

// "@[tool:grep] find it" becomes the directive for grep, a blank line and "find it". Agent, MCP
// server, plugin and Kb mentions add no text here, though their markers are removed and they count
// in the trace line.
std::string build_request_text(std::string_view message, const RequestTrace& trace) {
  ParsedMentions parsed = parse_mentions(message);
  if (trace) trace(fmt::format("run_agent_loop mentions={}", parsed.mentions.size()));
  std::string text;
  const std::vector<std::string> tools = tool_mentions(parsed.mentions);
  if (!tools.empty()) text += join(tool_directives(tools), " ") + "\n\n";
  const std::vector<std::string> skills = skill_mentions(parsed.mentions);
  if (!skills.empty()) text += join(skill_directives(skills), "\n") + "\n\n";
  // Files and folders share one loop so that their blocks keep the order of the mentions.
  for (const Mention& item : parsed.mentions) {
    if (const auto* file = std::get_if<mention::File>(&item)) {
      text += file_block(file->path);
    } else if (const auto* folder = std::get_if<mention::Folder>(&item)) {
      text += folder_block(folder->path);
    }
  }
  text += parsed.text;
  if (trace) trace("run_agent_loop enriched prompt built");
  return text;
}

}  // namespace quenlow::services::context
