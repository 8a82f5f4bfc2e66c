# scripts/run --web's headless run (scripts/web_run.py: the local server,
# the page in Chromium, a screenshot, Esc) writes nothing outside its own
# temporary folders, removed at its end: not in HOME, set or unset (Chromium
# then takes TMPDIR for it), nor in TMPDIR, nor in the caller's XDG folders.
# Needs the page built in VANTOREL_WEB_BUILD.
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
WEB_RUN = os.path.join(HERE, "..", "..", "scripts", "web_run.py")
BUILD = os.environ.get("VANTOREL_WEB_BUILD", "")
XDG = ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR")


def files_in(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder)
                  for d, dirs, names in os.walk(folder) for f in dirs + names)


class OwnFoldersTest(unittest.TestCase):
    def test_a_run_leaves_nothing_in_home_tmpdir_or_xdg_folders(self):
        for home_set in (True, False):
            with self.subTest(home="set" if home_set else "unset"):
                root = tempfile.mkdtemp(prefix="vantorel-own-folders-")
                self.addCleanup(shutil.rmtree, root, True)
                watched = {name: os.path.join(root, name) for name in ("home", "tmp") + XDG}
                for folder in watched.values():
                    os.mkdir(folder, 0o700)
                env = dict(os.environ, TMPDIR=watched["tmp"],
                           **{name: watched[name] for name in XDG})
                env.pop("HOME", None)
                if home_set:
                    env["HOME"] = watched["home"]
                run = subprocess.run([sys.executable, WEB_RUN, BUILD,
                                      os.path.join(root, "screenshot.png")],
                                     env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     timeout=240)
                self.assertEqual(run.returncode, 0, run.stderr.decode())
                for name, folder in watched.items():
                    self.assertEqual(files_in(folder), [], name)


if __name__ == "__main__":
    unittest.main()
