#!/usr/bin/env python3
"""Prints the best time in seconds of Pillow's Image.reduce(3) on the PPM page given, over several runs."""
import sys
import time

from PIL import Image

image = Image.open(sys.argv[1])
image.load()
best = None
for _ in range(7):
    start = time.perf_counter()
    image.reduce(3)
    elapsed = time.perf_counter() - start
    best = elapsed if best is None else min(best, elapsed)
print(f"{best:.6f}")
