#include "db/init/schema.h"

namespace quenlow::db::init {

const std::array<std::string_view, 19> kSchemaStatements = {
    R"(CREATE TABLE IF NOT EXISTS users (
    id TEXT PRIMARY KEY,
    username TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    role TEXT NOT NULL DEFAULT 'user',
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS refresh_tokens (
    id TEXT PRIMARY KEY,
    user_id TEXT NOT NULL,
    token TEXT NOT NULL UNIQUE,
    expires_at TEXT NOT NULL,
    FOREIGN KEY (user_id) REFERENCES users(id)
))",
    R"(CREATE TABLE IF NOT EXISTS device_flows (
    id TEXT PRIMARY KEY,
    device_code TEXT NOT NULL,
    user_code TEXT NOT NULL,
    user_id TEXT,
    status TEXT NOT NULL DEFAULT 'pending',
    expires_at TEXT NOT NULL
))",
    R"(CREATE TABLE IF NOT EXISTS models (
    id TEXT PRIMARY KEY,
    key TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL,
    provider TEXT NOT NULL,
    upstream_host TEXT NOT NULL,
    upstream_model TEXT NOT NULL,
    api_key TEXT NOT NULL,
    rate REAL NOT NULL DEFAULT 0.0,
    enabled INTEGER NOT NULL DEFAULT 1,
    reasoning INTEGER NOT NULL DEFAULT 0
))",
    R"(CREATE TABLE IF NOT EXISTS agents (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL,
    description TEXT NOT NULL DEFAULT '',
    avatar TEXT NOT NULL DEFAULT '',
    system_prompt TEXT NOT NULL DEFAULT '',
    style_preset TEXT NOT NULL DEFAULT '',
    style_prompt TEXT NOT NULL DEFAULT '',
    memory_enabled INTEGER NOT NULL DEFAULT 1,
    auto_reflect INTEGER NOT NULL DEFAULT 1,
    default_model TEXT NOT NULL DEFAULT '',
    is_builtin INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS chats (
    id TEXT PRIMARY KEY,
    title TEXT NOT NULL DEFAULT '新对话',
    mode TEXT NOT NULL DEFAULT 'agent',
    model TEXT,
    agent_id TEXT NOT NULL DEFAULT '',
    pinned INTEGER NOT NULL DEFAULT 0,
    archived INTEGER NOT NULL DEFAULT 0,
    group_name TEXT,
    workspace_mode TEXT NOT NULL DEFAULT 'chat',
    team_mode TEXT NOT NULL DEFAULT 'agent',
    spec_enabled INTEGER NOT NULL DEFAULT 0,
    goal_enabled INTEGER NOT NULL DEFAULT 0,
    goal_objective TEXT,
    plan_json TEXT,
    plan_status TEXT NOT NULL DEFAULT 'none',
    context_summary TEXT,
    summary_seq INTEGER NOT NULL DEFAULT -1,
    task_id TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS sub_chats (
    id TEXT PRIMARY KEY,
    chat_id TEXT NOT NULL,
    title TEXT NOT NULL DEFAULT '',
    mode TEXT NOT NULL DEFAULT 'agent',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
))",
    R"(CREATE TABLE IF NOT EXISTS messages (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    message_id TEXT NOT NULL UNIQUE,
    chat_id TEXT NOT NULL,
    sub_chat_id TEXT,
    sequence INTEGER NOT NULL DEFAULT 0,
    role TEXT NOT NULL,
    parts TEXT NOT NULL DEFAULT '[]',
    metadata TEXT DEFAULT '{}',
    searchable_text TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
))",
    R"(CREATE TABLE IF NOT EXISTS app_settings (
    key TEXT PRIMARY KEY,
    value TEXT
))",
    R"(CREATE TABLE IF NOT EXISTS scheduled_tasks (
    id TEXT PRIMARY KEY,
    chat_id TEXT,
    name TEXT NOT NULL DEFAULT '',
    cron TEXT NOT NULL DEFAULT '',
    prompt TEXT NOT NULL DEFAULT '',
    schedule TEXT NOT NULL DEFAULT '{}',
    payload TEXT NOT NULL DEFAULT '{}',
    enabled INTEGER NOT NULL DEFAULT 1,
    delete_after_run INTEGER NOT NULL DEFAULT 0,
    last_run TEXT,
    next_run TEXT
))",
    R"(CREATE TABLE IF NOT EXISTS sessions (
    id TEXT PRIMARY KEY,
    chat_id TEXT NOT NULL,
    workspace_dir TEXT,
    permission_mode TEXT NOT NULL DEFAULT 'default',
    model TEXT,
    status TEXT NOT NULL DEFAULT 'active',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    updated_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
))",
    // To-do ids are unique within their chat, not across chats.
    R"(CREATE TABLE IF NOT EXISTS todos (
    id TEXT,
    chat_id TEXT NOT NULL,
    content TEXT NOT NULL,
    status TEXT NOT NULL DEFAULT 'pending',
    depends_on TEXT NOT NULL DEFAULT '[]',
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    PRIMARY KEY (chat_id, id),
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
))",
    R"(CREATE TABLE IF NOT EXISTS artifacts (
    id TEXT PRIMARY KEY,
    chat_id TEXT NOT NULL,
    path TEXT NOT NULL,
    kind TEXT NOT NULL DEFAULT 'file',
    tool_name TEXT,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
))",
    R"(CREATE TABLE IF NOT EXISTS agent_refs (
    id TEXT PRIMARY KEY,
    chat_id TEXT NOT NULL,
    kind TEXT NOT NULL,
    name TEXT NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now')),
    FOREIGN KEY (chat_id) REFERENCES chats(id) ON DELETE CASCADE
))",
    R"(CREATE TABLE IF NOT EXISTS memory_embeddings (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_path TEXT NOT NULL,
    file_hash TEXT NOT NULL,
    chunk_index INTEGER NOT NULL,
    chunk_content TEXT NOT NULL,
    embedding BLOB NOT NULL,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    R"(CREATE TABLE IF NOT EXISTS semantic_index (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    file_path TEXT NOT NULL,
    chunk_index INTEGER NOT NULL,
    content TEXT NOT NULL,
    vector BLOB NOT NULL,
    mtime TEXT NOT NULL,
    size INTEGER,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
    "CREATE INDEX IF NOT EXISTS idx_semantic_index_file ON semantic_index(file_path, mtime, size)",
    R"(CREATE TABLE IF NOT EXISTS mcp_servers (
    id TEXT PRIMARY KEY,
    name TEXT NOT NULL UNIQUE,
    command TEXT NOT NULL,
    args_json TEXT NOT NULL DEFAULT '[]',
    env_json TEXT NOT NULL DEFAULT '{}',
    enabled INTEGER NOT NULL DEFAULT 1,
    auto_connect INTEGER NOT NULL DEFAULT 1
))",
    R"(CREATE TABLE IF NOT EXISTS tool_permissions (
    id TEXT PRIMARY KEY,
    chat_id TEXT NOT NULL,
    tool_name TEXT NOT NULL,
    decision TEXT NOT NULL,
    always_allow INTEGER NOT NULL DEFAULT 0,
    created_at TEXT NOT NULL DEFAULT (datetime('now'))
))",
};

// Kept apart from the tables because `messages` must exist first. With `chat_id` leading, a query
// for one chat ordered by `sequence` can read the rows in index order without a sort, and a search
// by `chat_id` alone is served too, including the one SQLite makes for the cascade when a chat is
// deleted. A filter on `sequence` alone gains little. The index is not unique: two messages of a
// chat may share a `sequence`, whose default is 0, so a query that needs a fixed order among them
// must name a further column.
const std::array<std::string_view, 1> kQueryIndexes = {
    "CREATE INDEX IF NOT EXISTS idx_messages_chat_sequence ON messages(chat_id, sequence)",
};

}  // namespace quenlow::db::init
