#!/usr/bin/python3
"""A desktop portal for tests: fakeportal.py BEHAVIOUR

Owns org.freedesktop.portal.Desktop on the bus in DBUS_SESSION_BUS_ADDRESS, says its Screenshot
interface is version 2, answers each Screenshot as a BEHAVIOUR starting with "shot" says (see
Screenshot), and each PickColor as BEHAVIOUR says: with a colour of some shape,
with a Response of a wrong signature, from another connection or on another path, not at all, or
by exiting. It prints "ready" once it owns the name, "sent" once a misbehaviour has gone out (and
has reached the bus ahead of anything after it), and "closed PATH" for each Request closed.
"""
import math
import os
import sys

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

SERVICE = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
REQUEST = "org.freedesktop.portal.Request"
SCREENSHOT = "org.freedesktop.portal.Screenshot"

# The colour every well-behaved answer carries: 51, 102, 153.
GOOD = (0.2, 0.4, 0.6)


def say(line):
    print(line, flush=True)


def colour(values, signature):
    return dbus.Struct(values, signature=signature)


def response(path, code, results, signature="ua{sv}"):
    """A Response signal on path; results None for one that carries only its code."""
    message = dbus.lowlevel.SignalMessage(path, REQUEST, "Response")
    if signature == "ua{sv}":
        message.append(dbus.UInt32(code), dbus.Dictionary(results, signature="sv"),
                       signature=signature)
    elif signature == "u":
        message.append(dbus.UInt32(code), signature=signature)
    elif signature == "ua{ss}":
        message.append(dbus.UInt32(code), dbus.Dictionary(results, signature="ss"),
                       signature=signature)
    return message


def with_colour(value):
    return lambda portal, path: portal.send(response(path, 0, {"color": value}))


# Answers that carry what is not a colour, or no colour: the pick ends with nothing.
SHAPES = {
    "good": colour(GOOD, "ddd"),
    "two-values": colour((0.2, 0.4), "dd"),
    "three-integers": colour((dbus.Int32(51), dbus.Int32(102), dbus.Int32(153)), "iii"),
    "three-strings": colour(("0.2", "0.4", "0.6"), "sss"),
    "nan": colour((math.nan, math.nan, math.nan), "ddd"),
    "one-nan": colour((0.2, math.nan, 0.6), "ddd"),
    "infinity": colour((math.inf, 0.4, 0.6), "ddd"),
    "above-one": colour((1.5, 0.4, 0.6), "ddd"),
    "huge": colour((1e308, 1e308, 1e308), "ddd"),
    "negative": colour((-0.1, 0.4, 0.6), "ddd"),
    "four-values": colour((0.2, 0.4, 0.6, 1.0), "dddd"),
    "array": dbus.Array(GOOD + (1.0,), signature="d"),
    "nested": colour((colour(GOOD, "ddd"),), "(ddd)"),
}


class Portal(dbus.service.Object):
    def __init__(self, bus, behaviour):
        super().__init__(bus, PATH)
        self.bus = bus
        self.behaviour = behaviour

    def send(self, message):
        self.bus.send_message(message)

    def sync(self, bus):
        """A round trip to the bus: what bus sent before is on its way to the program."""
        bus.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "GetId", "", ())

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                         out_signature="v")
    def Get(self, interface, name):
        if interface == SCREENSHOT and name == "version":
            return dbus.UInt32(2)
        raise dbus.exceptions.DBusException("no such property",
                                            name="org.freedesktop.DBus.Error.InvalidArgs")

    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def PickColor(self, parent, options, sender, reply, error):
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        b = self.behaviour
        if b == "refuse":
            error(dbus.exceptions.DBusException("no", name="org.freedesktop.DBus.Error.Failed"))
            return
        if b == "not-a-path":
            reply(dbus.String(path))
            return
        if b == "own-path":
            # An older portal: the Request lives where it says, not where the token would put it.
            path = PATH + "/request/older/1"
        Request(self.bus, path)
        reply(dbus.ObjectPath(path))
        if b == "own-path":
            # The program learns this path from the reply and only then listens on it, as a user
            # picking gives it time to.
            GLib.timeout_add(300, self.answer, path)
        else:
            GLib.idle_add(self.answer, path)

    def answer(self, path):
        b = self.behaviour
        if b in SHAPES:
            with_colour(SHAPES[b])(self, path)
        elif b == "own-path":
            with_colour(SHAPES["good"])(self, path)
        elif b == "cancelled":
            self.send(response(path, 1, {}))
        elif b == "no-colour":
            self.send(response(path, 0, {"colour": SHAPES["good"]}))
        elif b == "code-only":
            self.send(response(path, 0, None, signature="u"))
        elif b == "string-results":
            self.send(response(path, 0, {"color": "#336699"}, signature="ua{ss}"))
        elif b.startswith("other-name"):
            other = dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])
            other.send_message(response(path, 0, {"color": colour((1.0, 0.0, 0.0), "ddd")}))
            self.sync(other)
            self.after_misbehaving(path)
        elif b.startswith("other-path"):
            self.send(response(PATH + "/request/elsewhere/1", 0,
                               {"color": colour((1.0, 0.0, 0.0), "ddd")}))
            self.sync(self.bus)
            self.after_misbehaving(path)
        elif b == "silent":
            say("sent")
        elif b == "exit":
            self.bus.flush()
            os._exit(0)
        return False

    def after_misbehaving(self, path):
        # "-then-good": the portal's real answer follows; otherwise it stays silent.
        if self.behaviour.endswith("-then-good"):
            with_colour(SHAPES["good"])(self, path)
        say("sent")


    @dbus.service.method(SCREENSHOT, in_signature="sa{sv}", sender_keyword="sender",
                         async_callbacks=("reply", "error"))
    def Screenshot(self, parent, options, sender, reply, error):
        """Answers as BEHAVIOUR says when it starts with "shot": the picture named by
        QUORVEL_SHOT_URI ("shot"), a refusal ("shot-refuse"), a Response of code 1 or 2
        ("shot-cancelled", "shot-failed"), results without a uri ("shot-no-uri"), or nothing
        ("shot-silent"). Prints "shot interactive=X" with what the caller asked."""
        say("shot interactive=%s" % bool(options.get("interactive", True)))
        token = str(options.get("handle_token", "t"))
        path = "%s/request/%s/%s" % (PATH, sender[1:].replace(".", "_"), token)
        b = self.behaviour
        if b == "shot-refuse":
            error(dbus.exceptions.DBusException("no", name="org.freedesktop.DBus.Error.Failed"))
            return
        Request(self.bus, path)
        reply(dbus.ObjectPath(path))
        GLib.idle_add(self.answer_shot, path)

    def answer_shot(self, path):
        b = self.behaviour
        if b == "shot":
            self.send(response(path, 0, {"uri": os.environ["QUORVEL_SHOT_URI"]}))
        elif b == "shot-cancelled":
            self.send(response(path, 1, {}))
        elif b == "shot-failed":
            self.send(response(path, 2, {}))
        elif b == "shot-no-uri":
            self.send(response(path, 0, {"url": os.environ.get("QUORVEL_SHOT_URI", "")}))
        elif b == "shot-silent":
            say("sent")
        return False


class Request(dbus.service.Object):
    def __init__(self, bus, path):
        super().__init__(bus, path)
        self.path = path

    @dbus.service.method(REQUEST, in_signature="", out_signature="")
    def Close(self):
        say("closed " + self.path)
        self.remove_from_connection()


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    portal = Portal(bus, sys.argv[1])
    name = dbus.service.BusName(SERVICE, bus, do_not_queue=True)
    say("ready")
    GLib.MainLoop().run()
    del name, portal


if __name__ == "__main__":
    main()
