"""The rules for data that divergence_test applies before the statistic, the same in the
command-line tool (brelvik test) and in the R package (brelvik.test):

* Support. A value x with F(x) = 0 lies at or below the lower end of the support of F, one
  with F(x) = 1 at or above the upper end. It lies outside when F is also 0 just above x (1 just
  below: at the next double, or the smallest normal double away when that is further): F puts
  no probability near x in double precision.
  Such values are refused, the first one named, unless clip=True takes them to the nearest end
  (F gives them 0 or 1), with a warning that counts them.
* Edge. A value where F is 0 or 1 but which is not outside is at the edge of the support; it
  keeps what F gives and what the definition of S then gives. When S is infinite, a warning
  names the first such value and says why.
* Ties. Ties of the data (not of F(x), which may round distinct far-tail values together) are
  counted: the p-value assumes a continuous distribution and is approximate with them.
"""

from __future__ import annotations

import warnings
from typing import Callable, Tuple

import numpy as np


class DataWarning(UserWarning):
    """A warning about the data of :func:`brelvik.divergence_test`: values clipped to the support,
    a value at its edge that makes the statistic infinite, or ties."""


def _number(x: float) -> str:
    """x in the fewest digits that read back as x (-40, 1e-200, 0.1), as the tool and the R
    package show it."""
    text = repr(float(x))
    return text[:-2] if text.endswith(".0") else text


def beside(x: np.ndarray, direction: int) -> np.ndarray:
    """The next double after x in the direction (+1 up, -1 down), or the smallest normal double
    away from x when that is further: distribution functions may take a denormal argument
    for 0 (scipy's expon.cdf(5e-324) is 0)."""
    tiny = np.finfo(np.float64).tiny
    if direction > 0:
        return np.maximum(np.nextafter(x, np.inf), x + tiny)
    return np.minimum(np.nextafter(x, -np.inf), x - tiny)


def uniform_scale(sorted_x: np.ndarray, cdf: Callable[[np.ndarray], np.ndarray],
                  clip: bool) -> Tuple[np.ndarray, np.ndarray]:
    """(cdf(sorted_x), which values lie outside the support), checked as described above;
    warns of clipped values and of ties."""
    u = np.asarray(cdf(sorted_x), dtype=np.float64)
    if u.shape != sorted_x.shape:
        raise ValueError("cdf gave shape %s for a sample of shape %s" % (u.shape, sorted_x.shape))
    bad = ~((u >= 0) & (u <= 1))
    if bad.any():
        k = int(np.argmax(bad))
        raise ValueError("cdf(%s) = %r is not a probability" % (_number(sorted_x[k]), float(u[k])))
    outside = np.zeros(u.shape, dtype=bool)
    low, high = u == 0, u == 1
    if low.any():
        outside[low] = np.asarray(cdf(beside(sorted_x[low], 1)), dtype=np.float64) == 0
    if high.any():
        outside[high] = np.asarray(cdf(beside(sorted_x[high], -1)), dtype=np.float64) == 1
    count = int(outside.sum())
    if count and not clip:
        k = int(np.argmax(outside))
        raise ValueError("%s lies outside the support of the distribution: its cdf is %d there "
                         "and beside it; give clip=True to take such values to the nearest end"
                         % (_number(sorted_x[k]), int(u[k])))
    if count:
        warnings.warn("%d value%s outside the support of the distribution taken to its nearest "
                      "end" % (count, "" if count == 1 else "s"), DataWarning, stacklevel=3)
    ties = int(sorted_x.size - np.unique(sorted_x).size)
    if ties:
        warnings.warn("%d tied value%s: the p-value assumes a continuous distribution, without "
                      "ties, and is approximate" % (ties, "" if ties == 1 else "s"),
                      DataWarning, stacklevel=3)
    return u, outside


def warn_if_infinite(statistic: float, sorted_x: np.ndarray, u: np.ndarray,
                     outside: np.ndarray) -> None:
    """The warning of an infinite statistic: it comes from a value where F is 0 or 1."""
    if not np.isinf(statistic):
        return
    edge = (u == 0) | (u == 1)
    if not edge.any():
        return
    k = int(np.argmax(edge))
    where = "taken to the edge of the support" if outside[k] else "the edge of the support"
    warnings.warn("the statistic is infinite: the cdf is %d at %s, %s, and K_s(F_n(x), F(x)) "
                  "is infinite for s >= 1 where F(x) is 0 or 1 and F_n(x) is not"
                  % (int(u[k]), _number(sorted_x[k]), where), DataWarning, stacklevel=3)
