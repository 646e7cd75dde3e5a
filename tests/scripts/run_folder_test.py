#!/usr/bin/env python3
"""Runs scripts/run-folder.sh a second time while a program runs from the folder it laid out the first
time. The program is played by a small process that holds what a running scandesk holds: the
installed libraries mapped into its memory (as loaded code is), a lock in the runtime folder, and the
run folder's paths in its environment. The second start is refused, naming the running program and
its port, and leaves all of it as it was; with nobody running, the runtime folder is made anew, also
when the caller's own environment names the folder."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "../../scripts/run-folder.sh")

LIBRARIES = ["libtwain_32.so", "netsource.ds", "libcompactpdf.so", "compactpdf.ini", "nlay200.cfg"]
# Where each built file lands in the run folder.
INSTALLED = {
    "libtwain_32.so": "windows/TWAIN_32.dll",
    "netsource.ds": "windows/twain_32/netsource.ds",
    "libcompactpdf.so": "windows/libcompactpdf.so",
    "nlay200.cfg": "windows/nlay200.cfg",
}

# The running program: maps the files it is given, takes a lock in the runtime folder, says "ready",
# and at a line on its input answers what it sees then: the bytes of each mapping and whether the
# lock's file is still the one it holds; it runs on until its input ends.
HOLDER = r"""
import fcntl, json, mmap, os, sys
run, mapped = sys.argv[1], sys.argv[2:]
maps = []
for name in mapped:
    with open(os.path.join(run, name), "rb") as f:
        maps.append(mmap.mmap(f.fileno(), 0, prot=mmap.PROT_READ))
lock_path = os.path.join(run, "runtime", "source.lock")
lock = open(lock_path, "w")
fcntl.flock(lock, fcntl.LOCK_EX)
print("ready", flush=True)
sys.stdin.readline()
try:
    same = os.stat(lock_path).st_ino == os.fstat(lock.fileno()).st_ino
except FileNotFoundError:
    same = False
print(json.dumps({"mapped": {n: m[:].decode() for n, m in zip(mapped, maps)}, "lock kept": same}), flush=True)
sys.stdin.readline()
"""


def build_files(build, version):
    os.makedirs(os.path.join(build, "lib"), exist_ok=True)
    for name in LIBRARIES:
        # Of one length in every version, as a rebuilt library often is: a copy in place would then
        # change the running program's pages without a trace in the file's size.
        with open(os.path.join(build, "lib", name), "w") as out:
            out.write(f"{name} of build {version}")


def read(path):
    with open(path) as f:
        return f.read()


class RunFolderTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.build = os.path.join(self.dir.name, "build")
        self.run_folder = os.path.join(self.dir.name, "run")
        build_files(self.build, 1)
        self.assertEqual(self.lay("fresh").returncode, 0)

    def tearDown(self):
        self.dir.cleanup()

    def lay(self, kind, port="8470", env=None):
        return subprocess.run(["bash", SCRIPT, self.build, self.run_folder, port, kind],
                              capture_output=True, text=True, env=env)

    def start_holder(self, mapped, env):
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, self.run_folder, *mapped], env=env,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(holder.wait)
        self.addCleanup(holder.kill)
        self.assertEqual(holder.stdout.readline().strip(), "ready")
        return holder

    def test_a_second_start_is_refused_while_a_program_runs_from_the_folder(self):
        windows = os.path.join(self.run_folder, "windows")
        profile = os.path.join(self.run_folder, "data/Lumora Hub/netsource.INI")
        plain = {k: v for k, v in os.environ.items() if k not in ("SD_WINDOWS_DIR", "XDG_RUNTIME_DIR")}
        mapped = list(INSTALLED.values())
        cases = [
            # (why, files the program has loaded, its environment)
            ("a program in the middle of a scan: the manager, the source and the library loaded",
             mapped, plain),
            ("a program started on the folder that has loaded nothing yet",
             [], {**plain, "SD_WINDOWS_DIR": windows,
                  "XDG_RUNTIME_DIR": os.path.join(self.run_folder, "runtime")}),
        ]
        for why, loaded, env in cases:
            with self.subTest(why):
                build_files(self.build, 1)
                self.assertEqual(self.lay("keep", "8470").returncode, 0)
                holder = self.start_holder(loaded, env)
                try:
                    build_files(self.build, 2)
                    for kind in ("keep", "fresh"):
                        # A second start on another port would have the running source's profile name
                        # it, and the running program's scanner be another one at its next open.
                        refused = self.lay(kind, "8471")
                        self.assertNotEqual(refused.returncode, 0, refused.stdout + refused.stderr)
                        self.assertIn(f"scandesk already runs from {self.run_folder} (process {holder.pid}) "
                                      "with the simulator on 127.0.0.1:8470", refused.stderr)
                        # Nothing the running program uses has changed.
                        self.assertIn("http port=8470", read(profile))
                        self.assertNotIn("8471", read(profile))
                        for built, installed in INSTALLED.items():
                            self.assertEqual(read(os.path.join(self.run_folder, installed)), f"{built} of build 1")
                    holder.stdin.write("look\n")
                    holder.stdin.flush()
                    seen = json.loads(holder.stdout.readline())
                    for built, installed in INSTALLED.items():
                        if installed in loaded:
                            self.assertEqual(seen["mapped"][installed], f"{built} of build 1", installed)
                    self.assertTrue(seen["lock kept"], "the runtime folder was made anew under the program")
                finally:
                    # A holder left running would keep its lock from the next case's holder.
                    holder.kill()
                    holder.wait()
                # Once it has ended, the next start lays the folder out with its own port.
                done = self.lay("keep", "8471")
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn("http port=8471", read(profile))

    def test_a_start_whose_program_is_not_up_yet_holds_the_folder(self):
        # A start lays the folder out, then starts its simulator and scandesk: in between nothing
        # runs from the folder yet, and a second start made then must not change it either.
        profile = os.path.join(self.run_folder, "data/Lumora Hub/netsource.INI")
        first = subprocess.Popen(["bash", "-c", 'bash "$0" "$@" > /dev/null && echo laid && read -r _',
                                  SCRIPT, self.build, self.run_folder, "8470", "keep"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.addCleanup(first.wait)
        self.addCleanup(first.kill)
        self.assertEqual(first.stdout.readline().strip(), "laid")
        refused = self.lay("keep", "8471")
        self.assertNotEqual(refused.returncode, 0, refused.stdout + refused.stderr)
        self.assertIn(f"scandesk already runs from {self.run_folder} (process {first.pid}) "
                      "with the simulator on 127.0.0.1:8470", refused.stderr)
        self.assertIn("http port=8470", read(profile))
        first.stdin.write("\n")
        first.stdin.flush()
        self.assertEqual(first.wait(), 0)
        # Once that start has ended, the next one lays the folder out with its own port.
        done = self.lay("keep", "8471")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("http port=8471", read(profile))

    def test_two_starts_made_at_once_take_turns(self):
        # Each start stays up after laying the folder out, as a desktop start does while its scandesk
        # runs. Copying the libraries is made slow, so that a second start that did not wait for the
        # first would look at the folder before the first has marked it, and both would lay it out.
        slow = os.path.join(self.dir.name, "slow-bin")
        os.makedirs(slow)
        with open(os.path.join(slow, "cp"), "w") as out:
            out.write('#!/bin/sh\nsleep 0.4\nexec /bin/cp "$@"\n')
        os.chmod(os.path.join(slow, "cp"), 0o755)
        env = {**os.environ, "PATH": slow + os.pathsep + os.environ["PATH"]}
        starts = []
        for port in ("8470", "8471"):
            start = subprocess.Popen(["bash", "-c", 'bash "$0" "$@" && echo laid; echo done; read -r _',
                                      SCRIPT, self.build, self.run_folder, port, "keep"], env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     text=True)
            self.addCleanup(start.wait)
            self.addCleanup(start.kill)
            starts.append(start)
        outcomes = []
        for start in starts:
            lines = []
            while not lines or lines[-1] != "done":
                lines.append(start.stdout.readline().strip())
            outcomes.append("laid" in lines)
        self.assertEqual(sorted(outcomes), [False, True], "exactly one of two starts made at once lays the folder out")
        winner, loser = (starts[0], starts[1]) if outcomes[0] else (starts[1], starts[0])
        port = "8470" if winner is starts[0] else "8471"
        for start in starts:
            start.stdin.write("\n")
            start.stdin.flush()
            start.wait()
        self.assertIn(f"scandesk already runs from {self.run_folder} (process {winner.pid}) "
                      f"with the simulator on 127.0.0.1:{port}", loser.stderr.read())
        self.assertIn(f"http port={port}", read(os.path.join(self.run_folder, "data/Lumora Hub/netsource.INI")))

    def test_the_script_never_counts_itself_nor_what_started_it(self):
        # The caller's shell names the folder (a person who exported the variables of a run), so the
        # script, its subshells and the commands they run all have them in their environment.
        env = {**os.environ, "SD_WINDOWS_DIR": os.path.join(self.run_folder, "windows"),
               "XDG_RUNTIME_DIR": os.path.join(self.run_folder, "runtime")}
        stale = os.path.join(self.run_folder, "runtime", "source.lock")
        for kind, said in (("keep", "what a person made kept"), ("fresh", "laid out anew")):
            with self.subTest(kind):
                with open(stale, "w") as out:
                    out.write("left by a program that ended")
                # Started through a shell that has the variables too, as scripts/run.sh starts it.
                done = subprocess.run(["bash", "-c", 'bash "$@"; exit $?', "sh", SCRIPT, self.build,
                                       self.run_folder, "8470", kind], capture_output=True, text=True, env=env)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(said, done.stdout)
                self.assertFalse(os.path.exists(stale), "the runtime folder is new: nobody runs from the folder")

    def test_with_nobody_running_the_runtime_folder_is_new(self):
        stale = os.path.join(self.run_folder, "runtime", "source.lock")
        with open(stale, "w") as out:
            out.write("left by a program that ended")
        for kind, said in (("keep", "what a person made kept"), ("fresh", "laid out anew")):
            with self.subTest(kind):
                done = self.lay(kind)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(said, done.stdout)
                self.assertTrue(os.path.isdir(os.path.join(self.run_folder, "runtime")))
                self.assertFalse(os.path.exists(stale))


if __name__ == "__main__":
    unittest.main()
