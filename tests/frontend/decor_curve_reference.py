#!/usr/bin/env python3
"""Integer reference of the main menu's ring curve, written apart from the game code.

Prints the 16.16 points (640 by 480 units) that decorations_test.cpp expects from
MainDecor_PathPoint. Run: python3 tests/frontend/decor_curve_reference.py
"""

ONE = 0x10000
TENSION = 0x20000

SHAPE0 = [(216, 133), (260, 100), (307, 89), (349, 95), (398, 127), (426, 172), (430, 229), (405, 306),
          (340, 314), (261, 315), (266, 279), (286, 224), (252, 194), (207, 197), (177, 192), (192, 176),
          (216, 133), (260, 100), (307, 89)]
SHAPE3 = [(49, 158), (512, 158), (608, 171), (542, 188), (608, 204), (544, 226), (608, 244), (543, 264),
          (587, 294), (110, 301), (27, 283), (85, 264), (25, 247), (87, 224), (24, 206), (87, 185),
          (49, 158), (512, 158), (608, 171)]
ALTERNATE = [(324, 157), (371, 152), (366, 91), (395, 108), (463, 133), (391, 217), (405, 340), (385, 352),
             (366, 276), (361, 330), (374, 337), (356, 356), (239, 357), (225, 341), (245, 320), (246, 244),
             (289, 181), (371, 152), (414, 54)]


def div0(a, b):
    """Integer division toward zero, as C does it."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def point(curve, a):
    if a >= ONE:
        return tuple(c * ONE for c in curve[17])
    if a <= 0:
        return tuple(c * ONE for c in curve[1])
    s = a >> 12
    t = (s + 1) * ONE - 16 * a
    t2 = (t * t) >> 16
    t3 = (t2 * t) >> 16
    k = ONE - TENSION
    out = []
    for axis in range(2):
        p0, p1, p2, p3 = (curve[s + i][axis] for i in range(4))
        m1 = div0((p2 - p0) * k, 2)
        m2 = div0((p3 - p1) * k, 2)
        v = (p2 * (2 * t3 - 3 * t2 + ONE) + p1 * (3 * t2 - 2 * t3) + ((m1 * (t3 - t2)) >> 16)
             + ((m2 * (t - 2 * t2 + t3)) >> 16))
        out.append(v)
    return tuple(out)


CASES = [("gaDecorShapes[0]", SHAPE0, [0x0000, 0x0800, 0x1234, 0x8000, 0x9ABC, 0xFFFF, 0x10000]),
         ("gaDecorShapes[3]", SHAPE3, [0x0800, 0x1234, 0x9ABC, 0xFFFF]),
         ("gaDecorAlternate", ALTERNATE, [0x0800, 0x1234, 0x9ABC])]

if __name__ == "__main__":
    for name, curve, positions in CASES:
        for a in positions:
            x, y = point(curve, a)
            print(f"{{{name}, 0x{a:04X}, {x}, {y}}},")
