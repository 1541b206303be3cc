#!/usr/bin/python3
"""The real program as a screen reader and a keyboard-only user meet it, and as a designer uses
its contrast, copy forms and averaged picks.

Run on a display with the accessibility bus (tests/with-xvfb.sh tests/a11y/with-a11y.sh):

    a11y.py QUORVEL

It reads the window through AT-SPI, as a screen reader does, and drives it with real X keys
(xdotool) and no mouse button:
  - every control the window shows has the role, the name and, where it has one, the value a
    reader needs;
  - a code typed into A's field raises the text events a reader speaks, with the new text;
  - Tab reaches dropper A; Space lifts it at the pointer, the arrows move it by one pixel, Enter
    takes the exact pixel, and A's swatch tells its new colour; Escape gives a pick up;
  - Tab reaches a palette swatch, and Enter opens the colour chooser titled "色の選択";
  - the contrast of A against B follows the picks, a pick of 3 x 3 pixels is their exact mean,
    and A's field's menu (the Menu key) copies A in each of its five forms.
Prints one line per check and a closing tally; exits 1 when any check failed.
"""

import os
import shutil
import subprocess
import sys
import tempfile
import time

import pyatspi
from gi.repository import GLib

FOREGROUND = "#102030"
BACKGROUND = "#405060"

passed = 0
failed = 0


def check(condition, what):
    global passed, failed
    if condition:
        passed += 1
        print(f"ok: {what}")
    else:
        failed += 1
        print(f"FAIL: {what}")
    return condition


def pump(seconds=0.0):
    """Lets AT-SPI deliver what it has, for at least the given time."""
    context = GLib.MainContext.default()
    end = time.time() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if time.time() >= end:
            return
        time.sleep(0.02)


def wait_for(condition, seconds=10.0):
    end = time.time() + seconds
    while time.time() < end:
        pump()
        try:
            if condition():
                return True
        except Exception:  # an object may go while it is being read
            pass
        time.sleep(0.05)
    return False


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def text_of(accessible):
    try:
        text = accessible.queryText()
        return text.getText(0, text.characterCount)
    except NotImplementedError:
        return None


def controls(root):
    """Every object under root, depth first."""
    found = []
    for i in range(root.childCount):
        child = root[i]
        if child is None:
            continue
        found.append(child)
        found.extend(controls(child))
    return found


def find(app, name, role=None):
    for accessible in controls(app):
        if accessible.name == name and (role is None or accessible.getRoleName() == role):
            return accessible
    return None


def focused(app):
    for accessible in controls(app):
        if accessible.getState().contains(pyatspi.STATE_FOCUSED):
            return accessible
    return None


def tab_to(app, name, limit=80):
    """Presses Tab until the named control has the focus, as a keyboard user does."""
    for _ in range(limit):
        current = focused(app)
        if current is not None and current.name == name:
            return True
        xdotool("key", "Tab")
        pump(0.05)
    return False


def hex_colour(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def contrast_text(a, b):
    """The WCAG 2 ratio as the window writes it, two decimals, a half rounded up."""
    from decimal import Decimal, ROUND_HALF_UP

    def luminance(colour):
        def linear(channel):
            v = channel / 255
            return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
        r, g, b = (linear(c) for c in colour)
        return 0.2126 * r + 0.7152 * g + 0.0722 * b
    la, lb = luminance(a), luminance(b)
    ratio = (max(la, lb) + 0.05) / (min(la, lb) + 0.05)
    return str(Decimal(ratio).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)) + ":1"


def css_colour(text):
    """A CSS rgb(), hsl() or hex colour as 8-bit channels, as a browser reads it."""
    import re
    if text.startswith("#"):
        return hex_colour(text)
    numbers = [float(n) for n in re.findall(r"[0-9.]+", text)]
    if text.startswith("rgb("):
        return tuple(int(n) for n in numbers)
    h, s, l = numbers[0] / 360, numbers[1] / 100, numbers[2] / 100

    def channel(n):
        k = (n + h * 12) % 12
        a = s * min(l, 1 - l)
        return l - a * max(-1, min(k - 3, 9 - k, 1))
    return tuple(int(channel(n) * 255 + 0.5) for n in (0, 8, 4))


def main():
    quorvel = sys.argv[1]
    work = tempfile.mkdtemp()
    program = os.path.join(work, "quorvel")
    shutil.copy(quorvel, program)
    environment = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"))

    # The root window a pattern of two colours, alternating pixel by pixel, to pick from.
    bitmap = os.path.join(work, "pattern.xbm")
    with open(bitmap, "w") as pattern:
        pattern.write("#define p_width 8\n#define p_height 1\n"
                      "static unsigned char p_bits[] = {\n   0x55};\n")
    subprocess.run(["xsetroot", "-bitmap", bitmap, "-fg", FOREGROUND, "-bg", BACKGROUND],
                   check=True)

    process = subprocess.Popen([program], env=environment)
    try:
        app = None
        end = time.time() + 20
        while app is None and time.time() < end:
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                candidate = desktop[i]
                if candidate is not None and candidate.name == "quorvel":
                    app = candidate
            time.sleep(0.1)
        if not check(app is not None, "the program offers its window to assistive technology"):
            return
        if not check(wait_for(lambda: find(app, "Colour A") is not None),
                     "the window's controls are there"):
            return

        # ---- roles, names and values ------------------------------------------------------
        table = [
            # role, name, its text (None: not checked), whether it must be focusable
            ("text", "選択色\u3000Ａ", "#000000", True),
            ("text", "選択色\u3000Ｂ", "#000000", True),
            ("text", "選択色の合成色\u3000C", "#000000", True),
            ("text", "Favourite 1", "#14FF80", True),
            ("text", "Favourite 7", "#20FF80", True),
            ("label", "Colour A", "#000000, red 0, green 0, blue 0", False),
            ("label", "Colour C, the mix of A and B", "#000000, red 0, green 0, blue 0", False),
            ("label", "Favourite colour 3", "#18FF80, red 24, green 255, blue 128", False),
            ("label", "選択色\u3000Ａ", "選択色\u3000Ａ", False),
            ("label", "お気に入り", "お気に入り", False),
            ("label", "Red", "32", False),
            ("label", "Green", "255", False),
            ("label", "Blue", "128", False),
            ("push button", "Pick colour A from the screen", None, True),
            ("push button", "Pick colour B from the screen", None, True),
            ("push button", "Store A in favourite 1", None, True),
            ("push button", "Store C in favourite 7", None, True),
            ("push button", "Palette colour 1", "#000000, red 0, green 0, blue 0", True),
            ("push button", "Palette colour 28", "#FF8040, red 255, green 128, blue 64", True),
        ]
        for role, name, text, focusable in table:
            accessible = find(app, name, role)
            if not check(accessible is not None, f"{role} {name!r} is there"):
                continue
            if text is not None:
                check(text_of(accessible) == text,
                      f"{name!r} reads {text!r} (reads {text_of(accessible)!r})")
            if focusable:
                check(accessible.getState().contains(pyatspi.STATE_FOCUSABLE),
                      f"{name!r} takes the focus")
        # Buttons say what they do and do it when pressed.
        for name in ("Pick colour A from the screen", "Palette colour 1", "Store A in favourite 1"):
            accessible = find(app, name)
            action = accessible.queryAction() if accessible is not None else None
            names = [action.getName(i) for i in range(action.nActions)] if action else []
            check("Press" in names, f"{name!r} can be pressed ({names})")
            check(bool(accessible is not None and accessible.description),
                  f"{name!r} has a description")
        unnamed = [a.getRoleName() for a in controls(app)
                   if not a.name and a.getRoleName() in ("push button", "text", "label")
                   and a.getState().contains(pyatspi.STATE_SHOWING)]
        check(not unnamed, f"no control a reader meets is nameless ({unnamed})")

        # ---- typing a code is heard --------------------------------------------------------
        field_a = find(app, "選択色\u3000Ａ", "text")
        heard = []

        def listener(event):
            if event.source is not None and event.source.name in ("選択色\u3000Ａ", "Colour A"):
                heard.append((event.source.getRoleName(), event.type, event.any_data))

        pyatspi.Registry.registerEventListener(listener, "object:text-changed")
        check(wait_for(lambda: focused(app) is not None and focused(app).name == field_a.name),
              "the focus starts in A's code field")
        xdotool("type", "--delay", "30", "#00FF00")
        check(wait_for(lambda: text_of(field_a) == "#00FF00"), "A's field reads #00FF00")
        pump(0.3)
        inserted = "".join(str(data) for role, kind, data in heard
                           if role == "text" and kind.endswith("insert"))
        check("#00FF00" in inserted or inserted.endswith("00FF00"),
              f"typing raised the text events of a line edit ({heard[:12]})")
        check(any(role == "label" for role, kind, data in heard),
              "A's swatch told its new colour")
        check(wait_for(lambda: text_of(find(app, "Colour A")).startswith("#00FF00")),
              "A's swatch reads #00FF00")

        # ---- a pick from the keyboard ------------------------------------------------------
        # The pointer where the pattern shows its first colour, away from the window.
        xdotool("mousemove", "1000", "900")
        swatch_a = find(app, "Colour A")
        check(tab_to(app, "Pick colour A from the screen"), "Tab reaches dropper A")
        heard.clear()
        xdotool("key", "space")
        check(wait_for(lambda: text_of(swatch_a).startswith(FOREGROUND.upper())),
              "Space lifts the dropper where the pointer is: A shows its pixel")
        xdotool("key", "Right")
        check(wait_for(lambda: text_of(swatch_a).startswith(BACKGROUND.upper())),
              "Right moves the pick one pixel")
        xdotool("key", "Return")
        check(wait_for(lambda: text_of(field_a) == BACKGROUND.upper()),
              "Enter takes the exact pixel into A's code")
        check(any(role == "label" for role, kind, data in heard),
              "a reader heard A's swatch change while picking")
        # Put down: the pointer moving no longer picks.
        xdotool("mousemove", "1010", "900")
        pump(0.3)
        check(text_of(field_a) == BACKGROUND.upper(), "after Enter the pointer picks nothing")

        xdotool("key", "space")
        check(wait_for(lambda: text_of(field_a) == FOREGROUND.upper()),
              "a second lift shows the pixel under the pointer")
        xdotool("key", "Right")
        check(wait_for(lambda: text_of(field_a) == BACKGROUND.upper()), "and follows Right")
        xdotool("key", "Left")
        check(wait_for(lambda: text_of(field_a) == FOREGROUND.upper()), "and Left")
        xdotool("key", "Escape")
        check(wait_for(lambda: text_of(field_a) == BACKGROUND.upper()
                       and text_of(swatch_a).startswith(BACKGROUND.upper())),
              "Escape gives the pick up and restores A")

        # ---- contrast, an averaged pick and copying ----------------------------------------
        contrast = find(app, "Contrast of A and B")
        check(contrast is not None and text_of(contrast).startswith(
            contrast_text(hex_colour(BACKGROUND), (0, 0, 0))),
            f"the contrast shows A's against B ({text_of(contrast)!r})")
        # Lifted on a pixel of the first colour: its 3 x 3 square holds one column of it and two
        # of the second.
        xdotool("mousemove", "1000", "900")
        xdotool("key", "space")
        check(wait_for(lambda: text_of(field_a) == FOREGROUND.upper()), "lifted again")
        check(wait_for(lambda: text_of(contrast).startswith(
            contrast_text(hex_colour(FOREGROUND), (0, 0, 0)))),
            "the contrast follows the dropper as it moves")
        xdotool("key", "3")
        fg, bg = hex_colour(FOREGROUND), hex_colour(BACKGROUND)
        mean = tuple((2 * (f + 2 * b) + 3) // 6 for f, b in zip(fg, bg))
        expected = "#%02X%02X%02X" % mean
        check(wait_for(lambda: text_of(field_a) == expected),
              f"3 takes the mean of 3 x 3 pixels, {expected} ({text_of(field_a)!r})")
        xdotool("key", "Return")
        check(wait_for(lambda: text_of(field_a) == expected), "Enter keeps the mean")
        # Copy A in each form from its field's menu, opened with the Menu key; the copy entries
        # are the menu's last five.
        check(tab_to(app, "選択色\u3000Ａ"), "Tab reaches A's field")
        copied = []
        for back in range(5, 0, -1):
            subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], check=False)
            xdotool("key", "Menu")
            pump(0.3)
            for _ in range(back):
                xdotool("key", "Up")
            xdotool("key", "Return")
            pump(0.3)
            text = subprocess.run(["xclip", "-selection", "clipboard", "-o"],
                                  capture_output=True, text=True).stdout
            copied.append(text)
        check(copied[0] == expected, f"copied as hex: {copied[0]!r}")
        check(copied[1] == "rgb(%d, %d, %d)" % mean, f"copied as rgb(): {copied[1]!r}")
        check(copied[2].startswith("hsl(") and css_colour(copied[2]) == mean,
              f"copied as hsl(), which reads back as A: {copied[2]!r}")
        check(copied[3] == "&H" + expected[1:], f"copied as &H: {copied[3]!r}")
        check(copied[4] == "RGB(%03d,%03d,%03d)" % mean, f"copied as RGB(): {copied[4]!r}")

        # ---- the palette from the keyboard -------------------------------------------------
        check(tab_to(app, "Palette colour 1"), "Tab reaches the palette")
        xdotool("key", "Return")
        chooser = wait_for(lambda: subprocess.run(
            ["xdotool", "search", "--name", "^色の選択$"], capture_output=True).returncode == 0)
        check(chooser, "Enter on a palette swatch opens the chooser titled 色の選択")
        if chooser:
            xdotool("key", "Escape")
            check(wait_for(lambda: subprocess.run(
                ["xdotool", "search", "--onlyvisible", "--name", "^色の選択$"],
                capture_output=True).returncode != 0), "Escape closes the chooser")
    finally:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
        shutil.rmtree(work, ignore_errors=True)


main()
print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
