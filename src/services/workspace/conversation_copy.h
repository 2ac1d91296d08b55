// Copying a chat with its stored messages into its workspace's `.quenlow/conversations` folder,
// the copy that binding the folder reads back (conversation_import.h).
#pragma once

namespace quenlow::db {
class Pool;
struct Chat;
}  // namespace quenlow::db

namespace quenlow::services::workspace {

// Writes {ws}/.quenlow/conversations/{chat id}.json (a ChatMirror, two-space JSON) for `chat`
// and every stored row of it in sequence order, through a temporary file renamed over the old
// copy. The workspace is the chat's `work_dir` (an empty one: no copy), else the setting
// `workspace_dir`; it must be an existing folder. Nothing is written for a chat without rows or
// an id that is not one plain path component; links below the workspace are never followed.
// Every failure is silent and leaves an earlier copy whole. Never throws. Blocking; a
// background task.
void mirror_chat_to_workspace(const db::Pool& pool, const db::Chat& chat);

}  // namespace quenlow::services::workspace
