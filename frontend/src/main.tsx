import "./theme/theme.css";
import "./theme/base.css";
import "./controls/controls.css";
import "./controls/primitives.css";
import { startPage } from "./shell/startup";

const container = document.getElementById("root");
if (container) startPage(container);
