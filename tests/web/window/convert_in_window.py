#!/usr/bin/env python3
"""A person converts a REAPER project in the real Porterly window: chooses it with File > Choose
Project, reviews it, confirms the limits, converts it to the destination the window offers, sees the
result and finds the published copy; the original is unchanged.
Usage: convert_in_window.py <porterly> <samples dir> <screenshot path>; under xvfb-run and dbus-run-session."""
import hashlib
import os
import re
import shutil
import sys
import time

from window_driver import Atspi, Failed, Window, has_state, temporary_home, wait_for

DESTINATION = "Logic Pro"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def main(executable, samples, screenshot):
    home = temporary_home()
    projects = os.path.join(home, "projects")
    os.makedirs(projects)
    source = os.path.join(projects, "Song.rpp")
    shutil.copyfile(os.path.join(samples, "rpp", "perlence-rpp__vst.RPP"), source)
    before = digest(source)
    window = Window(executable, home)
    try:
        choose_project(window, source)
        choose_new_copy_destination(window)
        review = window.wait("the Review project button", Atspi.Role.PUSH_BUTTON, "Review project")
        window.press(review)
        window.wait("the reviewed project", Atspi.Role.HEADING, "Project reviewed", enabled=False, seconds=120)

        saved_at = wait_for("the default output line", lambda: next(
            (m.group(1) for t in window.texts() for m in [re.match(r"If you choose no place, the new copy is saved at (.+?)\.( |$)", t)] if m), None))
        box = window.wait("the limits checkbox", Atspi.Role.CHECK_BOX, "I understand the playback and editing limits.")
        window.press(box)
        convert = window.wait("an enabled Convert button", Atspi.Role.PUSH_BUTTON, starts="Convert")
        window.press(convert)

        window.wait("the Open project button of the result", Atspi.Role.PUSH_BUTTON, "Open project", seconds=180)
        lines = window.texts()
        time.sleep(2)  # let the window paint the result before the screenshot
        window.screenshot(screenshot)
        print("result screen:", " | ".join(lines[:40]))

        if not os.path.isdir(saved_at):
            raise Failed(f"no published copy at {saved_at}")
        published = [n for n in os.listdir(saved_at) if not n.startswith(".")]
        if not published:
            raise Failed(f"the published folder {saved_at} is empty")
        print("published:", saved_at, sorted(published))
        if digest(source) != before:
            raise Failed("the original project changed")
        print("screenshot:", screenshot)
        return 0
    except Failed as failure:
        window.screenshot(screenshot)
        print("FAIL:", failure)
        print("page:", " | ".join(window.texts()[:60]))
        with open(os.path.join(home, "porterly.log")) as log:
            print(log.read()[-3000:])
        return 1
    finally:
        window.close()
        shutil.rmtree(home, ignore_errors=True)


def choose_project(window, source):
    """Gives the window the project through File > Choose Project and the file chooser."""
    entry = window.wait("the source field", Atspi.Role.ENTRY, "Source project")
    if os.environ.get("PORTERLY_WINDOW_TYPE_SOURCE"):  # for a host without the chooser
        entry.get_component_iface().grab_focus()
        window.type(source)
    else:
        window.menu("Choose Project...")
        dialog = wait_for("the file chooser", lambda: next(iter(_all_dialogs(window)), None), 30)
        time.sleep(0.5)

        def location_holds_path():
            # Type the path into the chooser's location field (Ctrl+L), again until it reads whole.
            window.focus_newest_window()
            window.key("ctrl+l")
            window.key("ctrl+a")
            window.type(source)
            time.sleep(0.5)
            return any(_text_of(n) == source for n in _descendants(dialog)
                       if n.get_role() in (Atspi.Role.TEXT, Atspi.Role.ENTRY))
        wait_for("the path in the chooser's location field", location_holds_path, 60, 0.5)
        window.press(wait_for("the chooser's Open button", lambda: window.find(Atspi.Role.PUSH_BUTTON, "Open", root=dialog)))
        try:
            wait_for("the chooser to close", lambda: next(iter(_all_dialogs(window)), None) is None, 10)
        except Failed:
            window.focus_newest_window()  # a busy machine may have missed the press: confirm with the key
            window.key("Return")
    wait_for("the chosen project in the source field", lambda: _entry_with(window, source), 60)


def choose_new_copy_destination(window):
    """Moves down the destination list to Logic Pro, whose writer carries this project's ten tracks
    (the others return edits, or take fewer tracks)."""
    wait_for("the destinations for the project", lambda: "Choose a destination for this project." in window.texts(), 60)
    combo = window.wait("the destination list", Atspi.Role.COMBO_BOX, "Open in")
    # Step down the list, reviewing each entry, until the suggested folder is named for Logic Pro.
    for _ in range(8):
        combo.get_component_iface().grab_focus()
        window.key("Down")
        time.sleep(1.0)
        review = window.find(Atspi.Role.PUSH_BUTTON, "Review project")
        if review is None or not has_state(review, Atspi.StateType.ENABLED):
            continue
        window.press(review)
        try:
            wait_for("the suggested folder", lambda: any(re.search(r"saved at .* - ", line) for line in window.texts()), 60)
        except Failed:
            continue
        if any(re.search(r"saved at .* - Logic Pro\.", line) for line in window.texts()):
            return
    raise Failed("Logic Pro is not offered for a new copy")


def _all_dialogs(window):
    desktop = Atspi.get_desktop(0)
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != window.process.pid:
            continue
        for j in range(app.get_child_count()):
            frame = app.get_child_at_index(j)
            if frame is not None and frame.get_role() in (Atspi.Role.DIALOG, Atspi.Role.FILE_CHOOSER):
                yield frame


def _descendants(node):
    from window_driver import nodes
    return [n for n in nodes(node) if n is not node]


def _text_of(node):
    text = node.get_text_iface()
    return text.get_text(0, text.get_character_count()) if text is not None else None


def _entry_with(window, text):
    node = window.find(Atspi.Role.ENTRY, "Source project")
    if node is None:
        return None
    iface = node.get_text_iface()
    return node if iface.get_text(0, iface.get_character_count()) == text else None


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
