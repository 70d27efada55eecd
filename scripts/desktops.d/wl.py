#!/usr/bin/python3
"""A pointer for a wlroots compositor with no input devices (phoc headless): drags and clicks
through the compositor's virtual pointer (zwlr_virtual_pointer_manager_v1), spoken on the Wayland
socket directly, since Debian 12 packages no Python binding for Wayland.

Every command waits at most --timeout seconds, prints one line saying what failed and exits 1
when it cannot do its job, 0 when it did. Coordinates are the output's logical pixels.

usage: wl.py COMMAND [ARGS] [--timeout SECONDS]
  globals                       print the compositor's globals (interface and version)
  toplevels                     print the windows the compositor lists (app id, tab, title)
  click X Y WIDTH HEIGHT        a left click at X,Y of a WIDTHxHEIGHT output
  drag X1 Y1 X2 Y2 WIDTH HEIGHT a left-button drag from X1,Y1 to X2,Y2, in small steps
  swipe X Y DX DY WIDTH HEIGHT  a two-finger touchpad scroll of DX,DY at X,Y (libhandy's swipes)
"""

import os
import select
import socket
import struct
import sys
import time

BTN_LEFT = 0x110


class Failed(Exception):
    pass


def string(text):
    data = text.encode() + b"\0"
    return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)


def fixed(value):
    return struct.pack("<i", int(round(value * 256)))


class Wayland:
    """One connection: requests are packed by hand, events read only as far as the few it needs."""

    def __init__(self, deadline):
        self.deadline = deadline
        runtime = os.environ.get("XDG_RUNTIME_DIR") or ""
        name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        path = name if name.startswith("/") else os.path.join(runtime, name)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(max(0.1, deadline - time.monotonic()))
        try:
            self.sock.connect(path)
        except OSError as error:
            raise Failed(f"cannot connect to the compositor at {path}: {error.strerror}") from None
        self.next_id = 2  # 1 is wl_display
        self.buffer = b""
        self.globals = {}  # interface -> (name, version)
        self.listeners = {}  # object id -> function(opcode, body), for the events a command reads
        self.registry = self.new_id()
        self.send(1, 1, struct.pack("<I", self.registry))  # wl_display.get_registry
        self.roundtrip()

    def new_id(self):
        ident = self.next_id
        self.next_id += 1
        return ident

    def send(self, obj, opcode, args=b""):
        self.sock.sendall(struct.pack("<II", obj, (8 + len(args)) << 16 | opcode) + args)

    def read_event(self):
        while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("<I", self.buffer, 4)[0] >> 16):
            left = self.deadline - time.monotonic()
            if left <= 0 or not select.select([self.sock], [], [], left)[0]:
                raise Failed("the compositor did not answer (within the time given)")
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Failed("the compositor closed the connection")
            self.buffer += chunk
        obj, word = struct.unpack_from("<II", self.buffer)
        size = word >> 16
        body, self.buffer = self.buffer[8:size], self.buffer[size:]
        return obj, word & 0xFFFF, body

    def roundtrip(self):
        callback = self.new_id()
        self.send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            obj, opcode, body = self.read_event()
            if obj == 1 and opcode == 0:  # wl_display.error
                _, code, length = struct.unpack_from("<III", body)
                raise Failed(f"protocol error {code}: {body[12:12 + length - 1].decode(errors='replace')}")
            if obj == self.registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                interface = body[8:8 + length - 1].decode()
                (version,) = struct.unpack_from("<I", body, 8 + length + (-length % 4))
                self.globals[interface] = (name, version)
            if obj in self.listeners:
                self.listeners[obj](opcode, body)
            if obj == callback and opcode == 0:  # wl_callback.done
                return

    def bind(self, interface, version):
        if interface not in self.globals:
            raise Failed(f"the compositor has no {interface}")
        name, offered = self.globals[interface]
        ident = self.new_id()
        self.send(self.registry, 0, struct.pack("<I", name) + string(interface) +
                  struct.pack("<II", min(version, offered), ident))
        return ident


class Pointer:
    def __init__(self, wayland, width, height):
        self.wl = wayland
        self.width, self.height = width, height
        seat = wayland.bind("wl_seat", 1)
        manager = wayland.bind("zwlr_virtual_pointer_manager_v1", 1)
        self.id = wayland.new_id()
        wayland.send(manager, 0, struct.pack("<II", seat, self.id))  # create_virtual_pointer
        wayland.roundtrip()

    @staticmethod
    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    def move(self, x, y):
        x = max(0, min(self.width - 1, round(x)))
        y = max(0, min(self.height - 1, round(y)))
        self.wl.send(self.id, 1, struct.pack("<IIIII", self.now(), x, y, self.width, self.height))
        self.wl.send(self.id, 4)  # frame

    def button(self, pressed):
        self.wl.send(self.id, 2, struct.pack("<III", self.now(), BTN_LEFT, 1 if pressed else 0))
        self.wl.send(self.id, 4)

    def scroll(self, axis, value):
        """One frame of a two-finger scroll on a touchpad (axis 0 vertical, 1 horizontal)."""
        self.wl.send(self.id, 5, struct.pack("<I", 1))  # axis_source finger
        self.wl.send(self.id, 3, struct.pack("<II", self.now(), axis) + fixed(value))
        self.wl.send(self.id, 4)

    def scroll_stop(self, axis):
        self.wl.send(self.id, 5, struct.pack("<I", 1))
        self.wl.send(self.id, 6, struct.pack("<II", self.now(), axis))
        self.wl.send(self.id, 4)

    def done(self):
        self.wl.send(self.id, 8)  # destroy
        self.wl.roundtrip()


def text_arg(body):
    (length,) = struct.unpack_from("<I", body)
    return body[4:4 + length - 1].decode(errors="replace")


def toplevels(wayland):
    """The windows the compositor lists to its shell (zwlr_foreign_toplevel_manager_v1): app id
    and title of each."""
    manager = wayland.bind("zwlr_foreign_toplevel_manager_v1", 3)
    windows = {}

    def handle_event(handle):
        def event(opcode, body):
            if opcode == 0:  # title
                windows[handle]["title"] = text_arg(body)
            elif opcode == 1:  # app_id
                windows[handle]["app_id"] = text_arg(body)
            elif opcode == 6:  # closed
                windows.pop(handle, None)
        return event

    def manager_event(opcode, body):
        if opcode == 0:  # toplevel: a new handle, its id chosen by the compositor
            (handle,) = struct.unpack_from("<I", body)
            windows[handle] = {"app_id": "", "title": ""}
            wayland.listeners[handle] = handle_event(handle)

    wayland.listeners[manager] = manager_event
    wayland.roundtrip()  # the handles
    wayland.roundtrip()  # their app ids and titles
    return list(windows.values())


def drag(pointer, x1, y1, x2, y2, steps=24, pause=0.015):
    pointer.move(x1, y1)
    time.sleep(0.1)
    pointer.button(True)
    for k in range(1, steps + 1):
        time.sleep(pause)
        pointer.move(x1 + (x2 - x1) * k / steps, y1 + (y2 - y1) * k / steps)
    time.sleep(0.05)
    pointer.button(False)


def swipe(pointer, x, y, dx, dy, steps=30, pause=0.01):
    """Two fingers on a touchpad moving DX, DY scroll units in all, the pointer at X,Y: what a
    touch screen's swipe is to libhandy's swipeable widgets, which take no mouse drag."""
    pointer.move(x, y)
    time.sleep(0.1)
    for _ in range(steps):
        time.sleep(pause)
        if dx:
            pointer.scroll(1, dx / steps)
        if dy:
            pointer.scroll(0, dy / steps)
    if dx:
        pointer.scroll_stop(1)
    if dy:
        pointer.scroll_stop(0)


def main(argv):
    timeout = 20.0
    if "--timeout" in argv:
        at = argv.index("--timeout")
        timeout = float(argv[at + 1])
        del argv[at:at + 2]
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    wayland = Wayland(time.monotonic() + timeout)
    command, args = argv[0], [float(a) for a in argv[1:]]
    if command == "toplevels":
        for window in toplevels(wayland):
            print(f"{window['app_id']}\t{window['title']}")
    elif command == "globals":
        for interface, (_, version) in sorted(wayland.globals.items()):
            print(f"{interface} {version}")
    elif command == "click" and len(args) == 4:
        pointer = Pointer(wayland, int(args[2]), int(args[3]))
        pointer.move(args[0], args[1])
        time.sleep(0.1)
        pointer.button(True)
        time.sleep(0.05)
        pointer.button(False)
        pointer.done()
    elif command == "drag" and len(args) == 6:
        pointer = Pointer(wayland, int(args[4]), int(args[5]))
        drag(pointer, *args[:4])
        pointer.done()
    elif command == "swipe" and len(args) == 6:
        pointer = Pointer(wayland, int(args[4]), int(args[5]))
        swipe(pointer, *args[:4])
        pointer.done()
    else:
        raise Failed(f"no command {' '.join(argv)} (see --help)")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Failed as failure:
        print(f"wl.py: {failure}", file=sys.stderr)
        sys.exit(1)
    except (OSError, ValueError) as error:
        print(f"wl.py: {error}", file=sys.stderr)
        sys.exit(1)
