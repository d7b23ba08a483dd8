# Actors of four classes behind an abstract base, each updated by a method call in every tick.
class Actor:
    def __init__(self):
        self.x = 0
        self.energy = 0

    def update(self, tick):
        raise NotImplementedError


class Walker(Actor):
    def update(self, tick):
        self.x = (self.x + 1) % 1000
        return self.x


class Jumper(Actor):
    def update(self, tick):
        if tick % 3 == 0:
            self.x = (self.x + 7) % 1000
        return self.x + self.energy


class Sleeper(Actor):
    def update(self, tick):
        self.energy += 1
        if self.energy > 9:
            self.energy = 0
        return self.energy


class Runner(Actor):
    def update(self, tick):
        self.x = (self.x + tick) % 1000
        return self.x // 2


def main():
    actors = []
    for i in range(400):
        if i % 4 == 0:
            actor = Walker()
        elif i % 4 == 1:
            actor = Jumper()
        elif i % 4 == 2:
            actor = Sleeper()
        else:
            actor = Runner()
        actor.energy = i % 5
        actors.append(actor)
    total = 0
    for tick in range(1, 2501):
        for actor in actors:
            total += actor.update(tick)
    print(total)


main()
