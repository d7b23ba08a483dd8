# Recursive calls.
def fibonacci(n):
    if n < 2:
        return n
    return fibonacci(n - 1) + fibonacci(n - 2)


def divisor(a, b):
    if b == 0:
        return a
    return divisor(b, a % b)


def main():
    total = fibonacci(31)
    for i in range(1, 100001):
        total += divisor(i, 360360)
    print(total)


main()
