#!/usr/bin/env python3
"""Writes a runner script of a long, busy game at 60 passes a second: the turret turned
and fired from the keyboard and by dragging on the arena, until the ball explodes and a
name is typed. Seeded, so the script is the same every time."""
import random
import sys

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 7)
out = []
def frames(n):
    # 60 passes a second: 16 or 17 ms each, as a display's refresh gives them.
    for _ in range(n):
        out.append("frame-ms %d" % (17 if rng.random() < 2 / 3 else 16))
        out.append("frames 1")
def key(vk, hold=1):
    out.append("key-down %d" % vk); frames(hold)
    out.append("key-up %d" % vk); frames(1)

frames(3)
key(13); key(13)          # past the Intro, Play Game
frames(100)
key(13)                    # New Game in the pause menu
key(80)                    # P: the game starts
for _ in range(int(sys.argv[2]) if len(sys.argv) > 2 else 900):
    r = rng.random()
    if r < 0.35:
        key(rng.choice([37, 39]), rng.randint(2, 20))
    elif r < 0.7:
        key(13, rng.randint(1, 3))
    elif r < 0.8:
        x, y = rng.randint(20, 220), rng.randint(60, 300)
        out.append("stylus-down %d %d" % (x, y)); frames(1)
        for _ in range(rng.randint(3, 15)):
            x = max(0, min(239, x + rng.randint(-12, 12)))
            y = max(0, min(319, y + rng.randint(-12, 12)))
            out.append("stylus-move %d %d" % (x, y)); frames(1)
        out.append("stylus-up"); frames(1)
    else:
        frames(rng.randint(5, 40))
frames(600)
for vk in (86, 66, 65, 13):  # a name, then Done
    key(vk)
frames(30)
out.append("state")
print("\n".join(out))
