#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads Gallerio's accessibility tree over AT-SPI, as a screen reader does, and checks that the
bar's buttons, the works list, the picture view's tiles, the memo pane and the calendar are there
with their names and roles. Exit 0 when all are, 1 when one is missing, 77 when the
accessibility bus cannot be reached."""
import subprocess
import sys
import time

try:
    import pyatspi
except ImportError:
    print("pyatspi is not installed: skipped")
    sys.exit(77)


def find_app(name, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is not None and app.name == name:
                    return app
        except Exception:
            pass
        time.sleep(0.3)
    return None


def walk(node, out, depth=0):
    if node is None or depth > 40:
        return
    try:
        states = node.getState()
        out.append((node.getRoleName(), node.name,
                    states.contains(pyatspi.STATE_SHOWING),
                    states.contains(pyatspi.STATE_SELECTED)))
        for child in node:
            walk(child, out, depth + 1)
    except Exception:
        pass


def tree(app):
    out = []
    walk(app, out)
    return out


def showing(nodes, role, name):
    return any(r == role and n == name and s for r, n, s, _ in nodes)


def main():
    app = find_app("Gallerio", 40)
    if app is None:
        print("Gallerio did not appear on the accessibility bus")
        return 1
    failures = []
    # Start-up paints first and builds the calendar after: wait for the last of them.
    deadline = time.time() + 20
    nodes = tree(app)
    while time.time() < deadline and not showing(nodes, "table", "カレンダー"):
        time.sleep(0.3)
        nodes = tree(app)
    expected = [
        ("push button", "みんなの作品"),
        ("push button", "わたしへコピー"),
        ("push button", "わたしの作品"),
        ("push button", "ひらく"),
        ("push button", "新しくつくる"),
        ("push button", "フォルダ"),
        ("push button", "画面保存"),
        ("push button", "さくひんを さがす"),
        ("push button", "え で ならべる"),
        ("list", "作品のリスト"),
        ("list item", "A.mwx"),
        ("list item", "B.mwx"),
        ("text", "作品のメモ"),
        ("table", "カレンダー"),
        ("push button", "まえの月"),
        ("push button", "つぎの月"),
    ]
    for role, name in expected:
        if not showing(nodes, role, name):
            failures.append("%s %s" % (role, name))
    # One of the two language buttons shows, named by its hint.
    if not (showing(nodes, "push button", "漢字メニュー")
            or showing(nodes, "push button", "ひらがなメニュー")):
        failures.append("push button 漢字メニュー or ひらがなメニュー")
    # Every showing button has a name: a screen reader says something for each.
    for role, name, shown, _ in nodes:
        if role == "push button" and shown and not name:
            failures.append("a showing button without a name")
            break

    # The picture view: its tiles are the items of a list, the first work selected.
    subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "gallerio", "windowfocus",
                    "--sync", "key", "ctrl+2"], check=False)
    deadline = time.time() + 20
    nodes = tree(app)
    while time.time() < deadline and not showing(nodes, "list", "作品の絵"):
        time.sleep(0.3)
        nodes = tree(app)
    for role, name in [("list", "作品の絵"), ("list item", "A"), ("list item", "B")]:
        if not showing(nodes, role, name):
            failures.append("%s %s (picture view)" % (role, name))
    if not any(r == "list item" and n == "A" and sel for r, n, _, sel in nodes):
        failures.append("the selected tile A is not selected")

    for f in failures:
        print("missing: " + f)
    if failures:
        print("tree:")
        for role, name, shown, sel in nodes:
            print("  %s %r%s%s" % (role, name, "" if shown else " (hidden)",
                                   " (selected)" if sel else ""))
    return 1 if failures else 0


sys.exit(main())
