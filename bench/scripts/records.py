# Records: a list of objects with slots, each stepped and bounced inside a box.
class Particle:
    __slots__ = ("x", "y", "vx", "vy")

    def __init__(self, x, y, vx, vy):
        self.x = x
        self.y = y
        self.vx = vx
        self.vy = vy


def main():
    particles = []
    seed = 1
    for i in range(1000):
        seed = seed * 48271 % 2147483647
        particles.append(Particle(seed % 1000, seed // 1000 % 1000, seed % 7 - 3, seed % 5 - 2))
    bounces = 0
    for tick in range(1, 2001):
        for i in range(1000):
            p = particles[i]
            p.x += p.vx
            p.y += p.vy
            if p.x < 0 or p.x >= 1000:
                p.vx = -p.vx
                bounces += 1
            if p.y < 0 or p.y >= 1000:
                p.vy = -p.vy
                bounces += 1
    total = 0
    for i in range(1000):
        total += particles[i].x + particles[i].y
    print(total * 1000 + bounces)


main()
