#!/usr/bin/env python3
"""A second reading of the 30-byte car state, independent of the game's code: packs a
table of sender values the way the format describes (single-precision arithmetic, each
operation rounded to a 32-bit float), decodes the bytes as a receiver does, and checks
the game's `skarvold-net encode` and `skarvold-net decode` against both.

usage: car_state_reference.py SKARVOLD_NET
"""
import math
import struct
import subprocess
import sys

ONE = 65536


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def fx(v):
    return f32(f32(v) / 65536.0)


def rnd(x):
    """Nearest whole number, halves away from zero."""
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def scaled(ratio, limit):
    if ratio >= 1.0:
        return limit
    if ratio <= -1.0:
        return -limit
    return rnd(f32(ratio * limit))


def fxmul(a, b):
    return (a * b) >> 16


def heading_byte(row):
    x, z = fx(row[0]), fx(row[2])
    h = f32(f32(math.atan2(z, x)) * f32(57.29578))
    if h < 0:
        h = f32(h + 360.0)
    return min(255, max(0, rnd(f32(f32(h / 360.0) * 255.0))))


def tilt_byte(row):
    y = max(-1.0, min(1.0, fx(row[1])))
    t = f32(f32(math.acos(y)) * f32(57.29578))
    return min(255, max(0, rnd(f32(f32(t / 180.0) * 255.0))))


def pack(v):
    out = bytearray(30)

    def put16(at, value):
        struct.pack_into('<H', out, at, value & 0xFFFF)

    put16(0, v['sequence'])
    put16(2, scaled(f32(fx(v['move_x']) / 5.0), 32765))
    put16(4, scaled(f32(fx(v['move_z']) / 5.0), 32765))
    k = fx(fxmul(v['drag_p'], v['drag_q']))
    put16(6, 65530 if k >= 1.0 else 0 if k <= 0 else rnd(f32(k * 65530.0)))
    put16(8, scaled(f32(fx(v['cell_x']) / 128.0), 32765))
    put16(10, scaled(f32(fx(v['cell_z']) / 128.0), 32765))
    put16(12, v['cell'])
    e = fx(v['height'])
    out[14] = 0 if e <= 0 else 255 if e >= 10.0 else rnd(f32(f32(e / 10.0) * 255.0))
    c = fx(v['height'] - v['height_before'])
    out[15] = scaled(f32(c / 5.0), 127) & 0xFF
    out[16], out[17] = heading_byte(v['row0']), tilt_byte(v['row0'])
    out[18], out[19] = heading_byte(v['row2']), tilt_byte(v['row2'])
    for i in range(3):
        out[20 + i] = scaled(f32(fx(v['angular'][i]) * 5.0), 127) & 0xFF
    seg = 0 if v['segment_fraction'] < 0 else min(63, v['segment_fraction'] >> 10)
    out[23] = (v['first_flag'] & 1) | (v['second_flag'] & 1) << 1 | seg << 2
    rp = v['route_point']
    put16(24, 0 if rp < 0 or rp >= 1024 else rp)
    if v['steer_lock'] == 0:
        steer = 63
    else:
        a, lock = v['steer_angle'], v['steer_lock']
        ratio = int((a << 16) / lock) if a >= 0 else -int((-a << 16) / lock)
        whole = f32(f32(f32(fx(ratio) + 1.0) * 63.0) + f32(0.1))
        steer = 0 if whole <= 0 else 126 if whole >= 126 else int(whole)
    lap = v['lap']
    controls = (steer | v['throttle'] << 7 | v['airborne'] << 8 | v['placed'] << 9 | v['paused'] << 10 |
                min(15, abs(lap)) << 11 | (1 << 15 if lap < 0 else 0))
    put16(26, controls)
    return bytes(out)


def decode(s):
    """(exact lines, orientation rows as floats) of what a receiver takes."""
    u16 = lambda at: struct.unpack_from('<H', s, at)[0]
    s16 = lambda at: struct.unpack_from('<h', s, at)[0]
    s8 = lambda at: struct.unpack_from('<b', s, at)[0]
    lines = []
    add = lambda name, value: lines.append('%s %d' % (name, value))
    add('sequence', u16(0))
    add('velocity_x', rnd(f32(f32(f32(s16(2) * 5.0) / 32765.0) * 65536.0)))
    add('velocity_z', rnd(f32(f32(f32(s16(4) * 5.0) / 32765.0) * 65536.0)))
    add('drag_factor', u16(6))
    k = rnd(f32(f32(u16(6) / 65530.0) * 65536.0))
    add('drag_factor.inverse', 0 if k == 0 else min(2**31 - 1, 2**32 // k))
    add('position_x_in_cell', rnd(f32(f32(f32(s16(8) * 128.0) / 32765.0) * 65536.0)))
    add('position_z_in_cell', rnd(f32(f32(f32(s16(10) * 128.0) / 32765.0) * 65536.0)))
    add('stage_cell', u16(12))
    add('height_value', rnd(f32(f32(f32(s[14] * 10.0) / 255.0) * 65536.0)))
    add('height_rate', rnd(f32(f32(f32(s8(15) * 5.0) / 127.0) * 65536.0)))
    for name, at in (('heading_row0', 16), ('tilt_row0', 17), ('heading_row2', 18), ('tilt_row2', 19)):
        add(name, s[at])
    rows = []
    for h, t in ((s[16], s[17]), (s[18], s[19])):
        hr, tr = math.radians(h * 360.0 / 255.0), math.radians(t * 180.0 / 255.0)
        rows.append((math.cos(hr) * math.sin(tr), math.cos(tr), math.sin(hr) * math.sin(tr)))
    r0, r2 = rows
    r1 = (r2[1] * r0[2] - r2[2] * r0[1], r2[2] * r0[0] - r2[0] * r0[2], r2[0] * r0[1] - r2[1] * r0[0])
    norm = math.sqrt(sum(c * c for c in r1))
    r1 = tuple(c / norm for c in r1) if norm > 0 else (0.0, 0.0, 0.0)
    for name, at in (('angular_velocity_x', 20), ('angular_velocity_y', 21), ('angular_velocity_z', 22)):
        add(name, rnd(f32(f32(f32(s8(at) * f32(0.2)) / 127.0) * 65536.0)))
    b = s[23]
    add('flags_and_segment', b)
    add('flags_and_segment.first_network_flag', b & 1)
    add('flags_and_segment.second_network_flag', b >> 1 & 1)
    add('flags_and_segment.segment', b >> 2)
    add('route_point', u16(24))
    c = u16(26)
    add('controls_and_lap', c)
    steer = c & 127
    add('controls_and_lap.steering', -ONE if steer == 0 else ONE if steer == 127 else steer * 1048 - ONE)
    add('controls_and_lap.throttle', c >> 7 & 1)
    add('controls_and_lap.airborne', c >> 8 & 1)
    add('controls_and_lap.placed_pulse', c >> 9 & 1)
    add('controls_and_lap.remote_paused', c >> 10 & 1)
    add('controls_and_lap.lap', -(c >> 11 & 15) if c & 0x8000 else c >> 11 & 15)
    add('reserved', u16(28))
    return lines, {'orientation.row0': r0, 'orientation.row1': r1, 'orientation.row2': r2}


BASE = dict(sequence=1, move_x=0, move_z=0, drag_p=ONE // 2, drag_q=ONE // 2, cell_x=0, cell_z=0, cell=0,
            height=ONE, height_before=ONE, row0=(ONE, 0, 0), row2=(0, 0, ONE), angular=(0, 0, 0),
            first_flag=0, second_flag=0, segment_fraction=0, route_point=0, steer_angle=0, steer_lock=200,
            throttle=0, airborne=0, placed=0, paused=0, lap=0)

# Each row: its name and what differs from BASE. Every clamp of the format is here.
CASES = [
    ('straight and level', {}),
    ('moving forward', dict(move_x=90000, move_z=-33000, sequence=777)),
    ('velocity at +5 clamps', dict(move_x=5 * ONE, move_z=9 * ONE)),
    ('velocity at -5 clamps', dict(move_x=-5 * ONE, move_z=-70 * ONE)),
    ('position in cell inside', dict(cell_x=40 * ONE + 1234, cell_z=-17 * ONE, cell=812)),
    ('position beyond 128 clamps', dict(cell_x=128 * ONE, cell_z=-300 * ONE)),
    ('drag factor at 1 clamps', dict(drag_p=2 * ONE, drag_q=ONE)),
    ('drag factor negative is 0', dict(drag_p=-ONE, drag_q=ONE)),
    ('drag factor of the smallest step', dict(drag_p=ONE, drag_q=1)),
    ('height at or below 0', dict(height=-3 * ONE, height_before=-3 * ONE)),
    ('height at 10 and beyond', dict(height=12 * ONE, height_before=12 * ONE)),
    ('height rising fast clamps', dict(height=9 * ONE, height_before=0)),
    ('height falling fast clamps', dict(height=0, height_before=8 * ONE)),
    ('height rate inside', dict(height=3 * ONE + 5000, height_before=2 * ONE)),
    ('angular inside', dict(angular=(3000, -7000, 12000))),
    ('angular beyond 0.2 clamps', dict(angular=(ONE, -ONE // 4, 13108))),
    ('heading a quarter turn', dict(row0=(0, 0, ONE), row2=(-ONE, 0, 0))),
    ('heading behind and tilted', dict(row0=(-40000, 30000, -40000), row2=(30000, -20000, -50000))),
    ('row pointing straight up', dict(row0=(0, ONE, 0), row2=(0, 0, -ONE))),
    ('flags and a segment', dict(first_flag=1, second_flag=1, segment_fraction=0x8000)),
    ('segment beyond 63 clamps', dict(segment_fraction=3 * ONE)),
    ('segment negative is 0', dict(segment_fraction=-5000, first_flag=1)),
    ('route point 1023 kept', dict(route_point=1023)),
    ('route point 1024 is 0', dict(route_point=1024)),
    ('route point negative is 0', dict(route_point=-4)),
    ('steering full left', dict(steer_angle=-200)),
    ('steering full right', dict(steer_angle=200)),
    ('steering past the lock clamps', dict(steer_angle=900)),
    ('steering a little right', dict(steer_angle=37)),
    ('no steering lock is straight', dict(steer_angle=50, steer_lock=0)),
    ('every control bit', dict(throttle=1, airborne=1, placed=1, paused=1, lap=6)),
    ('lap beyond 15 clamps', dict(lap=40)),
    ('negative lap', dict(lap=-2)),
    ('sequence at the top', dict(sequence=65535)),
]

# Bytes a sender would never make, read as they come.
RAW = [
    ('every bit set', 'ff' * 30),
    # sequence, velocities, drag, positions, cell, height, rate, angles, spins, flags, route
    # point, controls, reserved
    ('signed extremes', '0080' + '0080' + 'ffff' + 'ff7f' + '0080' + '0000' + 'ffff' + '00' + '80' + '00ff00ff' +
     '807f81' + 'fd' + 'ffff' + '7f00' + '0100'),
]


def run(program, *args):
    r = subprocess.run([program] + list(args), capture_output=True, text=True, timeout=60)
    return r.returncode, r.stdout, r.stderr


def check_decode(program, name, hexstate, failures):
    code, out, err = run(program, 'decode', hexstate)
    if code != 0:
        failures.append('%s: decode exited %d: %s' % (name, code, err.strip()))
        return
    lines, rows = decode(bytes.fromhex(hexstate))
    got = out.splitlines()
    exact = [l for l in got if not l.startswith('orientation.')]
    if exact != lines:
        for want, have in zip(lines + [''] * len(exact), exact + [''] * len(lines)):
            if want != have:
                failures.append('%s: expected "%s", got "%s"' % (name, want, have))
                break
    order = [l.split(' ')[0] for l in got]
    want_order = [l.split(' ')[0] for l in lines]
    at = want_order.index('tilt_row2') + 1
    want_order[at:at] = ['orientation.row0', 'orientation.row1', 'orientation.row2']
    if order != want_order:
        failures.append('%s: lines out of order: %s' % (name, order))
    for l in got:
        key = l.split(' ')[0]
        if key in rows:
            values = [int(v) / ONE for v in l.split(' ')[1:]]
            # The game's sine table and its normalising square root hold about 0.003.
            if any(abs(a - b) > 0.006 for a, b in zip(values, rows[key])):
                failures.append('%s: %s is %s, expected about %s' % (name, key, values, rows[key]))


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    program = argv[1]
    failures = []
    for name, change in CASES:
        v = dict(BASE, **change)
        want = pack(v).hex()
        args = []
        for key, value in v.items():
            args.append('%s=%s' % (key, ','.join(map(str, value)) if isinstance(value, tuple) else value))
        code, out, err = run(program, 'encode', *args)
        if code != 0 or out.strip() != 'state ' + want:
            failures.append('%s: packed %s (exit %d %s), expected state %s' % (name, out.strip(), code, err.strip(),
                                                                               want))
            continue
        check_decode(program, name, want, failures)
    for name, hexstate in RAW:
        check_decode(program, name, hexstate, failures)
    for bad in ('00' * 29, '00' * 31, 'zz' + '00' * 29, ''):
        code, out, _ = run(program, 'decode', bad)
        if code != 1 or out:
            failures.append('refusing %d digits "%s": exited %d with output %r' % (len(bad), bad[:4], code, out))
    for f in failures:
        print('FAIL', f)
    failed = len({f.split(':')[0] for f in failures})
    print('%d passed, %d failed' % (len(CASES) + len(RAW) + 4 - failed, failed))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
