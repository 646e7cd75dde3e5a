#!/usr/bin/env python3
"""scripts/desktop.sh (through scripts/run.sh) builds with as many jobs as CMAKE_BUILD_PARALLEL_LEVEL asks
when it is set, and one a processor when not. The scripts run from a copy of the tree's scripts folder
whose set-up installs nothing, with a cmake on the PATH that notes its words and stops at the build."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

SCRIPTS = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts")

FAKE_CMAKE = """#!/bin/sh
echo "$*" >> "$CMAKE_WORDS"
case "$1" in --build) exit 1 ;; esac
exit 0
"""


def executable(path, text):
    with open(path, "w") as out:
        out.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


class BuildJobsTest(unittest.TestCase):
    def test_the_build_takes_the_asked_number_of_jobs(self):
        cases = [
            # (why, CMAKE_BUILD_PARALLEL_LEVEL or None, jobs expected)
            ("the level set by the person", "3", "3"),
            ("no level set: one job a processor", None, str(len(os.sched_getaffinity(0)))),
        ]
        for why, level, jobs in cases:
            with self.subTest(why), tempfile.TemporaryDirectory() as root:
                scripts = os.path.join(root, "scripts")
                os.makedirs(scripts)
                for name in ("desktop.sh", "run.sh"):
                    shutil.copy(os.path.join(SCRIPTS, name), scripts)
                executable(os.path.join(scripts, "setup.sh"), "#!/bin/sh\nexit 0\n")
                tools = os.path.join(root, "tools")
                os.makedirs(tools)
                executable(os.path.join(tools, "cmake"), FAKE_CMAKE)
                words = os.path.join(root, "cmake-words.txt")
                env = {k: v for k, v in os.environ.items() if k != "CMAKE_BUILD_PARALLEL_LEVEL"}
                env.update(PATH=tools + os.pathsep + env.get("PATH", ""), CMAKE_WORDS=words, DISPLAY=":99",
                           SD_RUN_BUILD_DIR=os.path.join(root, "build"))
                if level is not None:
                    env["CMAKE_BUILD_PARALLEL_LEVEL"] = level
                done = subprocess.run(["bash", os.path.join(scripts, "desktop.sh")], env=env,
                                      capture_output=True, text=True, timeout=60)
                self.assertNotEqual(done.returncode, 0, "the fake build fails and ends the script")
                with open(words) as f:
                    builds = [line.split() for line in f if line.startswith("--build")]
                self.assertEqual(len(builds), 1, done.stderr)
                self.assertIn("-j", builds[0])
                self.assertEqual(builds[0][builds[0].index("-j") + 1], jobs)


if __name__ == "__main__":
    unittest.main()
