"""pvalue, log_pvalue and critical_value: values computed independently of the library, closed forms,
the identities between them, broadcasting, and refusals as ValueError with the library's text."""

import math
import threading
import time

import numpy as np
import pytest
import scipy.optimize
import scipy.stats

import brelvik
from conftest import divergence

# P(S > lambda), two-sided over every order statistic, to 6 digits: the reference table of the
# earlier bindings' tests, computed independently of this library.
REFERENCE = [(0.3, 1, 8, 0.379131), (0.2, 1, 20, 0.119997), (0.5, 2, 6, 0.366398),
             (0.5, 2, 4, 0.501977), (0.5, -1, 10, 0.104126), (0.4, 1.5, 5, 0.466673)]


@pytest.mark.parametrize("lam, s, n, p", REFERENCE)
def test_pvalue_matches_reference(lam, s, n, p):
    assert abs(brelvik.pvalue(lam, n, s) - p) < 5e-7


def test_small_pvalue_matches_a_113_bit_computation():
    assert brelvik.pvalue(1, 50, 1) == pytest.approx(3.0489027608608e-21, rel=1e-12)


@pytest.mark.parametrize("alternative, factor", [("two-sided", 2), ("greater", 1), ("less", 1)])
def test_one_value_has_closed_forms(alternative, factor):
    # n = 1, s = 1: -log U and -log(1 - U) exceed lam with probability exp(-lam) each.
    lam = np.array([0.8, 2.0, 7.5])
    got = brelvik.pvalue(lam, 1, 1, alternative=alternative)
    np.testing.assert_allclose(got, factor * np.exp(-lam), rtol=1e-14)


@pytest.mark.parametrize("s", [0.5, 1, 2])
@pytest.mark.parametrize("i", [2, 6, 11])
def test_single_order_statistic_is_a_beta_tail(s, i):
    n, lam = 12, 0.4
    if divergence(i / n, 0.0, s) <= lam:
        expected = 0.0  # for s < 1 the high deviation is bounded, here below lam
    else:
        a = scipy.optimize.brentq(lambda x: divergence(i / n, x, s) - lam, 0.0, i / n - 1e-12,
                                  xtol=1e-15)
        expected = scipy.stats.beta.cdf(a, i, n - i + 1)
    got = brelvik.pvalue(lam, n, s, alternative="greater", range=(i, i))
    assert got == pytest.approx(expected, rel=1e-9)


def test_log_pvalue_reaches_below_the_double_range():
    # n = 1, s = 1: log p = log 2 - lam exactly, and exp(-10000) underflows a double.
    assert brelvik.pvalue(10000, 1, 1) == 0.0
    assert brelvik.log_pvalue(10000, 1, 1) == pytest.approx(math.log(2) - 10000, rel=1e-14)
    got = brelvik.log_pvalue([800, 3000], 1, 1, alternative="greater")
    np.testing.assert_allclose(got, [-800, -3000], rtol=1e-14)
    lam = np.array([0.05, 0.2, 0.6])
    np.testing.assert_allclose(brelvik.log_pvalue(lam, 15, 1.5), np.log(brelvik.pvalue(lam, 15, 1.5)),
                               rtol=1e-14)
    assert brelvik.log_pvalue(math.inf, 5) == -math.inf
    assert brelvik.pvalue(math.inf, 5) == 0.0


def test_thread_count_changes_no_bit():
    lam = np.linspace(0.05, 1.5, 12)
    one = brelvik.pvalue(lam[:, None], [7, 30, 60], 1, threads=1)
    for threads in (0, 2, 5):
        assert np.array_equal(brelvik.pvalue(lam[:, None], [7, 30, 60], 1, threads=threads), one)
    with pytest.raises(ValueError, match="threads"):
        brelvik.pvalue(0.3, 5, threads=-1)


def test_arguments_broadcast_and_scalars_give_floats():
    got = brelvik.pvalue(np.array([[0.2], [0.3]]), [5, 9, 12], 1)
    assert got.shape == (2, 3)
    expected = [[brelvik.pvalue(lam, n, 1) for n in (5, 9, 12)] for lam in (0.2, 0.3)]
    assert np.array_equal(got, np.array(expected))
    assert isinstance(brelvik.pvalue(0.3, 8), float)
    assert isinstance(brelvik.critical_value(0.05, 8), float)
    assert isinstance(brelvik.pvalue([0.3], 8), np.ndarray)
    assert brelvik.pvalue(np.array([]), 8).shape == (0,)
    q = brelvik.critical_value([0.1, 0.05], [10, 10], [1, 2])
    assert np.array_equal(q, [brelvik.critical_value(0.1, 10, 1), brelvik.critical_value(0.05, 10, 2)])


@pytest.mark.parametrize("alternative", ["two-sided", "greater", "less"])
def test_quantile_inverts_pvalue(alternative):
    alpha = np.array([0.1, 0.05, 1e-3, 1e-8])
    q = brelvik.critical_value(alpha, 25, 1, alternative=alternative)
    np.testing.assert_allclose(brelvik.pvalue(q, 25, 1, alternative=alternative), alpha, rtol=1e-9)
    np.testing.assert_allclose(brelvik.critical_value(np.log(alpha), 25, 1, alternative=alternative, log=True),
                               q, rtol=1e-12)
    assert np.all(np.diff(q) > 0)


def test_levels_below_the_double_range_through_log():
    # n = 1, s = 1, two-sided: the quantile of level alpha is log(2 / alpha).
    assert brelvik.critical_value(-800, 1, 1, log=True) == pytest.approx(math.log(2) + 800, rel=1e-10)


def test_refusals_are_value_errors_with_the_librarys_message(capfd):
    with pytest.raises(ValueError, match=r"^brelvik: brelvik_pvalue: s=inf"):
        brelvik.pvalue(0.3, 5, math.inf)
    with pytest.raises(ValueError, match=r"^brelvik: brelvik_pvalue: .*range"):
        brelvik.pvalue(0.3, 5, range=(2, 9))
    with pytest.raises(ValueError, match=r"^brelvik: brelvik_quantile: "):
        brelvik.critical_value(1.5, 5)
    # The first refused item's own message, on any number of threads.
    for threads in (1, 3):
        with pytest.raises(ValueError, match=r"^brelvik: brelvik_pvalue: lambda is NaN"):
            brelvik.pvalue([0.3, math.nan, 0.4, math.nan], 5, threads=threads)
    with pytest.raises(ValueError, match="alternative"):
        brelvik.pvalue(0.3, 5, alternative="up")
    with pytest.raises(ValueError, match="whole numbers"):
        brelvik.pvalue(0.3, 2.5)
    with pytest.raises(ValueError, match="first <= last"):
        brelvik.pvalue(0.3, 5, range=(3, 2))
    captured = capfd.readouterr()
    assert captured.err == "" and captured.out == ""
    assert brelvik.pvalue(0.3, 8, 1) == pytest.approx(0.379131, abs=5e-7)


def test_computation_releases_the_gil():
    # Another Python thread keeps counting while the library computes: at a good part of the
    # rate it reaches while this thread sleeps. With the GIL held it would get at most one
    # switch interval (5 ms) of the 0.4 s call.
    ticks = [0]
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks[0] += 1

    counter = threading.Thread(target=count)
    counter.start()
    try:
        start, before = time.perf_counter(), ticks[0]
        time.sleep(0.1)
        free_rate = (ticks[0] - before) / (time.perf_counter() - start)
        start, before = time.perf_counter(), ticks[0]
        brelvik.pvalue(np.full(4, 0.002), 3000, 1)
        rate = (ticks[0] - before) / (time.perf_counter() - start)
    finally:
        stop.set()
        counter.join()
    assert rate > 0.25 * free_rate
