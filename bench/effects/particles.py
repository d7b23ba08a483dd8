"""The particle workload of effects_bench.cpp in pygame."""
import os
import random

os.environ.update(SDL_VIDEODRIVER="dummy", PYGAME_HIDE_SUPPORT_PROMPT="1")
import pygame

WIDTH, HEIGHT, SIDE, COUNT, FRAMES, STEP = 1280, 720, 16, 10000, 400, 0.016

screen = pygame.display.set_mode((WIDTH, HEIGHT), depth=32)
spark = pygame.Surface((SIDE, SIDE), pygame.SRCALPHA)
spark.fill((255, 128, 64, 128))
particles = [[random.uniform(0, WIDTH), random.uniform(0, HEIGHT),
              random.uniform(-1, 1), random.uniform(-1, 1)] for _ in range(COUNT)]

for _ in range(FRAMES):
    for particle in particles:
        particle[0] += particle[2] * STEP
        particle[1] += particle[3] * STEP
    screen.fill(0)
    screen.blits([(spark, (x, y)) for x, y, _, _ in particles], False)
