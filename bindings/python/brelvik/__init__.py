"""Exact finite-sample distribution of the supremum power-divergence statistics.

For n values U_1 ... U_n on the uniform scale with empirical distribution function F_n, the
statistic of index s is S = sup K_s(F_n(x), x), over all x in [0, 1] when s >= 1 and over
U_(1) <= x < U_(n) when s < 1, K_s being the Cressie-Read power divergence (s = 1 and s = 0
the two Kullback-Leibler forms, s = 2 and s = -1 the chi-square ones). A value lambda of the
statistic is a value of K_s itself: no factor n enters.

    >>> import brelvik
    >>> round(brelvik.pvalue(0.3, 1, 8), 6)
    0.379131
    >>> "%.6g" % brelvik.pvalue(1, 1, 50)
    '3.0489e-21'
    >>> result = brelvik.test([0.12, 0.57, 0.33, 0.91, 0.05], s=1)
    >>> round(result.statistic, 6), round(result.pvalue, 6)
    (0.251794, 0.796725)

The routines call the C library libbrelvik through ctypes (standard library only). It is
looked for at $BRELVIK_LIBRARY, next to this package, in the build tree of a source checkout
and on the system's library path. Invalid arguments raise ValueError before the library is
called; a result the library cannot compute raises ValueError as well, never a NaN.

pvalue() and test() report the p-value summed from the probabilities of crossing the band
(the library's Pval_tail), which keeps its relative accuracy however small it is. pvalue_cov()
gives the same probability formed as 1 - P(S <= lambda) (Pval), for comparison: the two differ
by about 1e-15 at most, so pvalue_cov() is noise below that. The command-line tool's fields
pvalue and pvalue_cov are these two.
"""

import ctypes as _ctypes
import math
import numbers
from collections import namedtuple

from . import _native
from ._native import LibraryNotFound

__all__ = ["pvalue", "pvalue_cov", "quantile", "band", "statistic", "test", "Band", "TestResult",
           "LibraryNotFound"]

Band = namedtuple("Band", ["lower", "upper"])
Band.__doc__ = """The band of a value lambda: lower[i-1] = a_i and upper[i-1] = b_i, i = 1 ... n.
A sample lies inside when a_i < U_(i) <= b_i for every i, which is when S <= lambda."""

TestResult = namedtuple("TestResult", ["statistic", "pvalue", "n", "s"])
TestResult.__doc__ = """The result of test(): the statistic, its p-value P(S > statistic) as
pvalue() gives it, the sample size n and the index s."""

_INT_MAX = 2**31 - 1
_library = None


def _lib():
    global _library
    if _library is None:
        _library = _native.load()
    return _library


def _real(value, name, finite=True):
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise ValueError("%s must be a real number, not %r" % (name, value))
    value = float(value)
    if math.isnan(value):
        raise ValueError("%s is NaN" % name)
    if finite and math.isinf(value):
        raise ValueError("%s = %r is not finite" % (name, value))
    return value


def _size(value, name, smallest):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise ValueError("%s must be an integer, not %r" % (name, value))
    value = int(value)
    if value < smallest:
        raise ValueError("%s = %d: it must be at least %d" % (name, value, smallest))
    if value > _INT_MAX - 2:
        raise ValueError("%s = %d is too large" % (name, value))
    return value


def _checked(result, what):
    if math.isnan(result):
        raise ValueError("brelvik: no %s (the library's message is on stderr)" % what)
    return result


def _pvalue(routine, stat, s, n):
    stat = _real(stat, "stat", finite=False)
    s = _real(s, "s")
    n = _size(n, "n", 1)
    if math.isinf(stat):
        return 0.0 if stat > 0 else 1.0
    return _checked(float(getattr(_lib(), routine)(stat, s, n)),
                    "p-value for stat=%r, s=%r, n=%d" % (stat, s, n))


def pvalue(stat, s, n):
    """P(S > stat) for the statistic of index s and sample size n >= 1, summed from the
    probabilities of crossing the band (Pval_tail): its relative accuracy (1e-14 or better for
    n <= 50) holds however small it is, down to the double range (0 below about 4.9e-324).
    An infinite stat gives 0 (or 1 for -inf)."""
    return _pvalue("Pval_tail", stat, s, n)


def pvalue_cov(stat, s, n):
    """P(S > stat) formed as 1 - P(S <= stat) (Pval), for comparison with pvalue(): its
    absolute error is about 1e-15, so it is noise below that (pvalue(1, 1, 50) is 3.0489e-21,
    pvalue_cov(1, 1, 50) about 8e-15). Arguments and infinite stat as pvalue()."""
    return _pvalue("Pval", stat, s, n)


def quantile(alpha, s, n):
    """The lambda that S exceeds with probability alpha (0 < alpha < 1), for index s and sample
    size n (n >= 1 when s >= 1, n >= 2 when s < 1)."""
    alpha = _real(alpha, "alpha")
    if not 0 < alpha < 1:
        raise ValueError("alpha = %r is not in (0, 1)" % alpha)
    s = _real(s, "s")
    n = _size(n, "n", _lib().N_start(s) - 1)
    return _checked(float(_lib().Quant(alpha, s, n)),
                    "quantile for alpha=%r, s=%r, n=%d" % (alpha, s, n))


def band(lam, s, n):
    """The band that a value lam >= 0 of the statistic implies, as Band(lower, upper): lists of
    a_1 ... a_n and b_1 ... b_n. a_i = 1 - b_(n+1-i)."""
    lam = _real(lam, "lam")
    if lam < 0:
        raise ValueError("lam = %r is negative: no sample lies in such a band" % lam)
    s = _real(s, "s")
    n = _size(n, "n", 1)
    out = (_ctypes.c_double * (n + 1))(*([math.nan] * (n + 1)))
    _lib().Bands(lam, s, n, out)
    upper = list(out[1:])
    if any(math.isnan(b) for b in upper):
        raise ValueError("brelvik: no band for lam=%r, s=%r, n=%d" % (lam, s, n))
    return Band([1 - b for b in reversed(upper)], upper)


def _values(sample, name):
    if isinstance(sample, (str, bytes)):
        raise ValueError("%s must be a sequence of numbers, not a string" % name)
    try:
        values = list(sample)
    except TypeError:
        raise ValueError("%s must be a sequence of numbers, not %r" % (name, sample)) from None
    if not values:
        raise ValueError("%s is empty: a sample needs at least one value" % name)
    if len(values) > _INT_MAX - 2:
        raise ValueError("%s has too many values" % name)
    return [_real(v, "%s[%d]" % (name, i), finite=False) for i, v in enumerate(values)]


def _uniform_scale(values, name):
    for i, u in enumerate(values):
        if not 0 <= u <= 1:
            raise ValueError("%s[%d] = %r is not in [0, 1]" % (name, i, u))
    return values


def statistic(sample, s):
    """S = sup K_s(F_n(x), x) of a sample on the uniform scale (values in [0, 1], any order).
    Values of exactly 0 or 1 and ties give what the definition gives, possibly inf."""
    values = _uniform_scale(_values(sample, "sample"), "sample")
    s = _real(s, "s")
    n = len(values)
    array = (_ctypes.c_double * n)(*values)
    return _checked(float(_lib().Stat(array, s, n)), "statistic for s=%r, n=%d" % (s, n))


def _parse_cdf(name):
    """The distribution functions of the command-line tool, by the same name and formulas."""
    family, _, rest = name.partition(":")
    try:
        params = [float(p) for p in rest.split(",")] if rest else []
    except ValueError:
        raise ValueError("cdf %r: the parameters must be numbers" % name) from None
    if not all(math.isfinite(p) for p in params):
        raise ValueError("cdf %r: the parameters must be finite" % name)
    if family == "uniform" and len(params) in (0, 2):
        a, b = params or (0.0, 1.0)
        if not a < b:
            raise ValueError("cdf %r needs A < B" % name)
        if math.isinf(b - a):
            # Ends more than the largest double apart overflow B - A and x - A; halved (exactly,
            # at such magnitudes) both are finite.
            return lambda x: (0.0 if x <= a else 1.0 if x >= b
                              else (0.5 * x - 0.5 * a) / (0.5 * b - 0.5 * a))
        return lambda x: 0.0 if x <= a else 1.0 if x >= b else (x - a) / (b - a)
    if family == "normal" and len(params) == 2:
        mean, sd = params
        if not sd > 0:
            raise ValueError("cdf %r needs SD > 0" % name)

        def normal(x):
            # x - MEAN overflows only when both are near the largest double: then halved.
            d = x - mean
            z = (0.5 * x - 0.5 * mean) / sd * 2 if math.isinf(d) else d / sd
            return 0.5 * math.erfc(-z / math.sqrt(2.0))
        return normal
    if family == "exponential" and len(params) == 1:
        rate = params[0]
        if not rate > 0:
            raise ValueError("cdf %r needs RATE > 0" % name)
        return lambda x: 0.0 if x <= 0 else -math.expm1(-rate * x)
    raise ValueError("cdf %r is not one of uniform, uniform:A,B, normal:MEAN,SD, "
                     "exponential:RATE, a function or None" % name)


def test(sample, s=1, cdf=None):
    """Tests the hypothesis that the sample comes from the continuous distribution function
    cdf: a function of one value, a name as in the command-line tool ("uniform", "uniform:A,B",
    "normal:MEAN,SD", "exponential:RATE"), or None for a sample already on the uniform scale.
    cdf must be fixed in advance; parameters estimated from the same sample make the p-value
    too large. Returns TestResult(statistic, pvalue, n, s), pvalue as pvalue() gives it: accurate
    however small it is."""
    values = _values(sample, "sample")
    if cdf is not None:
        if isinstance(cdf, str):
            cdf = _parse_cdf(cdf)
        if not callable(cdf):
            raise ValueError("cdf must be a function, a name or None, not %r" % (cdf,))
        mapped = []
        for i, x in enumerate(values):
            u = cdf(x)
            if isinstance(u, bool) or not isinstance(u, numbers.Real) or not 0 <= u <= 1:
                raise ValueError("cdf(sample[%d]) = %r is not a probability in [0, 1]" % (i, u))
            mapped.append(float(u))
        values = mapped
    stat = statistic(values, s)
    return TestResult(stat, pvalue(stat, s, len(values)), len(values), float(s))

