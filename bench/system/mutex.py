import threading

mutex = threading.RLock()
total = 0


def count():
    global total
    for _ in range(200000):
        mutex.acquire()
        total += 1
        mutex.release()


other = threading.Thread(target=count)
other.start()
count()
other.join()
