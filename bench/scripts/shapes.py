# Instances with virtual calls.
class Shape:
    def __init__(self):
        self.size = 0

    def grow(self, amount):
        self.size = (self.size + amount) % 100


class Square(Shape):
    def area(self):
        return self.size * self.size


class Triangle(Shape):
    def area(self):
        return self.size * self.size // 2


def visit(shape, amount):
    shape.grow(amount)
    return shape.area()


def main():
    total = 0
    for round in range(1, 50001):
        square = Square()
        triangle = Triangle()
        for i in range(1, 11):
            total += visit(square, round + i) + visit(triangle, i)
    print(total)


main()
