// The network: addresses, links and routes, firewalls and the sets and connections they track,
// name resolution, tunnels and the host name. Each row names its read-only uses; every other
// use changes the machine (system_programs.h).
#include <array>

#include "services/command_safety/system_programs.h"

namespace quenlow::services::command_safety {
namespace {

// The number of operands often separates showing from setting. `ip addr` fits "* $" with its
// single operand and `ip addr show eth0` fits "* show", but `ip link set eth0 up` fits no use and
// is a change. Likewise `resolvectl dns eth0` fits "dns * $", and one more operand, a server to
// set, breaks the match. Dropping a "$" would therefore turn setters into reads. Global options
// that take a value, such as ip's -n, must be in .values, or their value would be counted as the
// first operand and shift the whole match.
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
    // Firewalls: their rules (iptables itself is a listed program), the sets they match and the
    // connections they track.
    {.names = "ip6tables ebtables arptables iptables-nft iptables-legacy ip6tables-nft "
              "ip6tables-legacy",
     .reads = "-L, --list, -S, --list-rules",
     .changes = "-Z, --zero"},
    {.names = "iptables-save ip6tables-save ebtables-save arptables-save iptables-nft-save "
              "iptables-legacy-save ip6tables-nft-save ip6tables-legacy-save",
     .values = "-f --file -t --table -M --modprobe",
     .reads = "$, *",
     .writes = "-f --file"},
    {.names = "iptables-restore ip6tables-restore ifup ifdown dhclient openvpn"},
    {.names = "ipset",
     .values = "-f -file",
     .reads = "list, -L, --list, save, -S, --save, test, -T, --test, version, -v, --version, help",
     .writes = "-f -file"},
    {.names = "conntrack",
     .reads = "-L, --dump, -G, --get, -E, --event, -C, --count, -S, --stats",
     .changes = "-D, --delete, -F, --flush, -U, --update, -I, --create"},
    {.names = "ipvsadm", .reads = "-L, -l, --list, -S, --save"},
    // pf: -s shows, -T show and test read a table, -n only parses the rules it is given.
    {.names = "pfctl",
     .values = "-s -f -a -t -T -F -k -K -x -o -D -i -p",
     .reads = "-s, -T=show, -T=test",
     .changes = "-F, -f, -e, -d, -k, -K, -D",
     .dry_runs = "-n"},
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

// An entry such as pfctl's "-T=show" asks for an option whose value contains that text, which
// works only because -T is listed in .values: `pfctl -t bad -T show` is a read, `pfctl -t bad -T
// add host` a change. `pfctl -n -f pf.conf` does nothing, since .dry_runs comes before the -f in
// .changes. Options in .writes name output files: `iptables-save -f rules.v4` is a read use, yet
// it reports a write of rules.v4. A listing that also zeroes counters, `ip6tables -L -Z`, stays a
// change because .changes is tried before .reads.
std::span<const SystemProgram> network_programs() {
  // Returned as a view of the static rows, in table order, which is the order SystemPrograms
  // indexes them in.
  return kNetworkPrograms;
}

}  // namespace quenlow::services::command_safety
