#!/usr/bin/python3
"""The X11 half of scripts/desktops: asks the X server ($DISPLAY) what the desktop did with the
tray's icon window and the card's window (python3-xlib).

Every command waits at most --timeout seconds, prints one line saying what failed and exits 1
when it cannot do its job, 0 when it did.

usage: x.py COMMAND [ARGS] [--timeout SECONDS]
  owner SELECTION        wait until SELECTION (e.g. _NET_SYSTEM_TRAY_S0) has an owner; print it
  docked PID             wait until a window of the client with PID that carries _XEMBED_INFO
                         sits inside another client's window (a tray docked it); print its id,
                         its place on the screen (WxH+X+Y) and the client it sits in
  cover WINDOW FILE      map a plain window of our own over WINDOW (the card), wait until the
                         desktop shows it, take a screenshot to FILE, and check that WINDOW is
                         below it: lower in the root window's stacking order and hidden at its
                         centre in the screenshot
  clipboard TEXT         own the CLIPBOARD selection and hand out TEXT (UTF-8) to whoever asks,
                         until the time given runs out; print "owned" once it owns it (a way
                         to put text that has no key, 班, into a desktop's text field: paste)
"""

import subprocess
import sys
import time

from Xlib import X, display, error
from Xlib.ext import res
from Xlib.protocol import event as xevent

# The cover's colour: one no desktop or card uses.
COVER_RGB = (0xFF, 0x00, 0xFF)


class Failed(Exception):
    pass


def until(deadline, what, attempt, pause=0.1):
    last = None
    while True:
        try:
            answer = attempt()
            if answer is not None:
                return answer
        except (error.XError, error.BadWindow) as failure:
            last = str(failure)
        if time.monotonic() >= deadline:
            raise Failed(f"{what} (within the time given{': ' + last if last else ''})")
        # X gives no event for another client's windows being reparented unless we select on
        # every window: asking again is simpler and bounded.
        time.sleep(pause)


def client_pids(d):
    """Each X client's pid (X-Resource), by the base of its resource ids."""
    pids = {}
    for client in d.res_query_clients().clients:
        reply = d.res_query_client_ids([{"client": client.resource_base, "mask": res.LocalClientPIDMask}])
        for ident in reply.ids:
            if ident.value:
                pids[client.resource_base] = ident.value[0]
    return pids


def owner_base(d, wid):
    """The resource base of the client that made window `wid` (ids are base | counter)."""
    for client in d.res_query_clients().clients:
        if wid & ~client.resource_mask == client.resource_base:
            return client.resource_base
    return None


def walk(window):
    yield window
    for child in window.query_tree().children:
        yield from walk(child)


def absolute(d, window):
    geometry = window.get_geometry()
    at = window.translate_coords(d.screen().root, 0, 0)
    return geometry.width, geometry.height, -at.x, -at.y


def docked(d, pid):
    pids = client_pids(d)
    bases = {base for base, p in pids.items() if str(p) == str(pid)}
    if not bases:
        return None
    xembed = d.intern_atom("_XEMBED_INFO")
    root = d.screen().root
    for window in walk(root):
        if window.id == root.id or owner_base(d, window.id) not in bases:
            continue
        if window.get_full_property(xembed, X.AnyPropertyType) is None:
            continue
        parent = window.query_tree().parent
        host = owner_base(d, parent.id)
        if parent.id == root.id or host in bases:
            continue
        w, h, x, y = absolute(d, window)
        attrs = window.get_attributes()
        if attrs.map_state != X.IsViewable:
            continue
        return f"{window.id:#x} {w}x{h}+{x}+{y} in {parent.id:#x} of pid {pids.get(host, '?')}"
    return None


def top_ancestor(d, window):
    root = d.screen().root
    while True:
        parent = window.query_tree().parent
        if parent.id == root.id:
            return window
        window = parent


def cover(d, card_id, path, deadline):
    screen = d.screen()
    card = d.create_resource_object("window", card_id)
    w, h, x, y = absolute(d, card)
    colormap = screen.default_colormap
    pixel = colormap.alloc_color(*(c * 257 for c in COVER_RGB)).pixel
    margin = 40
    window = screen.root.create_window(max(0, x - margin), max(0, y - margin), w + 2 * margin, h + 2 * margin, 0,
                                       screen.root_depth, X.InputOutput, X.CopyFromParent,
                                       background_pixel=pixel, event_mask=X.StructureNotifyMask | X.ExposureMask)
    window.set_wm_name("vork-desktops cover")
    window.set_wm_class("vork-desktops-cover", "VorkDesktopsCover")
    # Where it is asked to be, not where the manager would put it (floating managers).
    window.set_wm_normal_hints(flags=1 | 2, x=max(0, x - margin), y=max(0, y - margin),
                               width=w + 2 * margin, height=h + 2 * margin)
    window.map()
    d.flush()
    try:
        while True:
            if time.monotonic() >= deadline:
                raise Failed("the cover window was never shown")
            if d.pending_events():
                if d.next_event().type == X.Expose:
                    break
            else:
                time.sleep(0.05)
        # The manager may still be painting its frame or compositing: a moment for the screen.
        time.sleep(1.0)
        children = [c.id for c in screen.root.query_tree().children]
        mine, theirs = top_ancestor(d, window).id, top_ancestor(d, card).id
        stacking = "below" if children.index(theirs) < children.index(mine) else "above"
        subprocess.run(["import", "-window", "root", path], check=True, timeout=30)
        cx, cy = x + w // 2, y + h // 2
        seen = subprocess.run(["convert", path, "-crop", f"1x1+{cx}+{cy}", "-depth", "8", "txt:-"],
                              check=True, capture_output=True, text=True, timeout=30).stdout
        covered = "#FF00FF" in seen.upper()
        verdict = (f"the card ({w}x{h}+{x}+{y}) is {stacking} a window mapped after it in the stacking order, "
                   f"{'hidden' if covered else 'visible'} at its centre")
        if stacking != "below" or not covered:
            raise Failed(verdict)
        print(verdict)
    finally:
        window.destroy()
        d.flush()


def clipboard(d, text, deadline):
    window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent)
    selection = d.intern_atom("CLIPBOARD")
    utf8, targets = d.intern_atom("UTF8_STRING"), d.intern_atom("TARGETS")
    offered = {utf8: text.encode(), d.intern_atom("TEXT"): text.encode(),
               d.intern_atom("text/plain;charset=utf-8"): text.encode()}
    window.set_selection_owner(selection, X.CurrentTime)
    if d.get_selection_owner(selection) != window:
        raise Failed("cannot own CLIPBOARD")
    print("owned", flush=True)
    while time.monotonic() < deadline:
        if not d.pending_events():
            time.sleep(0.05)
            continue
        event = d.next_event()
        if event.type == X.SelectionClear:
            return
        if event.type != X.SelectionRequest:
            continue
        prop = event.property or event.target
        if event.target == targets:
            event.requestor.change_property(prop, d.intern_atom("ATOM"), 32, [targets, *offered])
        elif event.target in offered:
            event.requestor.change_property(prop, event.target, 8, offered[event.target])
        else:
            prop = X.NONE
        event.requestor.send_event(xevent.SelectionNotify(
            time=event.time, requestor=event.requestor, selection=event.selection, target=event.target,
            property=prop))
        d.flush()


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
    d = display.Display()
    command, args = argv[0], argv[1:]
    if command == "owner":
        atom = d.intern_atom(args[0])
        print(hex(until(deadline, f"nobody owns {args[0]}",
                        lambda: d.get_selection_owner(atom).id or None)))
    elif command == "docked":
        print(until(deadline, f"no XEmbed icon window of pid {args[0]} is docked", lambda: docked(d, args[0]), 0.2))
    elif command == "cover":
        cover(d, int(args[0], 0), args[1], deadline)
    elif command == "clipboard":
        clipboard(d, args[0], deadline)
    else:
        raise Failed(f"no command {command} (see --help)")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Failed as failure:
        print(f"x.py: {failure}", file=sys.stderr)
        sys.exit(1)
    except (error.DisplayError, error.XError) as failure:
        print(f"x.py: {failure}", file=sys.stderr)
        sys.exit(1)
