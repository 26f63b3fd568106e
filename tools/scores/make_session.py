#!/usr/bin/env python3
"""Writes a runner script of a three-minute session at 60 passes a second for the score
server's load test: a game played busily from the keyboard (turning and firing) for a
while, left alone until the ball has surely exploded, a name typed, and the rest of the
three minutes in the menus. Keyboard only, so that no tap can leave the game early: every
seed gives a game that ends. Usage: make_session.py SEED"""
import random
import sys

rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
out = []
passes = 0


def frames(n):
    global passes
    # 60 passes a second: 16 or 17 ms each, as a display's refresh gives them.
    for _ in range(n):
        out.append("frame-ms %d" % (17 if rng.random() < 2 / 3 else 16))
        out.append("frames 1")
    passes += n


def key(vk, hold=1):
    out.append("key-down %d" % vk)
    frames(hold)
    out.append("key-up %d" % vk)
    frames(1)


frames(3)
key(13)
key(13)  # past the Intro, Play Game
frames(100)
key(13)  # New Game in the pause menu
key(80)  # P: the game starts
busy_until = passes + rng.randint(15, 25) * 60
while passes < busy_until:
    r = rng.random()
    if r < 0.45:
        key(rng.choice([37, 39]), rng.randint(2, 20))
    elif r < 0.85:
        key(13, rng.randint(1, 3))
    else:
        frames(rng.randint(5, 40))
frames(90 * 60)  # the ball explodes untouched well within this
for vk in (rng.randint(65, 90), rng.randint(65, 90), rng.randint(65, 90), 13):
    key(vk)
frames(max(60, 180 * 60 - passes))
print("\n".join(out))
