#!/usr/bin/env python3
"""Runs a command while stopping it, now and then, for a while: what a busy machine does to a test.

Every process of the command (its process group: ctest and the tests it starts, say) is stopped with
SIGSTOP at random moments and continued after a random pause, so each of them finds its clock jumped
ahead in any step. A test that holds only when it is never descheduled fails here within a few runs,
where on a quiet machine it passes for weeks.

Usage: scripts/stall.py [--run MS] [--stop MS] [--seed N] -- command [arguments...]
  --run MS   longest time the command runs between two stops (default 300)
  --stop MS  longest stop (default 400)
Exits with the command's status.
"""
import argparse
import os
import random
import signal
import subprocess
import sys
import time


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--run", type=int, default=300)
    parser.add_argument("--stop", type=int, default=400)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command")
    chance = random.Random(args.seed)
    child = subprocess.Popen(command, start_new_session=True)
    stops = 0
    try:
        while child.poll() is None:
            time.sleep(chance.uniform(0.01, args.run / 1000))
            if child.poll() is not None:
                break
            os.killpg(child.pid, signal.SIGSTOP)
            stops += 1
            time.sleep(chance.uniform(0.01, args.stop / 1000))
            os.killpg(child.pid, signal.SIGCONT)
    except ProcessLookupError:
        pass
    finally:
        try:
            os.killpg(child.pid, signal.SIGCONT)
        except ProcessLookupError:
            pass
    code = child.wait()
    print(f"stall.py: stopped the command {stops} times", file=sys.stderr)
    return code if code >= 0 else 128 - code


if __name__ == "__main__":
    sys.exit(main())
