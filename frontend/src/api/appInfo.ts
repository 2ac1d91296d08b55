import { invokePlugin } from "./plugins";

// The application's version text, from the host.
export const getAppVersion = () => invokePlugin("plugin:app|version");
