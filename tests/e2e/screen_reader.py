#!/usr/bin/python3
"""Reads Plimo's windows through AT-SPI, as a screen reader such as Orca does.

    screen_reader.py enable              turn the desktop's accessibility on, as Orca does
    screen_reader.py window EXE INI      the main window, its panels showing EXE and INI
    screen_reader.py dialog              the font dialog
    screen_reader.py alert MESSAGE       the error box, showing MESSAGE

Each check polls the tree until it holds or PATIENCE seconds (default 20) have passed, then
prints what it could not read and exits 1.
"""
import os
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

PATIENCE = float(os.environ.get("PATIENCE", "20"))


def enable():
    # The bus launcher keeps the switch that toolkits read when they start.
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    bus.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Set",
                  GLib.Variant("(ssv)", ("org.a11y.Status", "IsEnabled",
                                         GLib.Variant("b", True))),
                  None, Gio.DBusCallFlags.NONE, 10000, None)


def role(node):
    return node.get_role_name()


def text_of(node):
    try:
        if "Text" not in node.get_interfaces():
            return None
        return Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node))
    except GLib.Error:
        return None


def walk(node, depth=0):
    """Every object under node, depth first; objects that go while we read are left out."""
    if node is None or depth > 40:
        return
    yield node
    try:
        count = node.get_child_count()
    except GLib.Error:
        return
    for i in range(count):
        try:
            child = node.get_child_at_index(i)
        except GLib.Error:
            continue
        yield from walk(child, depth + 1)


def plimo():
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        try:
            if app is not None and app.get_name() == "Plimo":
                return app
        except GLib.Error:
            continue
    return None


def top_level(role_name, name):
    app = plimo()
    if app is None:
        return None
    for i in range(app.get_child_count()):
        w = app.get_child_at_index(i)
        if w is not None and role(w) == role_name and w.get_name() == name:
            return w
    return None


def labelled_by(node):
    names = []
    for relation in node.get_relation_set() or []:
        if relation.get_relation_type() == Atspi.RelationType.LABELLED_BY:
            for i in range(relation.get_n_targets()):
                names.append(relation.get_target(i).get_name())
    return names


class Reader:
    """One pass over a window's tree; faults() lists what a user could not read."""

    def __init__(self, window):
        self.nodes = [(role(n), n.get_name(), n) for n in walk(window)] if window else []

    def find(self, role_name, name):
        return [n for r, nm, n in self.nodes if r == role_name and nm == name]

    def has(self, role_name, name, what):
        return [] if self.find(role_name, name) else ["no %s named %r (%s)" % (role_name, name, what)]

    def has_labelled(self, role_name, label, what):
        """A field that a reader names by its label, as Orca does for a combo box, whose own
        name is its current choice."""
        if any(r == role_name and label in labelled_by(n) for r, _, n in self.nodes):
            return []
        return ["no %s labelled by %r (%s)" % (role_name, label, what)]


def window_faults(exe, ini):
    window = top_level("frame", "FrameForm")
    if window is None:
        app = plimo()
        found = [] if app is None else [(role(w), w.get_name()) for w in walk(app, 38)]
        return ["no frame named FrameForm among Plimo's windows: %r" % found]
    r = Reader(window)
    faults = []
    for caption in ["アプリケーションの実行ファイル名", "アプリケーションのパラメータ保存ファイル名",
                    "ここに適当な文字を書き込んで下さい。",
                    "※ウィンドウの位置やサイズ、文字やフォントを適当に変更して終了すると",
                    "変更された内容がバラメータ保存ファイルに保存されます。"]:
        faults += r.has("label", caption, "a caption")
    for path, what, caption in [
            (exe, "the executable's path", "アプリケーションの実行ファイル名"),
            (ini, "the parameter file's path", "アプリケーションのパラメータ保存ファイル名")]:
        panels = r.find("label", path)
        if not panels:
            faults.append("no panel named %r (%s)" % (path, what))
            continue
        if text_of(panels[0]) != path:
            faults.append("the panel of %s gives the text %r" % (what, text_of(panels[0])))
        if labelled_by(panels[0]) != [caption]:
            faults.append("the panel of %s is labelled by %r" % (what, labelled_by(panels[0])))
    caption = "ここに適当な文字を書き込んで下さい。"
    boxes = r.find("text", caption)
    if not boxes:
        faults.append("no text box named by its caption %r: text boxes %r"
                      % (caption, [nm for ro, nm, _ in r.nodes if ro == "text"]))
    else:
        if text_of(boxes[0]) != "東京都特許許可局":
            faults.append("the text box gives the text %r" % text_of(boxes[0]))
        if labelled_by(boxes[0]) != [caption]:
            faults.append("the text box is labelled by %r" % labelled_by(boxes[0]))
    faults += r.has("push button", "フォント", "the font button")
    return faults


def dialog_faults():
    dialog = top_level("dialog", "フォント")
    if dialog is None:
        return ["no dialog named フォント among Plimo's windows"]
    r = Reader(dialog)
    faults = []
    for name in ["フォント名(F):", "スタイル(Y):", "サイズ(S):", "色(C):"]:
        faults += r.has_labelled("combo box", name, "a field")
    for name in ["取り消し線(K)", "下線(U)"]:
        faults += r.has("check box", name, "an effect")
    faults += r.has("label", "Aaあぁアァ亜宇", "the sample")
    for name in ["OK", "キャンセル"]:
        faults += r.has("push button", name, "a button")
    return faults


def alert_faults(message):
    alert = top_level("alert", "Plimo")
    if alert is None:
        return ["no alert named Plimo among Plimo's windows"]
    r = Reader(alert)
    return r.has("label", message, "the message") + r.has("push button", "OK", "its button")


def poll(check):
    deadline = time.monotonic() + PATIENCE
    while True:
        try:
            faults = check()
        except GLib.Error as e:  # an object went while it was read
            faults = ["AT-SPI: %s" % e.message]
        if not faults or time.monotonic() > deadline:
            return faults
        time.sleep(0.2)


def main(argv):
    if len(argv) >= 2 and argv[1] == "enable":
        enable()
        return 0
    checks = {"window": (3, lambda: window_faults(argv[2], argv[3])),
              "dialog": (1, dialog_faults),
              "alert": (2, lambda: alert_faults(argv[2]))}
    if len(argv) < 2 or argv[1] not in checks or len(argv) != checks[argv[1]][0] + 1:
        print(__doc__, file=sys.stderr)
        return 2
    faults = poll(checks[argv[1]][1])
    for fault in faults:
        print("cannot read: " + fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
