# Particles: an emitter adds sparks to a list of objects in every frame; each one falls, bounces
# off the floor and is removed when its life runs out, the last spark taking its place.
class Particle:
    __slots__ = ("x", "y", "vx", "vy", "life")

    def __init__(self, x, y, vx, vy, life):
        self.x = x
        self.y = y
        self.vx = vx
        self.vy = vy
        self.life = life


def main():
    particles = []
    seed = 1
    bounces = 0
    for frame in range(1, 801):
        for k in range(10):
            seed = seed * 48271 % 2147483647
            particles.append(Particle(320.0, 100.0, (seed % 200 - 100) * 0.05,
                                      (seed // 200 % 100) * -0.04, 1.0 + seed % 50 * 0.02))
        for p in particles:
            p.vy += 0.15
            p.x += p.vx
            p.y += p.vy
            if p.y > 400.0:
                p.y = 800.0 - p.y
                p.vy = p.vy * -0.6
                bounces += 1
            p.life -= 0.01
        i = 0
        while i < len(particles):
            if particles[i].life <= 0.0:
                particles[i] = particles[-1]
                particles.pop()
            else:
                i += 1
    total = 0.0
    for p in particles:
        total += p.x + p.y
    print(len(particles), bounces, round(total * 1000))


main()
