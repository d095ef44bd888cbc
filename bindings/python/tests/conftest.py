"""K_s and the deviations of a sample, written out here from their definitions, independently
of the library, for the checks of the statistic and of the bands."""

import numpy as np


def divergence(u, x, s):
    u, x = np.asarray(u, dtype=float), np.asarray(x, dtype=float)
    with np.errstate(divide="ignore", invalid="ignore"):
        if s == 1:
            return (np.where(u == 0, 0, u * np.log(u / x))
                    + np.where(u == 1, 0, (1 - u) * np.log((1 - u) / (1 - x))))
        if s == 0:
            return x * np.log(x / u) + (1 - x) * np.log((1 - x) / (1 - u))
        return (1 - u**s * x**(1 - s) - (1 - u)**s * (1 - x)**(1 - s)) / (s * (1 - s))


def deviations(u, s, side="two-sided", first=1, last=None):
    """(largest deviation, where): where = +i for the high deviation of the i-th order
    statistic, -i for the low one, 0 when none is counted."""
    u = np.sort(np.asarray(u, dtype=float))
    n = u.size
    last = n if last is None else last
    best, where = 0.0, 0
    for i in range(1, n + 1):
        if not first <= i <= last:
            continue
        if side != "less" and u[i - 1] < i / n and not (s < 1 and i == n):
            h = float(divergence(i / n, u[i - 1], s))
            if h > best:
                best, where = h, i
        if side != "greater" and u[i - 1] > (i - 1) / n and not (s < 1 and i == 1):
            low = float(divergence((i - 1) / n, u[i - 1], s))
            if low > best:
                best, where = low, -i
    return best, where
