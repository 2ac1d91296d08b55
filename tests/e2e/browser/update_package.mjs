// What the update tests serve: the program installed with `cmake --install` from the build that
// QUENLOW_BINARY belongs to (its programs replaced by the build's pair that trusts the tests' key,
// test-key-programs/), a newer copy of it packed and signed with the tests' minisign key
// (tests/services/updater/test-key), the account server's manifest route naming it, and a
// loopback server that sends the package in two halves.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { copyFileSync, cpSync, readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const kTestKey = resolve(here, "../../services/updater/test-key/test.key");

const buildDir = () =>
  resolve(dirname(process.env.QUENLOW_BINARY ?? "."), "..");

// Installs the build's program into `root`/opt/quenlow with the programs that trust the tests' key
// in place of its own (which trust no key); answers that folder.
export function installProgram(root) {
  const installed = join(root, "opt", "quenlow");
  const build = buildDir();
  execFileSync("cmake", ["--install", build, "--prefix", installed], {
    stdio: "ignore",
  });
  for (const program of ["quenlow", "quenlow-window"]) {
    copyFileSync(
      join(build, "test-key-programs", program),
      join(installed, "bin", program),
    );
  }
  return installed;
}

// The fake account server's route for "/api/app/latest", naming `version` at `url`.
export function appLatestRoute(version, notes, url, signature) {
  const manifest = {
    version,
    notes,
    pub_date: "2026-12-01T08:00:00Z",
    platforms: {
      "linux-x86_64": {
        url,
        signature: Buffer.from(signature).toString("base64"),
      },
    },
  };
  return {
    method: "GET",
    path: "/api/app/latest",
    responses: [{ json: manifest }],
  };
}

// `bytes` with its one occurrence of `from` replaced by `to` (of the same length).
function replacedOnce(bytes, from, to) {
  const at = bytes.indexOf(from);
  assert.ok(
    at >= 0 && bytes.indexOf(from, at + 1) < 0,
    `one ${from} in the program`,
  );
  const out = Buffer.from(bytes);
  Buffer.from(to).copy(out, at);
  return out;
}

// The installed folder as version `version`, packed and signed; answers the package's bytes and
// the signature file's text.
export function makePackage(root, installed, version) {
  const stage = join(root, "stage");
  cpSync(installed, stage, { recursive: true, verbatimSymlinks: true });
  for (const program of ["bin/quenlow", "bin/quenlow-window"]) {
    const file = join(stage, program);
    writeFileSync(
      file,
      replacedOnce(readFileSync(file), "0.1.9\0", `${version}\0`),
    );
  }
  writeFileSync(join(stage, "share/quenlow/release.txt"), `${version}\n`);
  const file = join(root, `quenlow-${version}.tar.gz`);
  execFileSync("tar", ["-czf", file, "-C", stage, "."]);
  execFileSync("minisign", [
    "-S",
    "-s",
    kTestKey,
    "-m",
    file,
    "-x",
    `${file}.minisig`,
    "-t",
    `quenlow ${version}`,
  ]);
  return {
    bytes: readFileSync(file),
    signature: readFileSync(`${file}.minisig`, "utf8"),
  };
}

// Serves `served.bytes` at /quenlow.tar.gz: the first half at once, the rest once the promise
// `served.rest` settles.
export async function startPackageServer(served) {
  const server = createServer(async (request, response) => {
    const { bytes, rest } = served;
    response.writeHead(200, {
      "Content-Type": "application/gzip",
      "Content-Length": bytes.length,
    });
    const half = Math.floor(bytes.length / 2);
    response.write(bytes.subarray(0, half));
    await rest;
    response.end(bytes.subarray(half));
  });
  await new Promise((done) => server.listen(0, "127.0.0.1", done));
  return {
    server,
    url: `http://127.0.0.1:${server.address().port}/quenlow.tar.gz`,
  };
}
