"""Drives the real Porterly window for the window tests: finds the page's controls through the
accessibility tree (AT-SPI), presses them as a person would, and types with xdotool."""
import os
import subprocess
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


class Failed(Exception):
    pass


def wait_for(what, check, seconds=30.0, step=0.2):
    """Calls check until it gives something true; fails naming `what` after `seconds`."""
    end = time.monotonic() + seconds
    while True:
        try:
            value = check()
        except Exception:  # the tree changes under us; look again
            value = None
        if value:
            return value
        if time.monotonic() > end:
            raise Failed(f"timed out waiting for {what}")
        time.sleep(step)


def nodes(root, limit=20000):
    """Every accessible under root, breadth first, read afresh (the page changes under the cache)."""
    root.clear_cache()
    queue, seen = [root], 0
    while queue and seen < limit:
        node = queue.pop(0)
        if node is None:
            continue
        seen += 1
        yield node
        try:
            queue.extend(node.get_child_at_index(i) for i in range(node.get_child_count()))
        except Exception:
            continue


def has_state(node, state):
    return node.get_state_set().contains(state)


def showing(node):
    # Rendered on the page, scrolled into view or not (hidden parts are not in the tree at all).
    return has_state(node, Atspi.StateType.VISIBLE)


class Window:
    def __init__(self, executable, home):
        self.home = home
        env = dict(os.environ, HOME=f"{home}/home", XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
                   XDG_CACHE_HOME=f"{home}/cache", XDG_CONFIG_HOME=f"{home}/config")
        # GTK and fontconfig keep allocations until exit; our code is leak-checked by the unit tests.
        env["ASAN_OPTIONS"] = (env.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        suppressions = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support", "webkit-ubsan.supp")
        env["UBSAN_OPTIONS"] = (env.get("UBSAN_OPTIONS", "") + f":suppressions={suppressions}").lstrip(":")
        os.makedirs(env["HOME"], exist_ok=True)
        self.env = env
        self.log = open(f"{home}/porterly.log", "w")
        self.process = subprocess.Popen([executable], env=env, stdout=self.log, stderr=subprocess.STDOUT)
        self.app = wait_for("the Porterly application on the accessibility bus", self._find_app, 60)

    def _find_app(self):
        desktop = Atspi.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == self.process.pid:
                return app
        return None

    def document(self):
        return wait_for("the page", lambda: next(
            (n for n in nodes(self.app) if n.get_role() == Atspi.Role.DOCUMENT_WEB), None), 30)

    def find(self, role, name=None, starts=None, root=None, visible=True):
        for node in nodes(root or self.document()):
            if node.get_role() != role:
                continue
            # Names are compared without case: the page shows some labels in capitals.
            label = (node.get_name() or "").casefold()
            if name is not None and label != name.casefold():
                continue
            if starts is not None and not label.startswith(starts.casefold()):
                continue
            if visible and not showing(node):
                continue
            return node
        return None

    def wait(self, what, role, name=None, starts=None, enabled=True, seconds=60):
        def check():
            node = self.find(role, name, starts)
            if node is None or (enabled and not has_state(node, Atspi.StateType.ENABLED)):
                return None
            return node
        return wait_for(what, check, seconds)

    def press(self, node):
        action = node.get_action_iface()
        if action is None or action.get_n_actions() == 0:
            raise Failed(f"{node.get_name()!r} has no action")
        action.do_action(0)

    def menu(self, name):
        item = wait_for(f"menu item {name}", lambda: next(
            (n for n in nodes(self.app) if n.get_role() == Atspi.Role.MENU_ITEM and n.get_name() == name), None))
        self.press(item)

    def texts(self):
        """The visible text of the page, one accessible a line."""
        lines = []
        for node in nodes(self.document()):
            text = node.get_text_iface()
            if text is not None and showing(node):
                value = text.get_text(0, text.get_character_count())
                if value and value.strip():
                    lines.append(value.strip())
        return lines

    def focus_newest_window(self):
        """Gives keyboard focus to this program's newest window (a dialog); there is no window manager."""
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                               capture_output=True, text=True).stdout.split()
        if not found:
            raise Failed("no window of Porterly to focus")
        subprocess.run(["xdotool", "windowfocus", "--sync", found[-1]], check=True)

    def key(self, *keys):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *keys], check=True)

    def type(self, text):
        subprocess.run(["xdotool", "type", "--delay", "5", "--clearmodifiers", text], check=True)

    def fill(self, entry, value):
        """Types value into a page field, again until the field reads it whole (keys can be lost on a busy machine)."""
        def typed():
            entry.get_component_iface().grab_focus()
            time.sleep(0.2)
            self.key("ctrl+a")
            self.type(value)
            time.sleep(0.3)
            text = entry.get_text_iface()
            return text.get_text(0, text.get_character_count()) == value
        wait_for(f"{value!r} in the field", typed, 60, 0.5)

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        subprocess.run(["import", "-window", "root", path], check=True)

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()


def temporary_home():
    return tempfile.mkdtemp(prefix="porterly-window-")
