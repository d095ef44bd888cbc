"""Pictures of the band with matplotlib: ``brelvik.plot.band`` draws the simultaneous band of a
level with a sample, as the command-line tool's ``--svg`` and R's ``plot`` of a test do.

A sample on the uniform scale lies inside the band when ``a_i <= U_(i) <= b_i`` for every order
statistic i. In the P-P view the band's edges are the step functions that bound the sample's
empirical distribution function F_n, ``#{i : b_i <= x}/n`` from below and ``#{i : a_i <= x}/n``
from above; the detrended view plots, per order statistic, the distance ``t_i - v`` of a value v
from the plotting position ``t_i = (i - 1/2)/n``, as steps over ``[(i - 1)/n, i/n]``: ``t_i - a_i``
and ``t_i - b_i`` for the band, ``t_i - U_(i)`` for the sample (above zero is F_n above F0, in
both views). The order statistics outside the band are marked.

This module needs matplotlib (Debian's python3-matplotlib); ``import brelvik`` does not.

    >>> import brelvik, brelvik.plot
    >>> r = brelvik.divergence_test([0.12, 0.57, 0.33, 0.91, 0.05], "uniform")
    >>> ax = brelvik.plot.band(r)                     # doctest: +SKIP
"""

from __future__ import annotations

from typing import Any, Optional, Sequence, Tuple

import matplotlib  # noqa: F401  (this module is importable only where matplotlib is)
import numpy as np

from . import band as _band

__all__ = ["band"]

# Beyond this many, circles would merge: the sample's steps outside are drawn thick instead.
_MAX_MARKS = 40


def _upper_edge(a: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    """From the bounds a_k the form has (a_k > 0): (k - 1)/n before a_k, then the level of the
    next such bound, 1 after the last."""
    n = a.size
    k = np.flatnonzero(a > 0) + 1
    if k.size == 0:
        return np.array([0.0, 1.0]), np.array([1.0, 1.0])
    before = (k - 1) / n
    after = np.append((k[1:] - 1) / n, 1.0)
    x = np.concatenate([[0.0], np.repeat(a[k - 1], 2), [1.0]])
    y = np.concatenate([[before[0]], np.column_stack([before, after]).ravel(), [1.0]])
    return x, y


def _lower_edge(b: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    """From the bounds b_k the form has (b_k < 1): k/n from b_k on."""
    n = b.size
    k = np.flatnonzero(b < 1) + 1
    if k.size == 0:
        return np.array([0.0, 1.0]), np.array([0.0, 0.0])
    after = k / n
    before = np.append(0.0, after[:-1])
    x = np.concatenate([[0.0], np.repeat(b[k - 1], 2), [1.0]])
    y = np.concatenate([[0.0], np.column_stack([before, after]).ravel(), [after[-1]]])
    return x, y


def _index_steps(h: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    """Steps over [(i - 1)/n, i/n] at the heights h_i."""
    n = h.size
    i = np.arange(1, n + 1)
    return np.column_stack([(i - 1) / n, i / n]).ravel(), np.repeat(h, 2)


def _ecdf_steps(u: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    n = u.size
    i = np.arange(1, n + 1)
    x = np.concatenate([[0.0], np.repeat(u, 2), [1.0]])
    y = np.concatenate([[0.0], np.column_stack([(i - 1) / n, i / n]).ravel(), [1.0]])
    return x, y


def _what(result_or_band: Any, sample: Optional[Sequence[float]], s: float, alternative: str,
          range: Optional[Sequence[int]], alpha: float):
    """The band's bounds, the sorted sample (or None), the form and the numbers for the title."""
    form = getattr(result_or_band, "form", None)
    uniform = getattr(result_or_band, "uniform", None)
    if hasattr(result_or_band, "lower") and hasattr(result_or_band, "upper"):
        lower = np.asarray(result_or_band.lower, dtype=float)
        upper = np.asarray(result_or_band.upper, dtype=float)
        u = None if sample is None else np.sort(np.asarray(sample, dtype=float))
        return lower, upper, u, None
    if hasattr(result_or_band, "pvalue") and hasattr(result_or_band, "statistic"):
        if uniform is None and sample is None:
            raise ValueError("the result carries no sample on the uniform scale: give sample=, "
                             "or plot the result of brelvik.divergence_test")
        u = np.sort(np.asarray(uniform if sample is None else sample, dtype=float))
        if isinstance(form, dict):
            s = form.get("s", s)
            alternative = form.get("alternative", alternative)
            range = form.get("range", range)
        b = _band(u.size, s, alpha=alpha, alternative=alternative, range=range)
        return (np.asarray(b.lower), np.asarray(b.upper), u,
                (float(result_or_band.statistic), float(result_or_band.pvalue), s))
    raise ValueError("band() draws a brelvik.Band or a result of brelvik.divergence_test, not %r"
                     % type(result_or_band).__name__)


def band(result_or_band: Any, ax: Any = None, *, sample: Optional[Sequence[float]] = None,
         alpha: float = 0.05, view: str = "pp", s: float = 1, alternative: str = "two-sided",
         range: Optional[Sequence[int]] = None, title: Optional[str] = None,
         color: str = "#2b5c9e", fill: str = "#4a7fc1") -> Any:
    """Draws a band with a sample, and marks the order statistics outside it.

    Parameters
    ----------
    result_or_band : DivergenceTestResult or Band
        A result of :func:`brelvik.divergence_test`: the band of level ``alpha`` of its form
        (s, alternative, range) is drawn with its sample. Or a :class:`brelvik.Band`, drawn
        as it is, with ``sample`` when given.
    ax : matplotlib Axes, optional
        Where to draw; the current axes by default.
    sample : array_like, optional
        Values on the uniform scale (F0 of the data): with a band, the sample to draw; with a
        result, in place of the one it carries.
    alpha : float, optional
        The level of the band drawn for a result.
    view : {'pp', 'detrended'}, optional
        'pp': F_n against F0 with the diagonal; 'detrended': the distances from the plotting
        positions, per order statistic (see the module's text).
    s, alternative, range : optional
        The form, for a result that does not say its own.
    title : str, optional
        The axes' title; by default the level and s, with the statistic and p-value under it.
    color, fill : str, optional
        The colours of the band's edges and of its region.

    Returns
    -------
    matplotlib Axes
        With ``ax.brelvik_outside`` set to the indices (from 1) of the order statistics outside.
    """
    if view not in ("pp", "detrended"):
        raise ValueError("view must be 'pp' or 'detrended', not %r" % (view,))
    if not 0 < alpha < 1:
        raise ValueError("alpha must be a level in (0, 1), not %r" % (alpha,))
    a, b, u, numbers = _what(result_or_band, sample, s, alternative, range, alpha)
    n = a.size
    if u is not None and u.size != n:
        raise ValueError("the sample holds %d values, the band %d" % (u.size, n))
    if ax is None:
        import matplotlib.pyplot as plt
        ax = plt.gca()
    detrended = view == "detrended"
    outside = np.flatnonzero((u < a) | (u > b)) + 1 if u is not None else np.array([], dtype=int)
    i = np.arange(1, n + 1)
    t = (i - 0.5) / n
    if detrended:
        reach = max([np.max(np.abs(t - a)[a > 0], initial=0), np.max(np.abs(t - b)[b < 1], initial=0),
                     0 if u is None else np.max(np.abs(t - u))]) or 1.0
        off = 10 * reach  # an absent bound, off the scale
        above = _index_steps(np.where(a > 0, t - a, off))
        below = _index_steps(np.where(b < 1, t - b, -off))
        ax.set_ylim(-1.12 * reach, 1.12 * reach)
        ax.axhline(0, color="0.5", linestyle="--", linewidth=1, label="F\u2080")
    else:
        above, below = _upper_edge(a), _lower_edge(b)
        ax.set_ylim(0, 1)
        ax.plot([0, 1], [0, 1], color="0.5", linestyle="--", linewidth=1, label="F\u2080")
    ax.set_xlim(0, 1)
    level = "%.4g%%" % (100 * (1 - alpha)) if numbers is not None else None
    ax.fill(np.concatenate([above[0], below[0][::-1]]), np.concatenate([above[1], below[1][::-1]]),
            color=fill, alpha=0.2, linewidth=0, label=(level + " band") if level else "band")
    ax.plot(*above, color=color, linewidth=1.2)
    ax.plot(*below, color=color, linewidth=1.2)
    if u is not None:
        ax.plot(*(_index_steps(t - u) if detrended else _ecdf_steps(u)), color="black",
                linewidth=1.1, label="the sample")
        _mark(ax, u, a, outside, detrended)
    if detrended:
        ax.set_xlabel("(i \u2212 \u00bd)/n, i the order statistic")
        ax.set_ylabel("(i \u2212 \u00bd)/n \u2212 F\u2080(x\u208d\u1d62\u208e)")
    else:
        ax.set_xlabel("F\u2080(x)")
        ax.set_ylabel("empirical distribution function F\u2099")
    if title is None:
        if numbers is not None:
            stat, p, index = numbers
            title = ("%s simultaneous band, power divergence, s = %g\nn = %d, statistic %.6g, "
                     "p-value %.6g" % (level, index, n, stat, p))
        else:
            title = "band, n = %d" % n
    ax.set_title(title)
    ax.legend(loc="upper left", fontsize="small")
    ax.brelvik_outside = outside
    return ax


def _mark(ax: Any, u: np.ndarray, a: np.ndarray, outside: np.ndarray, detrended: bool) -> None:
    """Circles at the order statistics outside the band when few, else their steps drawn thick."""
    if outside.size == 0:
        return
    n = u.size
    k = outside - 1
    label = "outside the band: %d" % outside.size
    red = "#c0262d"
    if outside.size > _MAX_MARKS:
        if detrended:
            h = (outside - 0.5) / n - u[k]
            ax.hlines(h, (outside - 1) / n, outside / n, color=red, linewidth=3.5, label=label)
        else:
            ax.vlines(u[k], (outside - 1) / n, outside / n, color=red, linewidth=3.5, label=label)
        return
    if detrended:
        x, y = (outside - 0.5) / n, (outside - 0.5) / n - u[k]
    else:
        # The top of the jump at U_(i) for a high deviation (U_(i) < a_i), its foot for a low one.
        x, y = u[k], np.where(u[k] < a[k], outside / n, (outside - 1) / n)
    ax.plot(x, y, linestyle="none", marker="o", markerfacecolor="none", markeredgecolor=red,
            markeredgewidth=1.6, markersize=7, label=label)
