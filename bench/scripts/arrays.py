# Array loops: a sieve and an insertion sort.
def count_primes(limit):
    crossed = []
    for i in range(0, limit + 1):
        crossed.append(0)
    count = 0
    for i in range(2, limit + 1):
        if crossed[i] == 0:
            count += 1
            for j in range(i * i, limit + 1, i):
                crossed[j] = 1
    return count


def sort(values, count):
    for i in range(1, count):
        value = values[i]
        j = i - 1
        while j >= 0 and values[j] > value:
            values[j + 1] = values[j]
            j -= 1
        values[j + 1] = value


def main():
    total = 0
    for round in range(1, 21):
        total += count_primes(50000)
    values = []
    seed = 1
    for i in range(1, 3001):
        seed = seed * 48271 % 2147483647
        values.append(seed % 100000)
    sort(values, 3000)
    print(total + values[1500])


main()
