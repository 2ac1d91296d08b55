// Back-end commands that views call outside the `api` groups.
import { invokeCommand } from "./bridge";
import type { DeviceInfoAnswer, McpMarketEntry, McpServer, SkillInfo } from "./types";

export interface ServerAuthArgs {
  baseUrl: string;
  token: string;
  refreshToken: string;
  username: string;
}

export const getDeviceInfo = () => invokeCommand<DeviceInfoAnswer>("get_device_info");

export const setServerAuth = (auth: ServerAuthArgs) =>
  invokeCommand<null>("set_server_auth", {
    baseUrl: auth.baseUrl,
    token: auth.token,
    refreshToken: auth.refreshToken,
    username: auth.username,
  });

export const clearServerAuth = () => invokeCommand<null>("clear_server_auth");

export const setSetting = (key: string, value: string) => invokeCommand<null>("set_setting", { key, value });

export const listSkills = () => invokeCommand<SkillInfo[]>("list_skills");

export const mcpListServers = () => invokeCommand<McpServer[]>("mcp_list_servers");

export const mcpMarketList = () => invokeCommand<McpMarketEntry[]>("mcp_market_list");

export const mcpInstall = (id: string) => invokeCommand<null>("mcp_install", { id });

export const mcpDisconnectServer = (id: string) => invokeCommand<null>("mcp_disconnect_server", { id });
