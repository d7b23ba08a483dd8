# A grid game: a board in two dimensions grown by counting each cell's neighbours, then its regions
# found by a flood fill that keeps a queue of cells.
SIZE = 40


def main():
    board = [[0] * SIZE for _ in range(SIZE)]
    grown = [[0] * SIZE for _ in range(SIZE)]
    seen = [[0] * SIZE for _ in range(SIZE)]
    seed = 1
    for y in range(SIZE):
        for x in range(SIZE):
            seed = seed * 48271 % 2147483647
            board[y][x] = 1 if seed % 100 < 40 else 0
    queue = []
    step_x = [0, 0, -1, 1]
    step_y = [-1, 1, 0, 0]
    check = 0
    for generation in range(1, 201):
        for y in range(SIZE):
            for x in range(SIZE):
                neighbours = 0
                for dy in range(-1, 2):
                    for dx in range(-1, 2):
                        ny = y + dy
                        nx = x + dx
                        if (dy != 0 or dx != 0) and ny >= 0 and ny < SIZE and nx >= 0 and nx < SIZE:
                            neighbours += board[ny][nx]
                if neighbours == 3 or (neighbours == 2 and board[y][x] == 1):
                    grown[y][x] = 1
                else:
                    grown[y][x] = 0
        board, grown = grown, board
        regions = 0
        largest = 0
        for y in range(SIZE):
            for x in range(SIZE):
                if board[y][x] == 1 and seen[y][x] != generation:
                    regions += 1
                    seen[y][x] = generation
                    queue = [y * SIZE + x]
                    head = 0
                    while head < len(queue):
                        cell = queue[head]
                        head += 1
                        cy = cell // SIZE
                        cx = cell % SIZE
                        for d in range(4):
                            ny = cy + step_y[d]
                            nx = cx + step_x[d]
                            if ny >= 0 and ny < SIZE and nx >= 0 and nx < SIZE:
                                if board[ny][nx] == 1 and seen[ny][nx] != generation:
                                    seen[ny][nx] = generation
                                    queue.append(ny * SIZE + nx)
                    if len(queue) > largest:
                        largest = len(queue)
        check = (check * 31 + regions * 1000 + largest) % 1000000007
    print(check)


main()
