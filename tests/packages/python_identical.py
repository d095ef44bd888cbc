"""The installed Python package computes, bit for bit, what the C library computes: the
extended results of brelvik_pvalue, brelvik_quantile and brelvik_statistic (as "%La" text,
through the package's internal extended()) and the bands, against the program extended_values
linked to the shared library. Usage: python python_identical.py EXTENDED_VALUES"""

import subprocess
import sys

import numpy as np

import brelvik
from brelvik import _core

ALTERNATIVE = {-1: "less", 0: "two-sided", 1: "greater"}


def main(program):
    requests, package = [], []
    forms = [(0, 0), (2, 5), (1, 3)]
    for s in (-1.0, 0.0, 0.5, 1.0, 2.0, 3.5):
        for n in (1, 7, 40):
            for side in (-1, 0, 1):
                for first, last in forms:
                    if n < last:
                        continue
                    for lam in (0.05, 0.3, 1.7):
                        requests.append("pvalue %s %s %d %d %d %d" % (lam.hex(), s.hex(), n, side, first, last))
                        package.append(_core.extended("pvalue", np.array([lam]), s, n, side, first, last))
                    if n >= 7 and s in (0.5, 1.0, 2.0):
                        for alpha in (0.05, 1e-6):
                            requests.append("quantile %s %s %d %d %d %d" % (alpha.hex(), s.hex(), n, side, first, last))
                            package.append(_core.extended("quantile", np.array([alpha]), s, n, side, first, last))
                        lower, upper = brelvik.band(n, s, lam=0.4, alternative=ALTERNATIVE[side],
                                                    range=None if first == 0 else (first, last))
                        requests.append("band %s %s %d %d %d %d" % ((0.4).hex(), s.hex(), n, side, first, last))
                        package += ["%r 0" % v for v in np.concatenate([lower, upper])]
    rng = np.random.default_rng(11)
    for s in (-1.0, 0.5, 1.0, 2.0):
        for side in (-1, 0, 1):
            u = np.sort(rng.random(25))
            requests.append("statistic %s %d 0 0 %d %s" % (s.hex(), side, u.size, " ".join(v.hex() for v in u)))
            package.append(_core.extended("statistic", u, s, 0, side, 0, 0))
    library = subprocess.run([program], input="\n".join(requests) + "\n", capture_output=True,
                             text=True, check=True).stdout.splitlines()
    if len(library) != len(package):
        sys.exit("extended_values gave %d lines for %d" % (len(library), len(package)))
    failed = 0
    for mine, theirs in zip(package, library):
        if mine.startswith("0x") or mine.startswith("-0x") or mine.split()[0] in ("nan", "-nan", "inf", "-inf"):
            same = mine == theirs
        else:  # a band value, printed by repr: compare the doubles
            same = float(mine.split()[0]) == float.fromhex(theirs.split()[0])
        if not same:
            failed += 1
            if failed <= 10:
                print("differs: package %s, library %s" % (mine, theirs))
    print("%d passed, %d failed" % (len(package) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
