# Real arithmetic through calls with Real parameters and global Real arrays: rays meet spheres.
from math import sqrt

sphere_count = 8
centre_x = [0.0] * sphere_count
centre_y = [0.0] * sphere_count
centre_z = [0.0] * sphere_count
radius = [0.0] * sphere_count


def distance_to(x, y, z, sphere):
    cx = centre_x[sphere]
    cy = centre_y[sphere]
    cz = centre_z[sphere]
    along = cx * x + cy * y + cz * z
    square = cx * cx + cy * cy + cz * cz - radius[sphere] * radius[sphere]
    reach = along * along - square
    if reach < 0.0:
        return -1.0
    return along - sqrt(reach)


def shade(x, y, z):
    nearest = 1000.0
    hit = -1
    for sphere in range(0, sphere_count):
        distance = distance_to(x, y, z, sphere)
        if distance > 0.0 and distance < nearest:
            nearest = distance
            hit = sphere
    if hit < 0:
        return 0.0
    return (hit + 1) / nearest


def main():
    total = 0.0
    for sphere in range(0, sphere_count):
        centre_x[sphere] = sphere * 0.75 - 2.5
        centre_y[sphere] = (sphere % 3) * 0.5 - 0.5
        centre_z[sphere] = 6.0 + sphere * 0.5
        radius[sphere] = 0.5 + (sphere % 2) * 0.25
    for row in range(0, 240):
        for column in range(0, 320):
            x = column / 160.0 - 1.0
            y = row / 160.0 - 0.75
            length = sqrt(x * x + y * y + 1.0)
            total += shade(x / length, y / length, 1.0 / length)
    print(round(total * 1000))


main()
