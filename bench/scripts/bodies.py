# Real arithmetic on structure members: bodies that attract each other.
from math import sqrt


class Body:
    def __init__(self):
        self.x = 0.0
        self.y = 0.0
        self.vx = 0.0
        self.vy = 0.0
        self.mass = 0.0


def advance(bodies, count, time):
    for i in range(0, count):
        a = bodies[i]
        for j in range(i + 1, count):
            b = bodies[j]
            dx = a.x - b.x
            dy = a.y - b.y
            square = dx * dx + dy * dy + 0.5
            pull = time / (square * sqrt(square))
            a.vx -= dx * b.mass * pull
            a.vy -= dy * b.mass * pull
            b.vx += dx * a.mass * pull
            b.vy += dy * a.mass * pull
        a.x += a.vx * time
        a.y += a.vy * time


def main():
    bodies = []
    for i in range(0, 8):
        bodies.append(body := Body())
        body.x = i * 1.5
        body.y = i * i * 0.25
        body.mass = i + 1.0
    for tick in range(1, 25001):
        advance(bodies, 8, 0.0001)
    position = round(bodies[0].x * 1000000)
    print(position)


main()
