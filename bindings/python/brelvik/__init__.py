"""Exact finite-sample distribution of the supremum power-divergence statistics.

For n values U_1 ... U_n on the uniform scale with empirical distribution function F_n, the
statistic of index s is S = sup K_s(F_n(x), x), K_s being the Cressie-Read power divergence
(s = 1 and s = 0 the two Kullback-Leibler directions, s = 2 and s = -1 the chi-square forms).
A value of the statistic is a value of K_s itself: no factor n enters. The statistic may be
two-sided, or one-sided ("greater": the empirical cdf above the hypothesised one, an excess of
small values; "less": below it), and may run over a range of order statistics only.

The brelvik C library is compiled into the package, with its own floating-point rules, so
every value is the C library's. Its refusals raise ValueError with the library's message.

    >>> import brelvik
    >>> round(brelvik.pvalue(0.3, 8, 1), 6)
    0.379131
    >>> "%.6g" % brelvik.pvalue(1, 50, 1)
    '3.0489e-21'
    >>> brelvik.log_pvalue(10000, 1, 1) - (0.6931471805599453 - 10000)   # p = 2 exp(-10000)
    0.0
    >>> r = brelvik.divergence_test([0.12, 0.57, 0.33, 0.91, 0.05], "uniform")
    >>> round(r.statistic, 6), round(r.pvalue, 6), r.statistic_location, r.statistic_sign
    (0.251794, 0.796725, 0.12, 1)
"""

from __future__ import annotations

import math
import numbers
from typing import Any, Callable, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _core
from ._version import __version__

__all__ = ["pvalue", "log_pvalue", "quantile", "statistic", "band", "divergence_test", "Band",
           "DivergenceTestResult", "__version__"]

_SIDES = {"two-sided": 0, "greater": 1, "less": -1}
_INT_MAX = 2**31 - 1

Number = Union[float, np.ndarray]


class Band(NamedTuple):
    """The band of a value of the statistic: a sample has S <= lambda exactly when
    ``lower[i-1] <= U_(i) <= upper[i-1]`` for every order statistic i (a constraint that the
    form does not have is 0 or 1)."""

    lower: np.ndarray
    upper: np.ndarray


class DivergenceTestResult(tuple):
    """The result of :func:`divergence_test`, in the manner of scipy's ``KstestResult``: a
    pair ``(statistic, pvalue)`` that also carries the location and the sign.

    Attributes
    ----------
    statistic : float
        The statistic S.
    pvalue : float
        Its exact p-value P(S >= statistic).
    statistic_location : float
        The data value at which the supremum is reached (NaN when S is 0 with no deviation).
    statistic_sign : int
        +1 when the empirical cdf lies above the hypothesised one there (the high deviation),
        -1 when below (the low deviation), 0 when S is 0 with no deviation.
    """

    def __new__(cls, statistic: float, pvalue: float, statistic_location: float,
                statistic_sign: int) -> "DivergenceTestResult":
        result = super().__new__(cls, (statistic, pvalue))
        result.statistic_location = statistic_location
        result.statistic_sign = statistic_sign
        return result

    @property
    def statistic(self) -> float:
        return self[0]

    @property
    def pvalue(self) -> float:
        return self[1]

    def _fields_tuple(self) -> Tuple[float, float, float, int]:
        return (self[0], self[1], self.statistic_location, self.statistic_sign)

    def __eq__(self, other: object) -> bool:
        if isinstance(other, DivergenceTestResult):
            mine, theirs = self._fields_tuple(), other._fields_tuple()
            return all(a == b or (a != a and b != b) for a, b in zip(mine, theirs))
        return tuple.__eq__(self, other)

    def __ne__(self, other: object) -> bool:
        return not self == other

    __hash__ = tuple.__hash__

    def __repr__(self) -> str:
        return ("DivergenceTestResult(statistic=%r, pvalue=%r, statistic_location=%r, "
                "statistic_sign=%r)" % self._fields_tuple())


def _side(alternative: str) -> int:
    try:
        return _SIDES[alternative]
    except (KeyError, TypeError):
        raise ValueError("alternative must be 'two-sided', 'greater' or 'less', not %r"
                         % (alternative,)) from None


def _range(range: Optional[Sequence[int]]) -> Tuple[int, int]:
    """(first, last) for the library: (0, 0) is every order statistic."""
    if range is None:
        return 0, 0
    try:
        first, last = range
    except (TypeError, ValueError):
        raise ValueError("range must be None or (first, last), not %r" % (range,)) from None
    for v in (first, last):
        if isinstance(v, bool) or not isinstance(v, numbers.Integral):
            raise ValueError("range must hold two integers, not %r" % (range,))
    if not 1 <= first <= last <= _INT_MAX:
        raise ValueError("range = (%d, %d) is not 1 <= first <= last" % (first, last))
    return int(first), int(last)


def _sizes(n: ArrayLike) -> np.ndarray:
    a = np.asarray(n)
    if a.dtype == bool or not (np.issubdtype(a.dtype, np.integer) or np.issubdtype(a.dtype, np.floating)):
        raise ValueError("n must be integers, not %r" % (n,))
    if np.issubdtype(a.dtype, np.floating):
        if not np.all(np.isfinite(a)) or np.any(a != np.round(a)):
            raise ValueError("n must be whole numbers, not %r" % (n,))
    if np.any(np.abs(a) > _INT_MAX):
        raise ValueError("n is outside the range of a 32-bit integer")
    return a.astype(np.intc)


def _reals(x: ArrayLike, name: str) -> np.ndarray:
    a = np.asarray(x)
    if a.dtype == bool or not (np.issubdtype(a.dtype, np.number)) or np.iscomplexobj(a):
        raise ValueError("%s must be real numbers, not %r" % (name, x))
    return a.astype(np.float64)


def _shaped(values: np.ndarray, shape: Tuple[int, ...]) -> Number:
    return float(values[0]) if shape == () else values.reshape(shape)


def pvalue(lam: ArrayLike, n: ArrayLike, s: ArrayLike = 1, *, alternative: str = "two-sided",
           range: Optional[Sequence[int]] = None, threads: int = 1) -> Number:
    """The p-value P(S >= lam) of observed values of the statistic.

    Parameters
    ----------
    lam : array_like
        Values of the statistic. ``lam <= 0`` gives 1 and ``inf`` gives 0.
    n : array_like of int
        Sample sizes.
    s : array_like, optional
        Indices of the divergence (default 1). ``lam``, ``n`` and ``s`` are broadcast together.
    alternative : {'two-sided', 'greater', 'less'}, optional
        The side: 'greater' counts only the high deviations (the empirical cdf above the
        hypothesised one), 'less' only the low ones.
    range : (int, int), optional
        ``(first, last)``: only the order statistics first ... last enter the supremum.
    threads : int, optional
        Threads for the library's batch routine ``brelvik_pvalues`` (0: every core the process
        may run on); the results are the same for any count. A library without the batch
        routine computes the items one by one on the calling thread.

    Returns
    -------
    float or ndarray
        A float for scalar arguments, otherwise an array of the broadcast shape. The value is
        summed from the probabilities of crossing the band and keeps its relative accuracy
        down to the double range; below it, use :func:`log_pvalue`.

    Raises
    ------
    ValueError
        For arguments the library refuses (NaN, a non-finite s, n < 1, a range beyond n), with
        the library's message.
    """
    side, (first, last) = _side(alternative), _range(range)
    lam, n, s = np.broadcast_arrays(_reals(lam, "lam"), _sizes(n), _reals(s, "s"))
    shape = lam.shape
    lam, n, s = lam.ravel(), n.ravel(), s.ravel()
    out = np.zeros(lam.shape)
    finite = ~np.isposinf(lam)
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral) or threads < 0:
        raise ValueError("threads must be an integer >= 0, not %r" % (threads,))
    out[finite] = _core.pvalues(lam[finite], n[finite], s[finite], side, first, last, int(threads))
    return _shaped(out, shape)


def log_pvalue(lam: ArrayLike, n: ArrayLike, s: ArrayLike = 1, *, alternative: str = "two-sided",
               range: Optional[Sequence[int]] = None) -> Number:
    """The logarithm of the p-value P(S >= lam), in the manner of scipy's ``logsf``.

    The logarithm is taken of the library's extended-precision p-value, so it stays finite
    where the p-value itself is far below the double range (down to about 1e-4900); ``inf``
    gives ``-inf``. Parameters, result and errors as :func:`pvalue`.
    """
    side, (first, last) = _side(alternative), _range(range)
    lam, n, s = np.broadcast_arrays(_reals(lam, "lam"), _sizes(n), _reals(s, "s"))
    shape = lam.shape
    lam, n, s = lam.ravel(), n.ravel(), s.ravel()
    out = np.full(lam.shape, -np.inf)
    finite = ~np.isposinf(lam)
    out[finite] = _core.log_pvalues(lam[finite], n[finite], s[finite], side, first, last)
    return _shaped(out, shape)


def quantile(alpha: ArrayLike, n: ArrayLike, s: ArrayLike = 1, *, alternative: str = "two-sided",
             range: Optional[Sequence[int]] = None, log: bool = False) -> Number:
    """The critical value: the lam with P(S >= lam) = alpha, to about 1e-12 relative.

    Parameters
    ----------
    alpha : array_like
        Levels in (0, 1), or their logarithms when ``log=True`` (levels below the double
        range can be asked for that way).
    n, s, alternative, range
        As in :func:`pvalue`, broadcast with ``alpha``.
    log : bool, optional
        Whether ``alpha`` holds logarithms of the levels.

    Returns
    -------
    float or ndarray

    Raises
    ------
    ValueError
        For a level that no value of the statistic attains (outside (0, 1), or at or above
        P(S > 0) for a restricted form) and other refused arguments, with the library's message.
    """
    side, (first, last) = _side(alternative), _range(range)
    alpha, n, s = np.broadcast_arrays(_reals(alpha, "alpha"), _sizes(n), _reals(s, "s"))
    shape = alpha.shape
    out = _core.quantiles(alpha.ravel(), n.ravel(), s.ravel(), side, first, last, bool(log))
    return _shaped(out, shape)


def _sample(x: ArrayLike, name: str) -> np.ndarray:
    a = _reals(x, name)
    if a.ndim != 1:
        raise ValueError("%s must be one-dimensional, not of shape %s" % (name, a.shape))
    if a.size == 0:
        raise ValueError("%s is empty" % name)
    if a.size > _INT_MAX:
        raise ValueError("%s has too many values" % name)
    return a


def statistic(x: ArrayLike, s: ArrayLike = 1, *, alternative: str = "two-sided",
              range: Optional[Sequence[int]] = None) -> Number:
    """The statistic S of a sample on the uniform scale.

    Parameters
    ----------
    x : array_like
        The sample: one-dimensional, values in [0, 1], in any order.
    s : array_like, optional
        Indices of the divergence; an array gives one statistic per index.
    alternative, range
        The form, as in :func:`pvalue`.

    Returns
    -------
    float or ndarray
        Values 0 or 1 and ties give what the definition gives, possibly ``inf``.

    Raises
    ------
    ValueError
        For a value outside [0, 1] or NaN and other refused arguments, with the library's
        message.
    """
    side, (first, last) = _side(alternative), _range(range)
    u = _sample(x, "x")
    s = _reals(s, "s")
    values, _ = _core.statistics(u, s.ravel(), side, first, last)
    return _shaped(values, s.shape)


def band(n: int, s: float = 1, *, lam: Optional[float] = None, alpha: Optional[float] = None,
         alternative: str = "two-sided", range: Optional[Sequence[int]] = None) -> Band:
    """The band of a value ``lam`` of the statistic, or of the critical value of a level.

    Parameters
    ----------
    n : int
        The sample size.
    s : float, optional
        The index of the divergence.
    lam : float, optional
        A value of the statistic; give this or ``alpha``.
    alpha : float, optional
        A level: the band of ``quantile(alpha, n, s, ...)``.
    alternative, range
        The form, as in :func:`pvalue`.

    Returns
    -------
    Band
        ``Band(lower, upper)``, two arrays of n values.
    """
    if (lam is None) == (alpha is None):
        raise ValueError("give one of lam and alpha")
    size = int(_sizes(n))
    index = float(_reals(s, "s"))
    if lam is None:
        lam = quantile(alpha, size, index, alternative=alternative, range=range)
    side, (first, last) = _side(alternative), _range(range)
    lower, upper = _core.band(float(_reals(lam, "lam")), index, size, side, first, last)
    return Band(lower, upper)


def _tool_distribution(text: str) -> Callable[..., np.ndarray]:
    """The distribution functions of the command-line tool ("uniform:A,B", "normal:MEAN,SD",
    "exponential:RATE"), by the same formulas, safe where the differences would overflow."""
    family, _, rest = text.partition(":")
    try:
        params = [float(p) for p in rest.split(",")] if rest else []
    except ValueError:
        raise ValueError("cdf %r: the parameters must be numbers" % text) from None
    if not all(math.isfinite(p) for p in params):
        raise ValueError("cdf %r: the parameters must be finite" % text)
    if family == "uniform" and len(params) == 2:
        a, b = params
        if not a < b:
            raise ValueError("cdf %r needs A < B" % text)
        # Ends more than the largest double apart overflow B - A and x - A; halved (exactly,
        # at such magnitudes) both are finite.
        halved = math.isinf(b - a)

        def uniform(x: np.ndarray) -> np.ndarray:
            with np.errstate(over="ignore", invalid="ignore"):
                inside = (0.5 * x - 0.5 * a) / (0.5 * b - 0.5 * a) if halved else (x - a) / (b - a)
            return np.where(x <= a, 0.0, np.where(x >= b, 1.0, inside))
        return uniform
    if family == "normal" and len(params) == 2:
        mean, sd = params
        if not sd > 0:
            raise ValueError("cdf %r needs SD > 0" % text)

        def normal(x: np.ndarray) -> np.ndarray:
            with np.errstate(over="ignore"):
                d = x - mean
                # x - MEAN overflows only when both are near the largest double: then halved.
                z = np.where(np.isinf(d), (0.5 * x - 0.5 * mean) / sd * 2, d / sd)
            return np.array([0.5 * math.erfc(-v / math.sqrt(2.0)) for v in z])
        return normal
    if family == "exponential" and len(params) == 1:
        rate = params[0]
        if not rate > 0:
            raise ValueError("cdf %r needs RATE > 0" % text)
        return lambda x: np.where(x <= 0, 0.0, -np.expm1(-rate * np.maximum(x, 0)))
    raise ValueError("cdf %r is not one of the tool's uniform:A,B, normal:MEAN,SD or "
                     "exponential:RATE" % text)


def _distribution_function(cdf: Any) -> Callable[..., Any]:
    if isinstance(cdf, str) and ":" in cdf:
        return _tool_distribution(cdf)
    if isinstance(cdf, str):
        try:
            import scipy.stats
        except ImportError:
            raise ValueError("cdf given by name (%r) needs scipy" % cdf) from None
        distribution = getattr(scipy.stats, cdf, None)
        if distribution is None or not hasattr(distribution, "cdf"):
            raise ValueError("cdf %r is not a distribution of scipy.stats" % cdf)
        return distribution.cdf
    if hasattr(cdf, "cdf") and callable(cdf.cdf):
        return cdf.cdf  # a scipy.stats distribution, frozen or not
    if callable(cdf):
        return cdf
    raise ValueError("cdf must be a callable, a scipy.stats distribution or its name, not %r" % (cdf,))


def divergence_test(x: ArrayLike, cdf: Any, args: Sequence[Any] = (), *, s: float = 1,
                    alternative: str = "two-sided",
                    range: Optional[Sequence[int]] = None) -> DivergenceTestResult:
    """Exact goodness-of-fit test of a sample against a continuous distribution, in the manner
    of ``scipy.stats.ks_1samp``, with the supremum power-divergence statistic.

    Parameters
    ----------
    x : array_like
        The sample, one-dimensional; NaN is refused.
    cdf : callable, str or distribution
        The hypothesised distribution function: a callable, called once on the sorted sample
        as ``cdf(sorted_x, *args)``; the name of a scipy.stats distribution (``'norm'``); a
        scipy.stats distribution, frozen (``scipy.stats.norm(0, 2)``) or not; or a distribution
        of the command-line tool, ``'uniform:A,B'``, ``'normal:MEAN,SD'`` or
        ``'exponential:RATE'``. Its parameters must be fixed in advance: parameters estimated
        from ``x`` make the p-value too large.
    args : tuple, optional
        Parameters handed to ``cdf``.
    s : float, optional
        The index of the divergence; 1 gives the Berk-Jones statistic.
    alternative : {'two-sided', 'greater', 'less'}, optional
        'greater': the empirical cdf lies above ``cdf`` somewhere (the high deviations);
        'less': below it.
    range : (int, int), optional
        Only the order statistics first ... last enter.

    Returns
    -------
    DivergenceTestResult
        ``statistic``, ``pvalue`` (exact, P(S >= statistic)), ``statistic_location`` (the
        data value where the supremum is reached) and ``statistic_sign`` (+1 above, -1 below).

    Raises
    ------
    ValueError
        For a cdf value outside [0, 1] and refused arguments, with the library's message.
    """
    side, (first, last) = _side(alternative), _range(range)
    sample = np.sort(_sample(x, "x"))
    if np.isnan(sample).any():
        raise ValueError("x holds NaN")
    function = _distribution_function(cdf)
    u = np.asarray(function(sample, *args), dtype=np.float64)
    if u.shape != sample.shape:
        raise ValueError("cdf gave shape %s for a sample of shape %s" % (u.shape, sample.shape))
    bad = ~((u >= 0) & (u <= 1))
    if bad.any():
        k = int(np.argmax(bad))
        raise ValueError("cdf(%r) = %r is not a probability" % (float(sample[k]), float(u[k])))
    index = float(_reals(s, "s"))
    values, where = _core.statistics(u, np.array([index]), side, first, last)
    stat, at = float(values[0]), int(where[0])
    p = pvalue(stat, sample.size, index, alternative=alternative, range=range)
    location = float(sample[abs(at) - 1]) if at != 0 else float("nan")
    result = DivergenceTestResult(stat, float(p), location, int(np.sign(at)))
    # What brelvik.plot.band draws: the sorted sample on the uniform scale, and the form.
    result.uniform = u
    result.form = {"s": index, "alternative": alternative, "range": range}
    return result
