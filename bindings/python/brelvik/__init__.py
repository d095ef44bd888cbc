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
    >>> r.statistic_side
    'greater'
    >>> d = brelvik.Distribution(20, 1)
    >>> round(float(d.isf(0.05)), 6) == round(brelvik.critical_value(0.05, 20, 1), 6)
    True

A long call stops on Ctrl-C (KeyboardInterrupt) within about half a second, with what it took
freed; the next call gives the bits it would have given.
"""

from __future__ import annotations

import builtins
import math
import numbers
from typing import Any, Callable, NamedTuple, Optional, Sequence, Tuple, Union

import numpy as np
from numpy.typing import ArrayLike

from . import _core, _data
from ._data import DataWarning
from ._version import __version__

__all__ = ["pvalue", "log_pvalue", "critical_value", "statistic", "band", "divergence_test",
           "Distribution", "Band", "DivergenceTestResult", "DataWarning", "__version__"]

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
    statistic_side : str or None
        The side that drove the statistic, spelt as ``alternative``: 'greater' for +1, 'less'
        for -1, None for 0.
    """

    def __new__(cls, statistic: float, pvalue: float, statistic_location: float,
                statistic_sign: int) -> "DivergenceTestResult":
        result = super().__new__(cls, (statistic, pvalue))
        result.statistic_location = statistic_location
        result.statistic_sign = statistic_sign
        result.statistic_side = {1: "greater", -1: "less"}.get(statistic_sign)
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
    """Sample sizes: whole numbers from 1 to the largest 32-bit integer."""
    a = np.asarray(n)
    if a.dtype == bool or not (np.issubdtype(a.dtype, np.integer) or np.issubdtype(a.dtype, np.floating)):
        raise ValueError("n must be integers, not %r" % (n,))
    if np.issubdtype(a.dtype, np.floating):
        if not np.all(np.isfinite(a)) or np.any(a != np.round(a)):
            raise ValueError("n must be whole numbers, not %r" % (n,))
    if np.any(np.abs(a) > _INT_MAX):
        raise ValueError("n is outside the range of a 32-bit integer")
    if np.any(a < 1):
        raise ValueError("n = %d: a sample size must be at least 1" % int(np.min(a)))
    return a.astype(np.intc)


def _one_size(n: Any) -> int:
    a = np.asarray(n)
    if a.ndim != 0:
        raise ValueError("n must be one sample size, not %r" % (n,))
    return int(_sizes(a))


def _one_real(x: Any, name: str) -> float:
    a = _reals(x, name)
    if a.ndim != 0:
        raise ValueError("%s must be one number, not %r" % (name, x))
    return float(a)


def _threads(threads: Any) -> int:
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise ValueError("threads must be an integer >= 0, not %r" % (threads,))
    if not 0 <= threads <= _INT_MAX:
        raise ValueError("threads = %d is not a thread count from 0 (every core) to %d"
                         % (threads, _INT_MAX))
    return int(threads)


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
        Values of the statistic. ``lam <= 0`` (``-inf`` included) gives 1 and ``inf`` gives 0.
    n : array_like of int
        Sample sizes, at least 1.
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
        For n < 1 or a thread count outside 0 ... 2**31 - 1, and for arguments the library
        refuses (NaN, a non-finite s, a range beyond n), with the library's message.
    KeyboardInterrupt
        On Ctrl-C: the call stops within about half a second (with ``threads=1``).
    """
    side, (first, last) = _side(alternative), _range(range)
    threads = _threads(threads)
    lam, n, s = np.broadcast_arrays(_reals(lam, "lam"), _sizes(n), _reals(s, "s"))
    shape = lam.shape
    lam, n, s = lam.ravel(), n.ravel(), s.ravel()
    out = np.where(np.isneginf(lam), 1.0, 0.0)
    finite = ~np.isinf(lam)
    out[finite] = _core.pvalues(lam[finite], n[finite], s[finite], side, first, last, threads)
    return _shaped(out, shape)


def log_pvalue(lam: ArrayLike, n: ArrayLike, s: ArrayLike = 1, *, alternative: str = "two-sided",
               range: Optional[Sequence[int]] = None) -> Number:
    """The logarithm of the p-value P(S >= lam), in the manner of scipy's ``logsf``.

    The logarithm is taken of the library's extended-precision p-value, so it stays finite
    where the p-value itself is far below the double range (down to about 1e-4900); ``inf``
    gives ``-inf`` and ``-inf`` gives 0. Parameters, result and errors as :func:`pvalue`.
    """
    return _tail(lam, n, s, alternative, range, lower=False, logarithm=True)


def _tail(lam: ArrayLike, n: ArrayLike, s: ArrayLike, alternative: str,
          range: Optional[Sequence[int]], lower: bool, logarithm: bool) -> Number:
    """P(S >= lam), or P(S < lam) (``lower``, P(S <= 0) at 0), or their logarithms."""
    side, (first, last) = _side(alternative), _range(range)
    lam, n, s = np.broadcast_arrays(_reals(lam, "lam"), _sizes(n), _reals(s, "s"))
    shape = lam.shape
    lam, n, s = lam.ravel(), n.ravel(), s.ravel()
    # Outside the library's reach: P(S >= -inf) = 1, P(S >= inf) = 0, P(S < x) = 0 for x < 0
    # and P(S < inf) = 1.
    if lower:
        out, inside = np.where(lam > 0, 1.0, 0.0), (lam >= 0) & ~np.isinf(lam)
    else:
        out, inside = np.where(lam < 0, 1.0, 0.0), ~np.isinf(lam)
    if logarithm:
        with np.errstate(divide="ignore"):
            out = np.log(out)
    out[inside] = _core.tails(lam[inside], n[inside], s[inside], side, first, last, lower, logarithm)
    return _shaped(out, shape)


def critical_value(alpha: ArrayLike, n: ArrayLike, s: ArrayLike = 1, *,
                   alternative: str = "two-sided", range: Optional[Sequence[int]] = None,
                   log: bool = False) -> Number:
    """The critical value of a level alpha: the lam with P(S >= lam) = alpha (alpha is the
    upper tail, the size of the test), to about 1e-12 relative. The test of level alpha rejects
    when the statistic is at or above it, which is when its p-value is at most alpha.

    Parameters
    ----------
    alpha : array_like
        Levels in (0, 1) (0.05, not 0.95), or their logarithms when ``log=True`` (levels below
        the double range can be asked for that way).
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
        P(S > 0) for a restricted form), a critical value beyond the double range (about
        1.8e308; the message names the level) and other refused arguments, with the library's
        message.
    KeyboardInterrupt
        On Ctrl-C, within about half a second.
    """
    return _critical(alpha, n, s, alternative, range, lower=False, logarithm=bool(log))


def _critical(level: ArrayLike, n: ArrayLike, s: ArrayLike, alternative: str,
              range: Optional[Sequence[int]], lower: bool, logarithm: bool) -> Number:
    side, (first, last) = _side(alternative), _range(range)
    level, n, s = np.broadcast_arrays(_reals(level, "alpha"), _sizes(n), _reals(s, "s"))
    shape = level.shape
    out = _core.quantiles(level.ravel(), n.ravel(), s.ravel(), side, first, last, lower, logarithm)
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
        The sample size (one).
    s : float, optional
        The index of the divergence (one).
    lam : float, optional
        A value of the statistic; give this or ``alpha``.
    alpha : float, optional
        A level: the band of ``critical_value(alpha, n, s, ...)``.
    alternative, range
        The form, as in :func:`pvalue`.

    Returns
    -------
    Band
        ``Band(lower, upper)``, two arrays of n values.

    Raises
    ------
    ValueError
        For an array n, s, lam or alpha, and as :func:`critical_value` for the level.
    """
    size, index = _one_size(n), _one_real(s, "s")
    if (lam is None) == (alpha is None):
        raise ValueError("give one of lam and alpha")
    if lam is None:
        lam = critical_value(_one_real(alpha, "alpha"), size, index, alternative=alternative,
                             range=range)
    side, (first, last) = _side(alternative), _range(range)
    lower, upper = _core.band(_one_real(lam, "lam"), index, size, side, first, last)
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
                    alternative: str = "two-sided", range: Optional[Sequence[int]] = None,
                    clip: bool = False) -> DivergenceTestResult:
    """Exact goodness-of-fit test of a sample against a continuous distribution, in the manner
    of ``scipy.stats.ks_1samp``, with the supremum power-divergence statistic.

    Parameters
    ----------
    x : array_like
        The sample, one-dimensional; NaN is refused.
    cdf : callable, str or distribution
        The hypothesised distribution function: a callable, called on the sorted sample as
        ``cdf(sorted_x, *args)`` (and on the values beside those where it gives 0 or 1, to
        tell the edge of the support from beyond it); the name of a scipy.stats distribution
        (``'norm'``); a scipy.stats distribution, frozen (``scipy.stats.norm(0, 2)``) or not;
        or a distribution of the command-line tool, ``'uniform:A,B'``, ``'normal:MEAN,SD'`` or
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
    clip : bool, optional
        Take values outside the support of ``cdf`` to its nearest end (``cdf`` gives them 0
        or 1) with a :class:`DataWarning`, instead of refusing them.

    Returns
    -------
    DivergenceTestResult
        ``statistic``, ``pvalue`` (exact, P(S >= statistic); for a statistic beyond the double
        range, shown as ``inf``, the p-value of its extended value), ``statistic_location``
        (the data value where the supremum is reached), ``statistic_sign`` (+1 above, -1
        below) and ``statistic_side`` ('greater', 'less').

    Warns
    -----
    DataWarning
        For ties of the data (with their count; the p-value assumes a continuous
        distribution), for values clipped, and for an infinite statistic (naming the value at
        the edge of the support that makes it so).

    Raises
    ------
    ValueError
        For a value outside the support of ``cdf`` (named; unless ``clip``), a cdf value
        outside [0, 1] and refused arguments, with the library's message.
    """
    side, (first, last) = _side(alternative), _range(range)
    sample = np.sort(_sample(x, "x"))
    if np.isnan(sample).any():
        raise ValueError("x holds NaN")
    function = _distribution_function(cdf)
    u, outside = _data.uniform_scale(sample, lambda v: function(v, *args), bool(clip))
    stat, at, p = _core.test(u, _one_real(s, "s"), side, first, last)
    _data.warn_if_infinite(stat, sample, u, outside)
    location = float(sample[abs(at) - 1]) if at != 0 else float("nan")
    result = DivergenceTestResult(stat, p, location, int(np.sign(at)))
    # What brelvik.plot.band draws: the sample on the uniform scale, and the form.
    result.uniform = u
    result.form = {"s": _one_real(s, "s"), "alternative": alternative, "range": range}
    return result


class Distribution:
    """The distribution of the statistic S for samples of size n, frozen in the manner of the
    frozen distributions of ``scipy.stats``.

    Parameters
    ----------
    n : array_like of int
        Sample sizes, at least 1.
    s : array_like, optional
        Indices of the divergence (default 1).
    alternative : {'two-sided', 'greater', 'less'}, optional
    range : (int, int), optional
        The form, as in :func:`pvalue`.

    The methods broadcast their argument with n and s, as scipy's do. ``sf(x)`` and
    ``logsf(x)`` give the p-value P(S >= x); ``cdf(x)`` gives P(S < x), which is P(S <= x)
    except at x = 0, where it is P(S <= 0), the atom of a restricted form; ``isf(q)`` is the
    critical value of level q (the x with P(S >= x) = q), ``ppf(q)`` the x with P(S <= x) = q;
    ``rvs`` draws statistics of uniform samples.

    >>> d = Distribution(8, 1)
    >>> round(float(d.sf(0.3)), 6)
    0.379131
    """

    def __init__(self, n: ArrayLike, s: ArrayLike = 1, *, alternative: str = "two-sided",
                 range: Optional[Sequence[int]] = None) -> None:
        self.n, self.s = _sizes(n), _reals(s, "s")
        np.broadcast(self.n, self.s)  # raises ValueError for shapes that do not broadcast
        self.alternative, self.range = alternative, range
        _side(alternative), _range(range)

    def __repr__(self) -> str:
        return "Distribution(n=%r, s=%r, alternative=%r, range=%r)" % (
            self.n.tolist(), self.s.tolist(), self.alternative, self.range)

    def sf(self, x: ArrayLike) -> Number:
        """P(S >= x), the p-value of an observed x."""
        return _tail(x, self.n, self.s, self.alternative, self.range, lower=False, logarithm=False)

    def logsf(self, x: ArrayLike) -> Number:
        """log P(S >= x), finite far below the double range of the p-value."""
        return _tail(x, self.n, self.s, self.alternative, self.range, lower=False, logarithm=True)

    def cdf(self, x: ArrayLike) -> Number:
        """P(S < x), formed from the p-value in extended precision; P(S <= 0) at x = 0."""
        return _tail(x, self.n, self.s, self.alternative, self.range, lower=True, logarithm=False)

    def logcdf(self, x: ArrayLike) -> Number:
        """log of :meth:`cdf`."""
        return _tail(x, self.n, self.s, self.alternative, self.range, lower=True, logarithm=True)

    def isf(self, q: ArrayLike) -> Number:
        """The x with P(S >= x) = q: the critical value of level q (0 at q = 1, inf at q = 0)."""
        return self._inverse(q, lower=False)

    def ppf(self, q: ArrayLike) -> Number:
        """The x with P(S <= x) = q (0 at q = 0 and within the atom at 0, inf at q = 1)."""
        return self._inverse(q, lower=True)

    def _inverse(self, q: ArrayLike, lower: bool) -> Number:
        q, n, s = np.broadcast_arrays(_reals(q, "q"), self.n, self.s)
        out = np.full(q.shape, np.nan)
        out[q == (0 if lower else 1)] = 0.0
        out[q == (1 if lower else 0)] = np.inf
        inside = (q > 0) & (q < 1)
        out[inside] = np.asarray(_critical(q[inside], n[inside], s[inside], self.alternative,
                                           self.range, lower=lower, logarithm=False))
        if np.isnan(out[~np.isnan(q)]).any():
            raise ValueError("q must lie in [0, 1]")
        return _shaped(out.ravel(), q.shape)

    def rvs(self, size: Union[None, int, Tuple[int, ...]] = None,
            random_state: Any = None) -> Number:
        """Statistics of samples of n independent uniform values, of the shape ``size`` (or of
        n and s broadcast); ``random_state`` as scipy takes it (None, a seed, a
        ``numpy.random.Generator`` or ``RandomState``)."""
        if isinstance(random_state, (np.random.Generator, np.random.RandomState)):
            rng = random_state
        else:
            rng = np.random.default_rng(random_state)
        shape = np.broadcast(self.n, self.s).shape if size is None else tuple(np.atleast_1d(size))
        n, s = np.broadcast_to(self.n, shape).ravel(), np.broadcast_to(self.s, shape).ravel()
        side, (first, last) = _side(self.alternative), _range(self.range)
        out = np.empty(n.size)
        for k in builtins.range(n.size):
            u = rng.random(int(n[k]))
            out[k] = _core.statistics(u, s[k:k + 1], side, first, last)[0][0]
        return _shaped(out, shape)
