# Movers: game objects whose own methods read and write their members, called on each in a tick.
class Mover:
    __slots__ = ("x", "y", "vx", "vy", "bounces")

    def __init__(self):
        self.x = 0
        self.y = 0
        self.vx = 0
        self.vy = 0
        self.bounces = 0

    def place(self, seed):
        self.x = seed % 640
        self.y = seed // 640 % 480
        self.vx = seed % 9 - 4
        self.vy = seed % 7 - 3

    def bounce(self):
        self.bounces += 1

    def move(self):
        self.x += self.vx
        self.y += self.vy
        if self.x < 0 or self.x >= 640:
            self.vx = -self.vx
            self.bounce()
        if self.y < 0 or self.y >= 480:
            self.vy = -self.vy
            self.bounce()

    def is_near(self, px, py):
        dx = self.x - px
        dy = self.y - py
        return dx * dx + dy * dy < 10000


def main():
    movers = []
    seed = 1
    for i in range(500):
        seed = seed * 48271 % 2147483647
        movers.append(Mover())
        movers[i].place(seed)
    near = 0
    for tick in range(1, 3001):
        for mover in movers:
            mover.move()
            if mover.is_near(320, 240):
                near += 1
    bounces = 0
    for mover in movers:
        bounces += mover.bounces
    print(near * 100000 + bounces)


main()
