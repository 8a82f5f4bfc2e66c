# Whether the desktop the environment names takes connections: exits 0 if
# it does, else 1 with the reason on standard output. Only a connect, no
# protocol: enough to tell a display that is there from one that is not.
#   display_answers.py x        (DISPLAY: [host]:number[.screen])
#   display_answers.py wayland  (WAYLAND_DISPLAY, in XDG_RUNTIME_DIR)
import os
import socket
import sys


def connect(family, address):
    with socket.socket(family, socket.SOCK_STREAM) as s:
        s.settimeout(5)
        s.connect(address)


def x_display():
    name = os.environ.get("DISPLAY", "")
    host, _, rest = name.rpartition(":")
    number = rest.split(".")[0]
    if not number.isdigit():
        return "DISPLAY=%s is not of the form [host]:number" % name
    try:
        if host in ("", "unix"):
            path = "/tmp/.X11-unix/X" + number
            try:
                connect(socket.AF_UNIX, "\0" + path)  # the abstract socket Xlib tries first
            except OSError:
                connect(socket.AF_UNIX, path)
        else:
            connect(socket.AF_INET, (host, 6000 + int(number)))
    except OSError as e:
        return ("DISPLAY=%s names no X server that accepts connections (%s): it is not"
                " running, or not open to you" % (name, e.strerror or e))
    return None


def wayland_display():
    name = os.environ.get("WAYLAND_DISPLAY", "")
    runtime = os.environ.get("XDG_RUNTIME_DIR", "")
    if not os.path.isabs(name) and not runtime:
        return ("WAYLAND_DISPLAY=%s is a socket name in XDG_RUNTIME_DIR, which is not set"
                % name)
    try:
        connect(socket.AF_UNIX, os.path.join(runtime, name))
    except OSError as e:
        return ("WAYLAND_DISPLAY=%s names no Wayland compositor that accepts connections (%s):"
                " it is not running, or not open to you" % (name, e.strerror or e))
    return None


if __name__ == "__main__":
    reason = x_display() if sys.argv[1] == "x" else wayland_display()
    if reason:
        print(reason)
    sys.exit(1 if reason else 0)
