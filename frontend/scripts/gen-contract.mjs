// Generates src/api/contract.gen.ts from the back end's contract (the output of
// `quenlow --print-contract`): the records, the argument and answer types of every command and
// every plugin command, the keys each reads, and every event with its payload.
//
// The contract comes from the file named by QUENLOW_CONTRACT, else from running the program
// named by QUENLOW_CONTRACT_TOOL, else from the contract tool of ../build (or of
// $QUENLOW_BUILD_DIR). The file is written only when its text changes.
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync, writeFileSync, renameSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const output = join(root, "src", "api", "contract.gen.ts");

function contractText() {
  if (process.env.QUENLOW_CONTRACT) return readFileSync(process.env.QUENLOW_CONTRACT, "utf8");
  const buildDir = resolve(root, "..", process.env.QUENLOW_BUILD_DIR ?? "build");
  const tool = process.env.QUENLOW_CONTRACT_TOOL ?? join(buildDir, "src", "app", "quenlow_contract_tool");
  if (!existsSync(tool)) {
    throw new Error(
      `no contract: ${tool} does not exist; build it first (scripts/build --target ` +
        "quenlow_contract_tool) or name a contract file in QUENLOW_CONTRACT",
    );
  }
  return execFileSync(tool, { encoding: "utf8", maxBuffer: 64 * 1024 * 1024 });
}

const identifier = /^[A-Za-z_$][A-Za-z0-9_$]*$/;

class Generator {
  constructor(contract) {
    this.contract = contract;
    this.records = contract.records;
    this.argRecords = new Set();
    for (const command of [...contract.commands, ...contract.plugins]) {
      if (command.args) this.markArgs(command.args);
    }
  }

  // Records read from the page's arguments: their fields the page may leave out.
  markArgs(type) {
    if (type.kind === "record" && !this.argRecords.has(type.name)) {
      this.argRecords.add(type.name);
      for (const field of this.records[type.name].fields) this.markArgs(field.type);
    } else if (type.of) {
      this.markArgs(type.of);
    }
  }

  type(type) {
    switch (type.kind) {
      case "string":
        return "string";
      case "bool":
        return "boolean";
      case "integer":
      case "float":
        return "number";
      case "value":
        return "unknown";
      case "null":
        return "null";
      case "optional":
        return `${this.type(type.of)} | null`;
      case "list": {
        const element = this.type(type.of);
        return element.includes(" ") ? `(${element})[]` : `${element}[]`;
      }
      case "map":
        return `Record<string, ${this.type(type.of)}>`;
      case "record":
        return identifier.test(type.name) ? type.name : this.body(type.name);
      case "tagged":
        return type.alternatives.map((a) => this.alternative(type.tag, a)).join(" | ");
      case "oneOf":
        return type.choices.map((choice) => this.type(choice)).join(" | ");
      default:
        throw new Error(`unknown kind ${type.kind}`);
    }
  }

  // One alternative of a tagged type: the tag beside the record's fields.
  alternative(tag, alternative) {
    const tagged = `{ ${tag}: ${JSON.stringify(alternative.value)} }`;
    if (this.records[alternative.record].fields.length === 0) return tagged;
    return `(${tagged} & ${this.body(alternative.record)})`;
  }

  // The keys a command reads, in its order, and those it requires.
  keys(command) {
    const fields = command.args ? this.records[command.args.name].fields : [];
    const keys = JSON.stringify(fields.map((f) => f.name));
    const required = JSON.stringify(fields.filter((f) => f.required).map((f) => f.name));
    return `keys: ${keys}, required: ${required}`;
  }

  field(recordName, field) {
    const key = identifier.test(field.name) ? field.name : JSON.stringify(field.name);
    if (this.argRecords.has(recordName) && !field.required) {
      return `${key}?: ${this.type(field.type)}`;
    }
    if (field.omitted)
      return `${key}?: ${this.type(field.type.kind === "optional" ? field.type.of : field.type)}`;
    return `${key}: ${this.type(field.type)}`;
  }

  body(name) {
    const fields = this.records[name].fields;
    if (fields.length === 0) return "Record<string, never>";
    return `{ ${fields.map((f) => this.field(name, f)).join("; ")} }`;
  }

  text() {
    const out = [
      "// Generated from the back end's contract (quenlow --print-contract) by",
      "// scripts/gen-contract.mjs at build time; do not edit.",
      "",
      "// Records: what the commands read and answer and what the events carry.",
    ];
    for (const name of Object.keys(this.records).sort()) {
      if (!identifier.test(name)) continue;
      out.push(`export interface ${name} {`);
      for (const field of this.records[name].fields) out.push(`  ${this.field(name, field)};`);
      out.push("}", "");
    }
    out.push("// Each command's argument object; null: the command reads no argument.");
    out.push("export interface CommandArgs {");
    for (const c of this.contract.commands) out.push(`  ${c.name}: ${c.args ? this.type(c.args) : "null"};`);
    out.push("}", "", "// Each command's answer.", "export interface CommandAnswers {");
    for (const c of this.contract.commands) out.push(`  ${c.name}: ${this.type(c.answer)};`);
    out.push("}", "", "export type CommandName = keyof CommandArgs;", "");
    out.push(
      "export interface CommandInfo {",
      '  readonly mode: "sync" | "async";',
      "  // The argument keys the command reads, in its order, and those it requires.",
      "  readonly keys: readonly string[];",
      "  readonly required: readonly string[];",
      "}",
      "",
      "export const kCommands: { readonly [C in CommandName]: CommandInfo } = {",
    );
    for (const c of this.contract.commands) {
      out.push(`  ${c.name}: { mode: "${c.mode}", ${this.keys(c)} },`);
    }
    out.push("};", "");
    out.push(
      "// Each plugin command's argument object (null: it reads none) and answer.",
      "export interface PluginArgs {",
    );
    for (const c of this.contract.plugins) {
      out.push(`  ${JSON.stringify(c.name)}: ${c.args ? this.type(c.args) : "null"};`);
    }
    out.push("}", "", "export interface PluginAnswers {");
    for (const c of this.contract.plugins) out.push(`  ${JSON.stringify(c.name)}: ${this.type(c.answer)};`);
    out.push("}", "", "export type PluginCommandName = keyof PluginArgs;", "");
    out.push(
      "export interface PluginCommandInfo {",
      '  // False while the hosts answer "Command {command} not found".',
      "  readonly built: boolean;",
      "  readonly keys: readonly string[];",
      "  readonly required: readonly string[];",
      "}",
      "",
      "export const kPluginCommands: { readonly [C in PluginCommandName]: PluginCommandInfo } = {",
    );
    for (const c of this.contract.plugins) {
      out.push(`  ${JSON.stringify(c.name)}: { built: ${c.built}, ${this.keys(c)} },`);
    }
    out.push("};", "", "// Each event's payload.", "export interface EventPayloads {");
    for (const e of this.contract.events) out.push(`  ${JSON.stringify(e.name)}: ${this.type(e.payload)};`);
    out.push("}", "", "export type EventName = keyof EventPayloads;", "");
    out.push("export const kEventNames: readonly EventName[] = [");
    for (const e of this.contract.events) out.push(`  ${JSON.stringify(e.name)},`);
    out.push("];", "");
    return out.join("\n");
  }
}

try {
  const text = new Generator(JSON.parse(contractText())).text();
  if (!existsSync(output) || readFileSync(output, "utf8") !== text) {
    const temporary = `${output}.${process.pid}.tmp`;
    writeFileSync(temporary, text);
    renameSync(temporary, output);
  }
} catch (error) {
  console.error(`gen-contract: ${error instanceof Error ? error.message : error}`);
  process.exit(1);
}
