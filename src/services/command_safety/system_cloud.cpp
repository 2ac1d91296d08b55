// The cloud: its command-line clients, the platforms the project is deployed to and the hosting
// of its repository, and the object stores files are copied to and from. Each row names its
// read-only uses; every other use changes what is not this machine's (system_programs.h).
#include <array>
#include <string_view>

#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

// The options of Amazon's client that take a value, before its service or after its command.
constexpr std::string_view kAwsOptions =
    "--profile --region --output --endpoint-url --query --color --ca-bundle --cli-read-timeout "
    "--cli-connect-timeout --exclude --include --acl --storage-class --content-type "
    "--cache-control --sse --sse-kms-key-id --metadata-directive --expected-size --grants "
    "--page-size";
constexpr std::string_view kAzOptions =
    "--subscription -o --output --query -g --resource-group -n --name -s --source -c --container "
    "-d --destination -f --file --account-name --account-key --connection-string --sas-token "
    "--delete-destination --pattern";

constexpr auto kCloudPrograms = std::to_array<SystemProgram>({
    // Amazon's client: a service's describe-, list- and get- commands read; s3 copies and syncs
    // (deleting what the source lacks with --delete) and moves; configure writes the settings
    // files the environment names, the credentials one for the keys.
    {.names = "aws",
     .scope = "configure set *aws_access_key_id, configure set *aws_secret_access_key, "
              "configure set *aws_session_token, configure import",
     .values = kAwsOptions,
     .settings = {.uses = "configure", .names = "AWS_SHARED_CREDENTIALS_FILE"}},
    {.names = "aws",
     .scope = "configure",
     .values = kAwsOptions,
     .reads = "configure list, configure list-profiles, configure get, "
              "configure export-credentials",
     .settings = {.uses = "configure set, configure sso, configure sso-session",
                  .names = "AWS_CONFIG_FILE"}},
    {.names = "aws",
     .scope = "s3api get-object, s3api get-object-torrent",
     .values = kAwsOptions,
     .reads = "*",
     .writes = "$"},
    {.names = "aws",
     .values = kAwsOptions,
     .reads = "help, * help, * * help, s3 ls, s3 presign, * describe-*, * list-*, * get-*, "
              "* batch-get-*, * search-*, * lookup-*, * validate-*, * estimate-*, * simulate-*, "
              "* wait, * query, * scan, logs tail, logs filter-log-events, sts",
     .transfers = {.copies = "s3 cp, s3 sync", .moves = "s3 mv", .deletes = "--delete"}},
    // Google's: lists, descriptions and reads at any depth of its command groups; deletions
    // wherever they stand; the storage copies; config and auth write the settings folder the
    // environment names.
    {.names = "gcloud",
     .values = "--project --account --configuration --format --verbosity "
               "--impersonate-service-account --billing-project --flags-file --trace-token "
               "--region --zone --filter --sort-by --limit --page-size",
     .reads = "... list, ... describe, ... ls, ... cat, ... du, ... get-iam-policy, ... get-value, "
              "... read, ... tail, ... log, ... print-*, secrets versions access, info, version, "
              "help, topic, config get",
     .changes = "... delete, ... rm, container clusters get-credentials",
     .settings = {.uses = "config, auth", .names = "CLOUDSDK_CONFIG"},
     .transfers = {.copies = "storage cp, storage rsync",
                   .moves = "storage mv",
                   .deletes = "--delete-unmatched-destination-objects"}},
    {.names = "gsutil",
     .values = "-o -h -u -i -x -a -j -z",
     .reads = "ls, cat, du, stat, hash, version, help, signurl, * get",
     .dry_runs = "rsync -n",
     .transfers = {.copies = "cp, rsync", .moves = "mv", .deletes = "-d"}},
    // Azure's: lists and shows at any depth; a download writes its file or folder here; a blob
    // sync deletes what the source lacks unless told not to.
    {.names = "az",
     .scope = "storage blob download, storage blob download-batch, storage file download, "
              "storage file download-batch",
     .values = kAzOptions,
     .kept = "*",
     .writes = "-f --file -d --destination"},
    {.names = "az",
     .values = kAzOptions,
     .reads = "... list, ... show, ... exists, ... list-*, ... show-*, ... get-*, version, help, "
              "find",
     .kept = "storage blob upload, storage blob upload-batch, storage file upload, "
             "storage file upload-batch, storage blob sync --delete-destination=false",
     .changes = "... delete",
     .settings = {.uses = "login, logout, account set, config set, configure",
                  .names = "AZURE_CONFIG_DIR"}},

    // Infrastructure as code: a plan or preview reads, an apply or destroy changes the cloud.
    {.names = "terraform tofu",
     .reads = "$, plan, show, validate, output, version, providers, graph, state list, state show, "
              "workspace list, workspace show, console, help, -help, -version",
     .kept = "init, fmt, get"},
    {.names = "pulumi",
     .values = "-C --cwd -s --stack --color -v --verbose",
     .reads = "preview, stack ls, stack output, stack history, stack export, config get, whoami, "
              "version, about, logs, plugin ls, help, --preview-only"},

    // Platforms the project is deployed to, and the hosting of its repository.
    {.names = "gh",
     .scope = "api",
     .reads = "$, *",
     .changes = "-X, --method, -f, -F, --field, --raw-field, --input"},
    {.names = "gh",
     .values = "-R --repo --hostname",
     .reads = "status, pr view, pr list, pr diff, pr checks, pr status, issue view, issue list, "
              "issue status, repo view, repo list, release view, release list, run view, run list, "
              "run watch, workflow view, workflow list, search, browse, auth status, auth token, "
              "gist view, gist list, label list, cache list, secret list, variable list, "
              "ruleset list, ruleset view, project list, project view, extension list, "
              "codespace list, org list, config get, config list, alias list, version, help, "
              "completion",
     .kept = "pr create, pr comment, pr checkout, pr edit, pr review, pr ready, issue create, "
             "issue comment, issue edit, repo clone, repo fork, run rerun, run download, "
             "workflow run, release download, gist create, auth login, auth setup-git"},
    {.names = "heroku",
     .reads = "apps, apps:info, info, logs, ps, releases, releases:info, config, config:get, "
              "status, whoami, auth:whoami, addons, addons:info, domains, regions, stack, access, "
              "features, pg:info, pg:ps, redis:info, help, version, local, local:*"},
    {.names = "fly flyctl",
     .reads = "status, logs, apps list, info, releases, version, help, auth whoami, regions list, "
              "scale show, config show, secrets list, machine list, machine status, machines list, "
              "ips list, volumes list, doctor, platform, orgs list, dashboard, checks list, "
              "image show"},
    {.names = "vercel",
     .reads = "ls, list, inspect, logs, whoami, env ls, env pull, domains ls, projects ls, "
              "project ls, dns ls, certs ls, teams ls, help, --version, -v, dev, build, pull, "
              "link, login"},
    {.names = "netlify",
     .reads = "status, sites:list, env:list, env:get, logs, logs:*, open, open:*, help, --version, "
              "watch, dev, build, serve, link, login, functions:list, functions:serve"},
    {.names = "doctl",
     .values = "--context -t --access-token -o --output -c --config",
     .reads = "version, account, balance, invoice, auth list, * list, * get, * ls, * * list, "
              "* * get, * * ls, * * * list, * * * get"},
    // Deploy tools: a synthesis, a diff, a package or a build of the project, its logs and its
    // local emulators read; a deploy, a removal or a teardown changes the cloud.
    {.names = "cdk cdktf",
     .values = "-a --app -c --context --profile -o --output",
     .reads = "$, ls, list, synth, synthesize, diff, doctor, docs, doc, notices, metadata, "
              "context, acknowledge, ack, output, help",
     .kept = "init, get",
     .writes = "-o --output"},
    {.names = "serverless sls",
     .values = "-s --stage -r --region -c --config --aws-profile -f --function -p --package",
     .reads = "info, print, package, invoke local, offline, plugin list, plugin search, logs, "
              "metrics, help, version",
     .kept = "create",
     .writes = "-p --package"},
    {.names = "sam",
     .values = "-t --template --template-file --config-file --config-env --profile --region "
               "-b --build-dir -s --stack-name",
     .reads = "validate, build, local, logs, list, traces, --info, help",
     .kept = "init",
     .writes = "-b --build-dir"},
    {.names = "firebase",
     .values = "-P --project --config --token --account",
     .reads = "projects:list, apps:list, apps:sdkconfig, hosting:channel:list, hosting:sites:list, "
              "functions:list, functions:log, functions:config:get, database:get, "
              "firestore:indexes, remoteconfig:get, emulators:start, serve, use, target, open, "
              "login, login:list, help",
     .kept = "init"},
    {.names = "wrangler",
     .values = "-c --config -e --env",
     .reads = "dev, whoami, version, help, docs, tail, types, login, kv namespace list, "
              "kv key list, kv key get, kv:namespace list, kv:key list, kv:key get, d1 list, "
              "d1 info, r2 bucket list, deployments list, deployments view, deployments status, "
              "versions list, versions view, secret list, pages project list, "
              "pages deployment list, pages dev, queues list",
     .kept = "init, generate, d1 migrations apply --local"},
    {.names = "eb",
     .values = "-p --profile -r --region",
     .reads = "status, health, events, logs, list, printenv, config list, platform list, open, "
              "console, use, local status, local logs, help",
     .kept = "init, local run"},
    {.names = "amplify",
     .reads = "status, env list, env get, console, codegen, help, version",
     .kept = "init, pull"},
    {.names = "azd",
     .values = "-e --environment -C --cwd",
     .reads = "show, env list, env get-values, env get-value, config show, config get, "
              "template list, template show, version, help",
     .kept = "init, env new, env set, env select"},
    {.names = "copilot", .reads = "* ls, * show, * status, * logs, version, help", .kept = "init"},
    {.names = "sst", .reads = "diff, version, help, secret list", .kept = "init"},
    {.names = "cf",
     .reads = "apps, app, services, service, routes, domains, orgs, spaces, target $, logs, "
              "events, env, marketplace, buildpacks, stacks, version, help"},
    {.names = "railway", .reads = "status, logs, list, whoami, variables, help"},
    {.names = "surge", .reads = "list, whoami, help"},

    // Object stores and their copies.
    {.names = "s3cmd",
     .reads = "ls, la, info, du, signurl, help",
     .dry_runs = "-n",
     .transfers = {.copies = "get, put, sync, cp",
                   .moves = "mv",
                   .deletes = "--delete-removed, --delete-after"}},
    {.names = "mc",
     .values = "--config-dir -C",
     .reads = "$, ls, cat, head, stat, du, find, diff, tree, version, alias list, alias ls, "
              "admin info, share list, help",
     .transfers = {.copies = "cp, mirror", .moves = "mv", .deletes = "--remove", .aliases = true}},
    {.names = "azcopy",
     .reads = "list, jobs list, jobs show, env, doc, login status, help",
     .dry_runs = "--dry-run=true",
     .transfers = {.copies = "copy, cp, sync",
                   .deletes = "--delete-destination=true, --delete-destination=prompt"}},
});

}  // namespace

std::span<const SystemProgram> cloud_programs() {
  return kCloudPrograms;
}

}  // namespace quenlow::services::command_safety
