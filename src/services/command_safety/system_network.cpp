// The network: addresses, links and routes, firewalls and the sets and connections they track,
// name resolution, tunnels and the host name. Each row names its read-only uses; every other
// use changes the machine (system_programs.h).
#include <array>

#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

constexpr auto kNetworkPrograms = std::to_array<SystemProgram>({
    // Network and firewall.
    {.names = "ip",
     .values = "-n -b -f",
     .reads = "$, * $, * show, * s, * sh, * list, * ls, * lst, * l, * get, monitor, -V"},
    {.names = "nmcli",
     .values = "-f -g -m -c -e -w",
     .reads = "$, general $, g $, general status, g status, general permissions, "
              "general logging $, general hostname $, * show, * s, * status, * st, device $, d $, "
              "dev $, connection $, c $, con $, radio $, r $, networking $, n $, monitor, "
              "device wifi list, d wifi list, dev wifi list, device wifi $, help, -v"},
    {.names = "iw",
     .reads = "dev $, dev * info, dev * link, dev * station, dev * scan, dev * survey, phy $, "
              "phy * info, list, reg get, event, help"},
    {.names = "iwconfig", .reads = "$, * $"},
    {.names = "tc bridge", .reads = "* $, * show, * ls, * list, monitor, -V"},
    {.names = "brctl", .reads = "show, showmacs, showstp"},
    {.names = "ip6tables ebtables arptables", .reads = "-L, --list, -S, --list-rules"},
    {.names = "iptables-restore ip6tables-restore ifup ifdown dhclient openvpn"},
    {.names = "nft", .reads = "list, describe, monitor, -c, --check"},
    {.names = "ufw", .reads = "status, show, app list, app info, version"},
    {.names = "firewall-cmd",
     .reads = "--state, --list-*, --get-*, --query-*, --info-*, --check-config"},
    {.names = "netplan", .reads = "get, info, status, help"},
    {.names = "resolvectl",
     .reads = "$, status, query, statistics, monitor, show-cache, show-server-state, dns $, "
              "dns * $, domain $, domain * $, log-level $, llmnr $, mdns $, dnssec $, "
              "dnsovertls $"},
    {.names = "systemd-resolve",
     .reads = "*, --status, --statistics",
     .changes = "--flush-caches, --reset-statistics, --reset-server-features, --set-dns, "
                "--set-domain, --set-llmnr, --set-mdns, --set-dnssec, --revert"},
    {.names = "tailscale",
     .reads = "status, ip, netcheck, ping, version, whois, dns status, bugreport, exit-node list, "
              "metrics, licenses, help"},
    {.names = "wg", .reads = "$, show, showconf, genkey, pubkey, genpsk, help"},
    {.names = "wg-quick", .reads = "strip"},
    {.names = "zerotier-cli", .reads = "info, listnetworks, listpeers, peers, listmoons, -v"},
    {.names = "arp", .reads = "$, -a, -n, -e", .changes = "-d, --delete, -s, --set, -f, --file"},
    {.names = "hostname", .reads = "$", .changes = "-F, --file, -b, --boot"},
    {.names = "hostnamectl",
     .reads = "$, status, hostname $, chassis $, deployment $, location $, icon-name $"},
    {.names = "scutil", .reads = "--get, --dns, --proxy, -r, --nwi"},
    {.names = "networksetup", .reads = "-list*, -get*, -print*, -version, -help"},
    {.names = "netsh", .reads = "* show, * * show, show, dump, help"},
    {.names = "dhcpcd", .reads = "-U, --dumplease, -T, --test"},
});

}  // namespace

std::span<const SystemProgram> network_programs() {
  return kNetworkPrograms;
}

}  // namespace quenlow::services::command_safety
