#!/usr/bin/env python3
"""A conversion's worker is killed while it publishes the copy; the real Porterly window lists the
interrupted job under Recent jobs & recovery, and recovering it finishes the copy safely.
Usage: recover_in_window.py <porterly> <samples dir> <screenshot path>; under xvfb-run and dbus-run-session."""
import glob
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

from window_driver import Atspi, Failed, Window, temporary_home, wait_for
from convert_in_window import choose_project, choose_new_copy_destination


def workers_of(folder):
    """The processes running `porterly --worker <folder>`."""
    wanted = b"--worker\0" + folder.encode() + b"\0"
    pids = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                if wanted in f.read():
                    pids.append(int(entry))
        except OSError:
            continue
    return pids


def kill_during_publication(jobs, known, stop):
    """Watches for a new job's publication pointer and kills its worker at once; gives the job folder."""
    while not stop.is_set():
        for pointer in glob.glob(os.path.join(jobs, "*", "publication.json")):
            folder = os.path.dirname(pointer)
            if folder in known:
                continue
            known.add(folder)
            found = workers_of(folder)
            for pid in found:
                os.kill(pid, signal.SIGKILL)
            return folder if found else None
        time.sleep(0.0005)
    return None


def main(executable, samples, screenshot):
    home = temporary_home()
    projects = os.path.join(home, "projects")
    os.makedirs(projects)
    source = os.path.join(projects, "Song.rpp")
    shutil.copyfile(os.path.join(samples, "rpp", "perlence-rpp__vst.RPP"), source)
    jobs = os.path.join(home, "data", "studio.fernhollow.porterly", "jobs")
    window = Window(executable, home)
    try:
        choose_project(window, source)
        choose_new_copy_destination(window)
        known = set()
        interrupted = None
        for attempt in range(6):
            window.press(window.wait("the Review project button", Atspi.Role.PUSH_BUTTON, "Review project"))
            window.wait("the reviewed project", Atspi.Role.HEADING, "Project reviewed", enabled=False, seconds=120)
            known.update(glob.glob(os.path.join(jobs, "*")))
            # A new folder each time: the one suggested may be taken by the copy of an earlier attempt.
            output = window.wait("the output field", Atspi.Role.ENTRY, "New copy location")
            window.fill(output, os.path.join(projects, f"Attempt {attempt + 1}"))
            box = window.wait("the limits checkbox", Atspi.Role.CHECK_BOX, "I understand the playback and editing limits.")
            if not box.get_state_set().contains(Atspi.StateType.CHECKED):
                window.press(box)
            stop = threading.Event()
            result = {}
            watcher = threading.Thread(target=lambda: result.setdefault("job", kill_during_publication(jobs, known, stop)))
            watcher.start()
            window.press(window.wait("an enabled Convert button", Atspi.Role.PUSH_BUTTON, starts="Convert"))
            # The copy was published before the kill, or the window explains the stopped job.
            def ended():
                if window.find(Atspi.Role.PUSH_BUTTON, "Open project"):
                    return "done"
                if window.find(Atspi.Role.PUSH_BUTTON, "Back to transfer →"):
                    time.sleep(1)  # the recovery offer follows the explanation
                    return "recover" if window.find(Atspi.Role.PUSH_BUTTON, "Recover this conversion") else "stopped"
                return None
            outcome = wait_for("the end of the conversion", ended, 180)
            stop.set()
            watcher.join()
            print(f"attempt {attempt + 1}: {outcome}, killed job {result.get('job')}")
            if outcome == "recover" and result.get("job"):
                interrupted = result["job"]
                break
            if outcome == "stopped":
                window.press(window.wait("the way back", Atspi.Role.PUSH_BUTTON, "Back to transfer →"))
        if interrupted is None:
            raise Failed("no attempt caught the worker during its publication")

        # Recent jobs lists it as unfinished; checking its status offers the recovery.
        window.press(window.wait("the Jobs button", Atspi.Role.PUSH_BUTTON, starts="Recent jobs and recovery"))
        check = window.wait("the Check status action", Atspi.Role.PUSH_BUTTON, starts="Check")
        window.press(check)
        window.press(window.wait("the recovery button", Atspi.Role.PUSH_BUTTON, "Recover this conversion"))
        window.wait("the recovered result", Atspi.Role.HEADING, starts="Recover", enabled=False, seconds=180)
        time.sleep(2)
        window.screenshot(screenshot)
        lines = window.texts()
        print("after recovery:", " | ".join(lines[:40]))
        state = subprocess.run([executable, "--check-job", interrupted], capture_output=True, text=True, env=window.env)
        print("check-job:", state.stdout[:400])
        if '"phase": "finished"' not in state.stdout and '"phase":"finished"' not in state.stdout:
            raise Failed("the recovered job is not finished")
        return 0
    except Failed as failure:
        window.screenshot(screenshot)
        print("FAIL:", failure)
        print("page:", " | ".join(window.texts()[:60]))
        return 1
    finally:
        window.close()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
