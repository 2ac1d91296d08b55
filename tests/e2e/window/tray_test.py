#!/usr/bin/python3
"""The tray icon as a desktop's tray sees it: a StatusNotifier watcher (the test's double of the
one a desktop runs) on a private session bus, and the program started on the X display with
that bus. The item registers with id "main" and the program's picture, without title, tooltip or
menu; the window carries _NET_WM_ICON; closing the window from the page's title bar ends the
program and takes the item off the bus (there is no closing to the tray).
  tray_test.py QUENLOW_BINARY ICON_PNG
Prints "N passed, N failed"; ends every process it starts by its id."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from gi.repository import Gio, GLib

WATCHER = Gio.DBusNodeInfo.new_for_xml("""
<node><interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
</interface></node>""").interfaces[0]

# A session bus that starts no services: nothing outlives the test.
BUS_CONFIG = """<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>"""

results = {"passed": 0, "failed": 0}


def check(name, ok):
    print(("ok - " if ok else "not ok - ") + name, flush=True)
    results["passed" if ok else "failed"] += 1


def wait_until(condition, seconds):
    """Serves the bus and asks `condition()` again, after each message and every 100 ms (for
    what happens outside the bus), until it holds or `seconds` pass; answers the condition."""
    context = GLib.MainContext.default()
    expired = []
    timer = GLib.timeout_add(int(seconds * 1000), lambda: expired.append(True) or False)
    tick = GLib.timeout_add(100, lambda: True)
    while not condition() and not expired:
        context.iteration(True)
    GLib.source_remove(tick)
    if not expired:
        GLib.source_remove(timer)
    return condition()


class Watcher:
    """Owns org.kde.StatusNotifierWatcher and records the items that register."""

    def __init__(self, bus):
        self.items = []  # (sender, object path)
        bus.register_object("/StatusNotifierWatcher", WATCHER, self.on_call, self.on_property, None)
        self.owned = False
        Gio.bus_own_name_on_connection(bus, "org.kde.StatusNotifierWatcher",
                                       Gio.BusNameOwnerFlags.NONE,
                                       lambda *_: setattr(self, "owned", True), None)

    def on_call(self, bus, sender, path, interface, method, args, invocation):
        if method == "RegisterStatusNotifierItem":
            service = args.unpack()[0]
            self.items.append((sender, service if service.startswith("/") else "/StatusNotifierItem"))
        invocation.return_value(None)

    def on_property(self, bus, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [s + p for s, p in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)


def main_window():
    """The id of the program's main window, or None."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
    found = re.search(r'^\s*(0x[0-9a-f]+) "Quenlow": \("quenlow"', tree, re.M)
    return found.group(1) if found else None


def page_drawn(window, shot):
    if subprocess.run(["import", "-window", window, shot], capture_output=True).returncode:
        return False
    colours = subprocess.run(["convert", shot, "-format", "%k", "info:"], capture_output=True,
                             text=True).stdout
    return colours.strip().isdigit() and int(colours) > 200


def geometry(window):
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    value = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
    return value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width")


def main():
    binary, icon_png = sys.argv[1], sys.argv[2]
    home = tempfile.mkdtemp(prefix="quenlow-tray-test-")
    daemon = program = None
    try:
        config = os.path.join(home, "bus.conf")
        with open(config, "w") as out:
            out.write(BUS_CONFIG % home)
        daemon = subprocess.Popen(["dbus-daemon", "--config-file", config, "--nofork",
                                   "--nopidfile", "--print-address=1"], stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, text=True)
        address = daemon.stdout.readline().strip()
        bus = Gio.DBusConnection.new_for_address_sync(
            address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
            Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
        watcher = Watcher(bus)
        check("the watcher owns its name", wait_until(lambda: watcher.owned, 10))

        for folder in ("data", "run", "config", "share"):
            os.makedirs(os.path.join(home, folder), mode=0o700)
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address,
                   QUENLOW_DATA_DIR=os.path.join(home, "data"),
                   XDG_RUNTIME_DIR=os.path.join(home, "run"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"),
                   XDG_DATA_HOME=os.path.join(home, "share"), NO_AT_BRIDGE="1")
        log = open(os.path.join(home, "out.log"), "w")
        program = subprocess.Popen([binary], env=env, stdout=log, stderr=subprocess.STDOUT)

        registered = wait_until(lambda: watcher.items, 60)
        check("the tray item registers with the watcher", bool(registered))
        if not registered:
            return
        sender, path = watcher.items[0]
        props = bus.call_sync(sender, path, "org.freedesktop.DBus.Properties", "GetAll",
                              GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), None,
                              Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        check("its id is main (%r)" % props.get("Id"), props.get("Id") == "main")
        check("it is shown (%r)" % props.get("Status"), props.get("Status") == "Active")
        check("it has no title (%r)" % props.get("Title"), not props.get("Title"))
        tooltip = props.get("ToolTip")
        check("it has no tooltip (%r)" % (tooltip,),
              tooltip is None or (not tooltip[2] and not tooltip[3]))
        picture = os.path.join(props.get("IconThemePath", ""), props.get("IconName", "") + ".png")
        with open(icon_png, "rb") as want:
            same = os.path.isfile(picture) and open(picture, "rb").read() == want.read()
        check("its picture is the program's 512x512 icon (%s)" % picture, same)
        menu = props.get("Menu", "/")
        children = []
        if menu != "/":
            layout = bus.call_sync(sender, menu, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), None,
                                   Gio.DBusCallFlags.NONE, 10000, None).unpack()
            children = layout[1][2]
        check("it has no menu (%d entries)" % len(children), not children)

        window = None
        wait_until(lambda: bool(main_window()), 30)
        window = main_window()
        check("the main window appears", window is not None)
        if window is None:
            return
        icon = subprocess.run(["xprop", "-id", window, "_NET_WM_ICON"], capture_output=True,
                              text=True).stdout
        sizes = re.findall(r"Icon \((\d+) x (\d+)\)", icon)
        check("the window carries _NET_WM_ICON with a 16x16 icon (%s)" % sizes,
              ("16", "16") in sizes)

        # Once the page is drawn (far more colours than a blank view's), the close button sits at the right end of the page's 36-pixel title bar. Closing the
        # window ends the program; nothing stays behind in the tray.
        shot = os.path.join(home, "window.png")
        check("a screenshot shows the page", wait_until(lambda: page_drawn(window, shot), 60))
        left, top, width = geometry(window)
        subprocess.run(["xdotool", "mousemove", "--sync", str(left + width - 23), str(top + 18),
                        "click", "1"], check=True)
        try:
            status = program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            status = None
        check("closing the window ends the program (status %s)" % status, status == 0)
        owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "NameHasOwner", GLib.Variant("(s)", (sender,)),
                              None, Gio.DBusCallFlags.NONE, 10000, None).unpack()[0]
        check("the tray item has left the bus", not owner)
        check("its picture file is gone", not os.path.exists(picture))
    finally:
        for child in (program, daemon):
            if child and child.poll() is None:
                child.kill()
                child.wait()
        shutil.rmtree(home, ignore_errors=True)
        print("%d passed, %d failed" % (results["passed"], results["failed"]), flush=True)


if __name__ == "__main__":
    main()
    sys.exit(1 if results["failed"] else 0)
