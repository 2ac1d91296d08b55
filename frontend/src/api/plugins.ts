// The plugin command client: the hosts' window, dialog, shell, app, deep-link, process, event and
// updater commands ("plugin:dialog|open"), called with one argument object. The commands, their
// argument keys and their answers are the back end's contract (contract.gen.ts), as for the
// application commands (commands.ts): a call sends the keys its command reads, in its order, and
// leaves out those whose value is undefined.
import { invokeCommand } from "./bridge";
import { givenKeys } from "./commands";
import { type PluginAnswers, type PluginArgs, type PluginCommandName, kPluginCommands } from "./contract.gen";

// The parameters of a plugin command's call: its argument object, or none when it reads none.
export type PluginCallArgs<C extends PluginCommandName> = PluginArgs[C] extends null
  ? []
  : [args: PluginArgs[C]];

// Runs one plugin command; resolves to its answer, rejects with its error text.
export function invokePlugin<C extends PluginCommandName>(
  cmd: C,
  ...args: PluginCallArgs<C>
): Promise<PluginAnswers[C]> {
  return invokeCommand<PluginAnswers[C]>(cmd, givenKeys(kPluginCommands[cmd].keys, args[0]));
}
