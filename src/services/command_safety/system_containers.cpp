// Containers, their images and builders, clusters, virtual machines and the configuration
// management that changes the machines it is pointed at. Each row names its read-only uses and
// the project's own work kept running (builds, container runs judged by what they run and
// bind); every other use changes the machine (system_programs.h).
#include <array>

#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

// A row can place a command under .kept and one of its options under .changes: `docker build` is
// kept work, but `--push` makes the same build a change to the registry, as `--prune` does for
// `kubectl apply`. Options taking a separate value belong in .values, so that in `kubectl -n prod
// get pods` the word `prod` is not mistaken for the command. The puppet row lists no reads, so
// each of its uses counts as a change. Wrapped literals are joined with nothing between them, so
// keep the separator ending each piece: without it, "version" and "info" become "versioninfo".
// Designated fields must follow the struct's declaration order to compile.
constexpr auto kContainerPrograms = std::to_array<SystemProgram>({
    // Containers and clusters.
    // A build that pushes its image changes the registry; the contexts and logins live in the
    // settings folder the call names.
    {.names = "docker podman nerdctl",
     .values = "-H -c -l -f -p -o --host --context --log-level --config --file --project-name "
               "--project-directory --profile --env-file --root --url --connection --runroot "
               "--format --filter --output",
     .reads = "$, ps, images, image ls, image list, image inspect, image history, container ls, "
              "container list, container inspect, container logs, container top, container stats, "
              "container port, container diff, inspect, logs, top, stats, port, diff, version, "
              "info, events, search, history, volume ls, volume list, volume inspect, network ls, "
              "network list, network inspect, system df, system info, system events, context ls, "
              "context list, context show, context inspect, compose ps, compose ls, compose logs, "
              "compose config, compose images, compose top, compose version, compose port, "
              "buildx ls, buildx inspect, buildx du, buildx version, manifest inspect, secret ls, "
              "secret inspect, node ls, node inspect, service ls, service ps, service inspect, "
              "service logs, stack ls, stack ps, stack services, plugin ls, plugin inspect, "
              "config ls, config inspect, machine ls, machine list, machine inspect, pod ps, "
              "pod ls, pod inspect, pod logs, pod top, pod stats, help",
     .kept = "run, container run, exec, container exec, build, image build, buildx build, "
             "builder build, pull, image pull, compose up, compose build, compose pull, "
             "compose run, compose exec",
     .changes = "--push, --output=type=registry, --output=push=true, -o=type=registry, "
                "-o=push=true",
     .writes = "-o --output",
     .settings = {.uses = "context create, context rm, context remove, context use, "
                          "context update, context import, login, logout",
                  .names = "--config|DOCKER_CONFIG"}},
    // Image builders and registry clients: pushes, deletions and copies change a registry.
    {.names = "buildah",
     .values = "-t --tag -f --file --format --authfile --creds --build-arg --root --runroot "
               "--storage-driver --registries-conf",
     .reads = "images, containers, inspect, info, version, help, manifest inspect",
     .kept = "bud, build, build-using-dockerfile, pull"},
    {.names = "buildctl",
     .values = "--addr --tlscacert --tlscert --tlskey --tlsservername -o --output --frontend "
               "--local --opt --export-cache --import-cache --progress",
     .reads = "du, debug, help",
     .kept = "build",
     .changes = "--output=type=registry, --output=push=true, -o=type=registry, -o=push=true, "
                "--export-cache=type=registry"},
    {.names = "skopeo",
     .values = "--authfile --creds --override-os --override-arch --registries-conf --policy "
               "--tmpdir",
     .reads = "inspect, list-tags, manifest-digest, help"},
    {.names = "crane",
     .reads = "ls, manifest, config, digest, catalog, blob, validate, version, help, auth get"},
    {.names = "regctl", .reads = "... ls, ... get, ... inspect, ... digest, version, help"},
    {.names = "oras",
     .values = "-o --output",
     .reads = "discover, manifest fetch, manifest fetch-config, repo ls, repo tags, resolve, "
              "version, help",
     .kept = "pull",
     .writes = "-o --output"},
    {.names = "docker-compose podman-compose",
     .values = "-f -p --host --context --log-level --config --file --project-name "
               "--project-directory --profile --env-file --root --url --connection --runroot "
               "--format --filter",
     .reads = "$, ps, logs, config, images, top, version, port, ls, help",
     .kept = "up, build, pull, run, exec"},
    // A change of the cluster configuration only writes the file the call names.
    {.names = "kubectl oc kubecolor",
     .values = "-n -s -l -f -c -o -v --namespace --context --kubeconfig --server --cluster --user "
               "--token --as --as-group --output --selector --filename --container "
               "--field-selector --template --request-timeout --certificate-authority "
               "--client-certificate --client-key --tls-server-name --cache-dir",
     .reads = "$, get, describe, logs, top, explain, api-resources, api-versions, cluster-info, "
              "version, config view, config get-contexts, config current-context, "
              "config get-clusters, config get-users, auth can-i, auth whoami, diff, events, wait, "
              "rollout status, rollout history, completion, plugin list, kustomize, port-forward, "
              "proxy, help",
     .kept = "apply, exec",
     .changes = "--prune",
     .settings = {.uses = "config set, config set-*, config unset, config use-context, config use, "
                          "config delete-*, config rename-context",
                  .names = "--kubeconfig|KUBECONFIG"}},
    {.names = "helm",
     .values = "-n --namespace --kube-context --kubeconfig --kube-apiserver --kube-as-group "
               "--kube-as-user --kube-ca-file --kube-token --kube-tls-server-name "
               "--registry-config --repository-cache --repository-config --burst-limit --qps "
               "--output-dir --destination --untardir -o --output -f --values --set "
               "--set-string --set-file --version",
     .reads = "$, list, ls, status, get, history, show, inspect, search, repo list, repo ls, "
              "template, lint, version, env, dependency list, dep list, plugin list, verify, help",
     .writes = "--output-dir -d --destination --untardir",
     .settings = {.uses = "repo add, repo remove, repo rm, repo update, repo up",
                  .names = "--repository-config|HELM_REPOSITORY_CONFIG "
                           "--repository-cache|HELM_REPOSITORY_CACHE"}},
    {.names = "minikube kind k3d",
     .values = "-p --profile",
     .reads = "status, profile list, version, ip, logs, get clusters, get nodes, get kubeconfig, "
              "cluster list, node list, kubeconfig get, service list, addons list, docker-env, "
              "help"},
    {.names = "vagrant",
     .reads = "$, status, global-status, ssh-config, box list, version, port, validate, "
              "plugin list, help",
     .kept = "up"},
    {.names = "virsh",
     .values = "-c --connect",
     .reads = "list, dominfo, domstate, dumpxml, net-list, net-info, net-dumpxml, pool-list, "
              "pool-info, vol-list, vol-info, capabilities, nodeinfo, version, help, sysinfo, "
              "domifaddr, domblklist, snapshot-list, hostname, uri"},
    {.names = "lxc incus",
     .values = "--project",
     .reads = "$, list, ls, info, config show, image list, image ls, image info, remote list, "
              "version, storage list, network list, profile list, profile show, operation list, "
              "help"},
    {.names = "multipass", .reads = "list, ls, info, find, version, get, networks, help, aliases"},
    {.names = "crictl",
     .values = "-r --runtime-endpoint -i --image-endpoint -c --config",
     .reads = "ps, images, img, pods, inspect, inspecti, inspectp, logs, stats, statsp, info, "
              "version, imagefsinfo, help"},
    {.names = "ctr",
     .values = "-n -a",
     .reads = "images ls, images list, image ls, image list, i ls, containers ls, containers list, "
              "containers info, container ls, container info, c ls, c info, tasks ls, tasks list, "
              "t ls, snapshots ls, snapshots list, content ls, namespaces ls, namespaces list, "
              "ns ls, version, info, plugins ls, plugins list, plugin ls, leases ls, events, help"},
    {.names = "nomad",
     .reads = "status, job status, node status, alloc status, alloc logs, version, server members, "
              "job inspect, job history, job plan, help"},
    {.names = "k9s", .reads = "version, help"},
    {.names = "kubeadm", .reads = "version, config print, token list, certs check-expiration"},
    {.names = "eksctl", .reads = "get, version, info, help"},
    {.names = "colima limactl", .reads = "status, list, ls, version, help"},
    {.names = "docker-machine",
     .reads = "ls, inspect, status, url, config, env, ip, version, help"},
    {.names = "vboxmanage",
     .reads = "list, showvminfo, showmediuminfo, showhdinfo, --version, -v, help, metrics query, "
              "guestproperty enumerate, guestproperty get"},
    {.names = "wsl", .reads = "-l, --list, --status, --version, -v"},

    // Configuration management, which changes the machines it is pointed at.
    {.names = "ansible-playbook",
     .values = "-i -u -l -k -e -f -t",
     .reads = "--check, -C, --syntax-check, --list-hosts, --list-tasks, --list-tags"},
    {.names = "ansible",
     .values = "-i -u -l -k -e -f -B -P -t",
     .reads = "--list-hosts, *",
     .changes = "-m, --module-name, -a, --args"},
    {.names = "salt salt-call",
     .values = "-c -t -L",
     .reads = "* test.ping, * test.version, * grains.items, * grains.get, * pillar.items, "
              "* pillar.get, * state.show_sls"},
    {.names = "puppet chef-client chef-solo"},
});

}  // namespace

// The table sits in the unnamed namespace, so this function is the one way for other source files
// to reach it. It hands out a read-only view with the rows in the order they are written above,
// does no work that can fail, and gives the same rows on each call. Callers may keep the span for
// the life of the program, since it points at static storage, but they cannot edit a row through
// it.
std::span<const SystemProgram> container_programs() {
  // The array converts implicitly to a span that takes its length from the array's type, so a row
  // added to the table is included here without a count to update, and no row is copied. This
  // relies on the table being a namespace-scope constant: were it a local variable of this
  // function, the span would dangle as soon as the function returned. Being constexpr, the table
  // is also initialized before any dynamic initialization, so code that runs during static
  // start-up in another source file can already call this and see the full set of rows.
  return kContainerPrograms;
}

}  // namespace quenlow::services::command_safety
