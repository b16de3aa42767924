#!/usr/bin/env python3
"""Writes exp_table.inc: for k = 0 to 127, the 8-byte real nearest to
2^(k/128), H, as its bit pattern less k * 2^45, after the 8-byte real nearest
to (2^(k/128) - H) / H. These are the table entries of the C library's
exponential on the engine's reference platform, which the engine's own
exponential repeats (its tests compare the two through every result)."""
import decimal
import struct
import sys

decimal.getcontext().prec = 60


def bits(value):
    return struct.unpack('<Q', struct.pack('<d', value))[0]


lines = []
for k in range(128):
    exact = decimal.Decimal(2) ** (decimal.Decimal(k) / 128)
    nearest = float(exact)  # correctly rounded
    tail = float((exact - decimal.Decimal(nearest)) / decimal.Decimal(nearest))
    scale_bits = (bits(nearest) - (k << 45)) % 2**64
    lines.append(f'    0x{bits(tail):016x}u, 0x{scale_bits:016x}u,  // k = {k}')
out = open(sys.argv[1] if len(sys.argv) > 1 else 'exp_table.inc', 'w')
out.write('// Written by make_exp_table.py; see there.\n')
out.write('\n'.join(lines) + '\n')
