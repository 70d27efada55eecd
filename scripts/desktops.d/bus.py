#!/usr/bin/python3
"""The D-Bus half of scripts/desktops: talks to the tray item, its menu, the desktop's watcher and
the desktop's screenshot service on the session bus it inherits (the private one the script made).

Every command waits at most --timeout seconds, prints one line saying what failed and exits 1
when it cannot do its job, 0 when it did.

usage: bus.py COMMAND [ARGS] [--timeout SECONDS]
  item PID                      wait until the watcher lists the item of the tray with PID; print its entry
  props PID FILE                the item's properties (GetAll) as JSON to FILE
  layout PID FILE               the item's menu (GetLayout) as JSON to FILE
  click PID LABEL               send Event(id, "clicked") to the menu item labelled LABEL
  wait-toggle PID LABEL STATE   wait until the menu item LABEL has toggle-state STATE (0 or 1)
  crew-marks PID LABEL          wait until, among the crews under 我的班组, LABEL alone is marked
                                (toggle-state 1; radio or check-mark items alike); print them
  wait-props-changed PID FILE   wait until the item's properties differ from the JSON in FILE
  shot-kwin FILE                the whole workspace through KWin's ScreenShot2, as PNG
  shot-gnome FILE               the screen through org.gnome.Shell.Screenshot, as PNG
  kwin-windows FILE             KWin's window list (through a KWin script) as JSON to FILE
  gnome-click X Y WIDTH HEIGHT  a left click at X,Y on GNOME's WIDTHxHEIGHT screen, through mutter's
                                remote desktop (a virtual pointer: headless mutter has none else)
  gnome-keys KEY...             key presses through mutter's remote desktop: a keysym name
                                (Escape, Return, BackSpace, Super_L) or one ASCII character,
                                chords joined with + (Control_L+v)
  calendar-events SERVER DAY FILE  the events that a desktop's calendar server (the date menu's,
                                the lock screen's) gives for DAY (YYYY-MM-DD), as JSON to FILE;
                                print their summaries
  watch-events SERVER DAY FILE  the same, not asking: the events for DAY that the server sends
                                its own clients from now on (it says "listening" first, and
                                "at TIME" last: when the first came, in Unix seconds)
  watch-gone SERVER             wait until the server tells its clients that a calendar or events
                                went (it says "listening" first); print which
  search PROVIDER PATH TERM...  ask a GNOME Shell search provider (SearchProvider2) what it finds
                                for the terms and its metas; print them as JSON
"""

import json
import os
import subprocess
import sys
import tempfile
import threading
import time

import gi

gi.require_version("Gio", "2.0")
gi.require_version("GLib", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
ITEM_IFACE = "org.kde.StatusNotifierItem"
MENU_IFACE = "com.canonical.dbusmenu"


class Failed(Exception):
    pass


def bus():
    return Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(conn, name, path, iface, method, args=None, reply=None, timeout=5):
    return conn.call_sync(name, path, iface, method, args, GLib.VariantType(reply) if reply else None,
                          Gio.DBusCallFlags.NONE, int(timeout * 1000), None)


def until(deadline, what, attempt, pause=0.1):
    """Asks `attempt` until it answers something other than None, or fails at the deadline."""
    last = None
    while True:
        try:
            answer = attempt()
            if answer is not None:
                return answer
        except GLib.Error as error:
            last = error.message
        except Failed as failure:
            last = str(failure)
        if time.monotonic() >= deadline:
            raise Failed(f"{what} (within the time given{': ' + last if last else ''})")
        # The bus gives no event for most of these (a property's value, a watcher's list): ask again.
        time.sleep(pause)


def item_name(pid):
    return f"org.kde.StatusNotifierItem-{pid}-1"


def registered(conn):
    value = call(conn, WATCHER, "/StatusNotifierWatcher", "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (WATCHER, "RegisteredStatusNotifierItems")), "(v)")
    return list(value.unpack()[0])


def find_item(conn, pid):
    name = item_name(pid)
    owner = call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                 GLib.Variant("(s)", (name,)), "(s)").unpack()[0]
    for entry in registered(conn):
        # Watchers keep the name they were given, or the sender's unique name, with or without the path
        # (after "/", or after "@" in GNOME's extension).
        service = entry.split("/", 1)[0].split("@", 1)[0]
        if service in (name, owner):
            return entry
    return None


def summarize(value):
    """A property's value for a person to read: pixmaps as their sizes, not their bytes."""
    if isinstance(value, list) and value and isinstance(value[0], tuple) and len(value[0]) == 3 \
            and isinstance(value[0][2], (bytes, list)):
        return [f"{w}x{h} ({len(data)} bytes)" for w, h, data in value]
    if isinstance(value, tuple):
        return [summarize(v) for v in value]
    if isinstance(value, list):
        return [summarize(v) for v in value]
    return value


def properties(conn, pid):
    value = call(conn, item_name(pid), ITEM_PATH, "org.freedesktop.DBus.Properties", "GetAll",
                 GLib.Variant("(s)", (ITEM_IFACE,)), "(a{sv})").unpack()[0]
    return {key: summarize(value[key]) for key in sorted(value)}


def menu_path(conn, pid):
    value = call(conn, item_name(pid), ITEM_PATH, "org.freedesktop.DBus.Properties", "Get",
                 GLib.Variant("(ss)", (ITEM_IFACE, "Menu")), "(v)")
    return value.unpack()[0]


def layout(conn, pid):
    reply = call(conn, item_name(pid), menu_path(conn, pid), MENU_IFACE, "GetLayout",
                 GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))").unpack()

    def node(entry):
        ident, props, children = entry
        return {"id": ident, **props, "children": [node(child) for child in children]}

    return {"revision": reply[0], "layout": node(reply[1])}


def flat(tree):
    yield tree
    for child in tree.get("children", []):
        yield from flat(child)


def find_entry(conn, pid, label):
    for entry in flat(layout(conn, pid)["layout"]):
        if entry.get("label") == label:
            return entry
    raise Failed(f"the menu has no item labelled {label}")


def crews(conn, pid):
    """The crews' items: the toggles after the 我的班组 heading, whether the menu gives them as its
    children or as the items that follow it."""
    tree = layout(conn, pid)["layout"]
    entries = list(flat(tree))
    for at, entry in enumerate(entries):
        # 我的班组, or 我的班组：甲班 with a crew chosen
        if entry.get("label", "").startswith("我的班组"):
            following = entry["children"] or entries[at + 1:]
            break
    else:
        raise Failed("the menu has no 我的班组")
    out = []
    for entry in following:
        if entry.get("toggle-type") not in ("radio", "checkmark"):
            if out:
                break
            continue
        out.append(entry)
    # The toggles that follow the crews (桌面卡片, 提醒) are not among them.
    return [e for e in out if e.get("label") not in ("桌面卡片", "提醒")]


def crew_marks(conn, pid, label):
    items = crews(conn, pid)
    if not any(e.get("label") == label for e in items):
        raise Failed(f"no crew {label} among {[e.get('label') for e in items]}")
    marked = [e.get("label") for e in items if e.get("toggle-state") == 1]
    shown = ", ".join(f"{e.get('label')} {e.get('toggle-type')} {e.get('toggle-state', 0)}" for e in items)
    if marked != [label]:
        raise Failed(f"marked: {marked or 'none'} ({shown})")
    return shown


def write_json(path, value):
    with open(path, "w", encoding="utf-8") as out:
        json.dump(value, out, ensure_ascii=False, indent=1)
        out.write("\n")


def shot_kwin(conn, path, deadline):
    read_end, write_end = os.pipe()
    fds = Gio.UnixFDList.new()
    index = fds.append(write_end)
    os.close(write_end)
    options = {"include-cursor": GLib.Variant("b", False), "native-resolution": GLib.Variant("b", True)}
    # KWin may write the image before it answers: the pipe is read meanwhile, so that it never fills.
    chunks = []
    reader = threading.Thread(target=lambda: chunks.append(os.fdopen(read_end, "rb").read()), daemon=True)
    reader.start()
    try:
        reply, _ = conn.call_with_unix_fd_list_sync(
            "org.kde.KWin", "/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
            GLib.Variant("(a{sv}h)", (options, index)), GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE,
            int(max(1, deadline - time.monotonic()) * 1000), fds, None)
    finally:
        for fd in fds.steal_fds():  # our copy of the write end: the pipe ends once KWin closes its own
            os.close(fd)
    reader.join(max(0.1, deadline - time.monotonic()))
    if not chunks:
        raise Failed("KWin sent no image through the pipe")
    data = chunks[0]
    meta = reply.unpack()[0]
    width, height, stride = meta["width"], meta["height"], meta["stride"]
    if len(data) < stride * height:
        raise Failed(f"KWin sent {len(data)} bytes for a {width}x{height} screen")
    # QImage's 32-bit formats are native-endian ARGB: B, G, R, A in memory here.
    rows = b"".join(data[y * stride:y * stride + width * 4] for y in range(height))
    with tempfile.NamedTemporaryFile(suffix=".bgra") as raw:
        raw.write(rows)
        raw.flush()
        subprocess.run(["convert", "-size", f"{width}x{height}", "-depth", "8", f"bgra:{raw.name}",
                        "-alpha", "off", path], check=True, timeout=max(1, deadline - time.monotonic()))


def shot_gnome(conn, path, deadline):
    # The shell answers only a few callers by name; the screenshot tool's is one of them.
    owned = call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                 GLib.Variant("(su)", ("org.gnome.Screenshot", 4)), "(u)").unpack()[0]
    if owned != 1:
        raise Failed("cannot own org.gnome.Screenshot")
    ok, used = until(deadline, "gnome-shell took no screenshot", lambda: call(
        conn, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
        "Screenshot", GLib.Variant("(bbs)", (False, False, os.path.abspath(path))), "(bs)", timeout=20).unpack())
    if not ok:
        raise Failed(f"gnome-shell could not take a screenshot to {used}")


KWIN_SCRIPT = """
var list = [];
var windows = workspace.clientList();
for (var i = 0; i < windows.length; ++i) {
    var w = windows[i];
    list.push({caption: w.caption, resourceClass: String(w.resourceClass),
        resourceName: String(w.resourceName), desktopFileName: String(w.desktopFileName),
        skipTaskbar: w.skipTaskbar, skipPager: w.skipPager, skipSwitcher: w.skipSwitcher,
        keepBelow: w.keepBelow, onAllDesktops: w.onAllDesktops, normalWindow: w.normalWindow,
        dock: w.dock, desktopWindow: w.desktopWindow, specialWindow: w.specialWindow,
        x: w.x, y: w.y, width: w.width, height: w.height});
}
// One string: a script's array would reach the bus as av.
callDBus("%(name)s", "/", "org.vork.Desktops", "windows", JSON.stringify(list));
"""

KWIN_RECEIVER = """<node><interface name="org.vork.Desktops">
<method name="windows"><arg type="s" direction="in"/></method></interface></node>"""


def kwin_windows(conn, path, deadline):
    got = []
    loop = GLib.MainLoop()

    def called(_c, _sender, _path, _iface, method, args, invocation):
        got.append(json.loads(args.unpack()[0]))
        invocation.return_value(None)
        loop.quit()

    node = Gio.DBusNodeInfo.new_for_xml(KWIN_RECEIVER)
    conn.register_object("/", node.interfaces[0], called, None, None)
    with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as script:
        script.write(KWIN_SCRIPT % {"name": conn.get_unique_name()})
    name = f"vork-desktops-{os.getpid()}"
    try:
        ident = call(conn, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript",
                     GLib.Variant("(ss)", (script.name, name)), "(i)").unpack()[0]
        if ident < 0:
            raise Failed("KWin would not load the window-list script")
        # KWin 5 puts the script at /ID, KWin 6 at /Scripting/ScriptID; start() runs it on either.
        call(conn, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "start")
        GLib.timeout_add(int(max(0.1, deadline - time.monotonic()) * 1000), loop.quit)
        loop.run()
        call(conn, "org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "unloadScript",
             GLib.Variant("(s)", (name,)), "(b)")
    finally:
        os.unlink(script.name)
    if not got:
        raise Failed("KWin's script sent no window list")
    write_json(path, got[0])


REMOTE = "org.gnome.Mutter.RemoteDesktop"
BTN_LEFT = 0x110
KEYSYMS = {"Escape": 0xFF1B, "Return": 0xFF0D, "BackSpace": 0xFF08, "Tab": 0xFF09, "Super_L": 0xFFEB,
           "Control_L": 0xFFE3, "Shift_L": 0xFFE1, "Alt_L": 0xFFE9}


class RemoteDesktop:
    """A session of mutter's remote desktop: its pointer and keyboard are virtual devices of the
    compositor, and it ends when this connection does."""

    def __init__(self, conn):
        self.conn = conn
        self.path = call(conn, REMOTE, "/org/gnome/Mutter/RemoteDesktop", REMOTE, "CreateSession",
                         None, "(o)").unpack()[0]
        self.session("Start")

    def session(self, method, args=None):
        call(self.conn, REMOTE, self.path, REMOTE + ".Session", method, args)

    def move_to(self, x, y, width, height):
        # Relative motion only: absolute motion needs a screen cast stream (PipeWire). From the
        # bottom right corner, where any motion far enough down and right leaves the pointer (the
        # top left one is the hot corner, which opens the overview).
        self.session("NotifyPointerMotionRelative", GLib.Variant("(dd)", (100000.0, 100000.0)))
        self.session("NotifyPointerMotionRelative", GLib.Variant("(dd)", (x - width + 1, y - height + 1)))

    def click(self, button=BTN_LEFT):
        self.session("NotifyPointerButton", GLib.Variant("(ib)", (button, True)))
        time.sleep(0.05)
        self.session("NotifyPointerButton", GLib.Variant("(ib)", (button, False)))

    def chord(self, chord):
        syms = [KEYSYMS[k] if k in KEYSYMS else ord(k) for k in chord.split("+")]
        for sym in syms:
            self.session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, True)))
        for sym in reversed(syms):
            self.session("NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, False)))

    def stop(self):
        self.session("Stop")


CALENDAR_SERVERS = {  # bus name -> its object path and interface
    "org.gnome.Shell.CalendarServer": ("/org/gnome/Shell/CalendarServer", "org.gnome.Shell.CalendarServer"),
    "sm.puri.Phosh.CalendarServer": ("/sm/puri/Phosh/CalendarServer", "sm.puri.Phosh.CalendarServer"),
}


def calendar_events(conn, name, day, deadline, ask=True):
    """What a desktop's calendar server (GNOME Shell's, Phosh's: what the date menu and the lock
    screen read) has for one day. It sends events only as EventsAddedOrUpdated signals, after a
    SetTimeRange: asked again for the range it already serves (so that its own clients keep
    theirs), with a reload, it sends them all anew. Without `ask`, it waits for the signals the
    server sends its clients anyway (once it sees a new calendar), after saying "listening"."""
    if name not in CALENDAR_SERVERS:
        raise Failed(f"no calendar server {name}")
    path, iface = CALENDAR_SERVERS[name]
    begins = int(time.mktime(time.strptime(day, "%Y-%m-%d")))
    ends = begins + 86400

    def prop(key):
        return call(conn, name, path, "org.freedesktop.DBus.Properties", "Get",
                    GLib.Variant("(ss)", (iface, key)), "(v)").unpack()[0]

    since, until_ = (prop("Since"), prop("Until")) if ask else (0, 0)
    if not (since <= begins and ends <= until_):
        since, until_ = begins, ends
    got = {}
    first = []  # when the first event for the day came (the Unix time)
    loop = GLib.MainLoop()

    def added(_c, _sender, _path, _iface, _signal, args):
        for ident, summary, start, end, _extra in args.unpack()[0]:
            if start < ends and end > begins:
                got[ident] = {"summary": summary, "start": start, "end": end}
        if got and not first:
            first.append(time.time())
            GLib.timeout_add(500, loop.quit)  # the rest of a batch comes right after

    # Any sender: the server's unique name changes if it starts anew.
    conn.signal_subscribe(None, iface, "EventsAddedOrUpdated", path, None, Gio.DBusSignalFlags.NONE, added)
    if ask:
        call(conn, name, path, iface, "SetTimeRange", GLib.Variant("(xxb)", (since, until_, True)),
             timeout=max(1, deadline - time.monotonic()))
    else:
        # A call after the match's: once it is answered, the bus has the match.
        call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, "(s)")
        print("listening", flush=True)
    GLib.timeout_add(int(max(0.1, deadline - time.monotonic()) * 1000), loop.quit)
    loop.run()
    if not got:
        raise Failed(f"{name} sent no event for {day}")
    return sorted(got.values(), key=lambda e: (e["start"], e["summary"])), first[0]


def calendar_gone(conn, name, deadline):
    """Waits, after saying "listening", until a desktop's calendar server tells its clients that a
    calendar went (ClientDisappeared, with the source's UID) or that events did (EventsRemoved)."""
    path, iface = CALENDAR_SERVERS[name]
    said = []
    loop = GLib.MainLoop()

    def gone(_c, _sender, _path, _iface, signal, args):
        value = args.unpack()[0]
        said.append(f"{signal} {value if isinstance(value, str) else len(value)}")
        loop.quit()

    for signal in ("ClientDisappeared", "EventsRemoved"):
        conn.signal_subscribe(None, iface, signal, path, None, Gio.DBusSignalFlags.NONE, gone)
    call(conn, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None, "(s)")
    print("listening", flush=True)
    GLib.timeout_add(int(max(0.1, deadline - time.monotonic()) * 1000), loop.quit)
    loop.run()
    if not said:
        raise Failed(f"{name} told its clients of no calendar or event gone")
    return said[0]


def search(conn, provider, path, terms, deadline):
    iface = "org.gnome.Shell.SearchProvider2"
    left = max(1, deadline - time.monotonic())
    ids = call(conn, provider, path, iface, "GetInitialResultSet", GLib.Variant("(as)", (terms,)), "(as)",
               timeout=left).unpack()[0]
    metas = call(conn, provider, path, iface, "GetResultMetas", GLib.Variant("(as)", (ids,)), "(aa{sv})",
                 timeout=left).unpack()[0] if ids else []
    return [{"id": m.get("id"), "name": m.get("name"), "description": m.get("description"),
             "icon": "yes" if m.get("icon") is not None or m.get("gicon") else "no"} for m in metas]


def main(argv):
    timeout = 20.0
    if "--timeout" in argv:
        at = argv.index("--timeout")
        timeout = float(argv[at + 1])
        del argv[at:at + 2]
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    deadline = time.monotonic() + timeout
    conn = bus()
    command, args = argv[0], argv[1:]
    if command == "item":
        print(until(deadline, f"the watcher does not list the item of pid {args[0]}",
                    lambda: find_item(conn, args[0])))
    elif command == "props":
        write_json(args[1], until(deadline, "the item has no properties", lambda: properties(conn, args[0])))
    elif command == "layout":
        write_json(args[1], until(deadline, "the item's menu has no layout", lambda: layout(conn, args[0])))
    elif command == "click":
        entry = until(deadline, f"no menu item {args[1]}", lambda: find_entry(conn, args[0], args[1]))
        if entry.get("enabled") is False:
            raise Failed(f"the menu item {args[1]} is disabled")
        call(conn, item_name(args[0]), menu_path(conn, args[0]), MENU_IFACE, "Event",
             GLib.Variant("(isvu)", (entry["id"], "clicked", GLib.Variant("s", ""), int(time.time()) & 0xffffffff)))
    elif command == "wait-toggle":
        want = int(args[2])

        def toggled():
            state = find_entry(conn, args[0], args[1]).get("toggle-state")
            return state if state == want else None

        until(deadline, f"the menu item {args[1]} did not reach toggle-state {want}", toggled)
    elif command == "crew-marks":
        print(until(deadline, f"the crew {args[1]} is not the only one marked",
                    lambda: crew_marks(conn, args[0], args[1])))
    elif command == "wait-props-changed":
        with open(args[1], encoding="utf-8") as before_file:
            before = json.load(before_file)

        def changed():
            now = json.loads(json.dumps(properties(conn, args[0]), ensure_ascii=False))
            keys = sorted(k for k in set(now) | set(before) if now.get(k) != before.get(k))
            return keys or None

        print(" ".join(until(deadline, "the item's properties did not change", changed)))
    elif command == "shot-kwin":
        until(deadline, "KWin's ScreenShot2 did not answer", lambda: shot_kwin(conn, args[0], deadline) or True,
              pause=0.5)
    elif command == "shot-gnome":
        shot_gnome(conn, args[0], deadline)
    elif command == "kwin-windows":
        kwin_windows(conn, args[0], deadline)
    elif command == "gnome-click":
        remote = RemoteDesktop(conn)
        remote.move_to(*(float(a) for a in args[:4]))
        time.sleep(0.2)
        remote.click()
        time.sleep(0.2)
        remote.stop()
    elif command == "gnome-keys":
        remote = RemoteDesktop(conn)
        for chord in args:
            remote.chord(chord)
            time.sleep(0.1)
        remote.stop()
    elif command == "calendar-events":
        events, _ = calendar_events(conn, args[0], args[1], deadline)
        write_json(args[2], events)
        print("; ".join(e["summary"] for e in events))
    elif command == "watch-events":
        events, first = calendar_events(conn, args[0], args[1], deadline, ask=False)
        write_json(args[2], events)
        print("; ".join(e["summary"] for e in events))
        print(f"at {first:.3f}")
    elif command == "watch-gone":
        print(calendar_gone(conn, args[0], deadline))
    elif command == "search":
        found = search(conn, args[0], args[1], args[2:], deadline)
        print(json.dumps(found, ensure_ascii=False))
    else:
        raise Failed(f"no command {command} (see --help)")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Failed as failure:
        print(f"bus.py: {failure}", file=sys.stderr)
        sys.exit(1)
    except GLib.Error as error:
        print(f"bus.py: {error.message}", file=sys.stderr)
        sys.exit(1)
