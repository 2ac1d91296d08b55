import { invokeCommand } from "./bridge";

// The application's version text, from the host.
export const getAppVersion = () => invokeCommand<string>("plugin:app|version");
