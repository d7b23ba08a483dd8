# A state machine: a chain of tests on the state, and in each state a chain on the event.
def main():
    state = 0
    seed = 1
    score = 0
    for i in range(1, 3000001):
        seed = seed * 48271 % 2147483647
        event = seed % 5
        if state == 0:
            if event == 0:
                state = 1
            elif event == 1:
                state = 3
            else:
                score += 1
        elif state == 1:
            if event == 0:
                state = 2
            elif event == 1:
                state = 3
            elif event == 2:
                state = 0
            else:
                score += 2
        elif state == 2:
            if event == 1:
                state = 3
            elif event == 2:
                state = 1
            elif event == 4:
                score -= 2
            else:
                score += 3
        elif state == 3:
            if event == 3:
                score += 5
            else:
                state = 4
        else:
            if event == 0 or event == 1:
                state = 0
                score -= 1
            else:
                score += 1
    print(score * 10 + state)


main()
