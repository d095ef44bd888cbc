"""The frozen distribution and the scipy conventions: sf/isf and cdf/ppf as two tails of one
distribution (checked against each other and against a simulation), broadcasting as scipy's
frozen distributions do, and the refusals of bad arguments as ValueError."""

import math

import numpy as np
import pytest
import scipy.stats

import brelvik


def test_tails_are_complements_and_their_inverses():
    d = brelvik.Distribution(20, 1)
    x = np.array([0.05, 0.1, 0.2, 0.3])
    np.testing.assert_allclose(d.sf(x) + d.cdf(x), 1, rtol=0, atol=1e-15)
    np.testing.assert_allclose(d.logsf(x), np.log(d.sf(x)), rtol=1e-14)
    # The 95% habit: ppf(0.95) and isf(0.05) are the same critical value.
    assert d.ppf(0.95) == pytest.approx(d.isf(0.05), rel=1e-12)
    assert d.isf(0.05) == pytest.approx(brelvik.critical_value(0.05, 20, 1), rel=0, abs=0)
    np.testing.assert_allclose(d.sf(d.isf([0.1, 0.01])), [0.1, 0.01], rtol=1e-9)
    assert (d.isf(1), d.isf(0), d.ppf(0), d.ppf(1)) == (0, math.inf, 0, math.inf)


def test_restricted_form_has_its_atom_at_zero_in_cdf_and_ppf():
    d = brelvik.Distribution(10, 1, range=(2, 5), alternative="greater")
    atom = d.cdf(0)
    assert 0 < atom < 1 and d.sf(0) == 1
    assert d.ppf(atom / 2) == 0
    assert d.cdf(d.ppf(0.9)) == pytest.approx(0.9, rel=1e-9)


def test_rvs_follow_the_distribution():
    # 4000 statistics of uniform samples against the exact cdf: a Kolmogorov-Smirnov test of
    # the draws at the 0.1% level (a fault in either side moves the statistic far more).
    d = brelvik.Distribution(15, 2)
    draws = d.rvs(4000, random_state=7)
    assert draws.shape == (4000,)
    assert scipy.stats.kstest(draws, d.cdf).pvalue > 1e-3
    assert np.array_equal(d.rvs(5, random_state=3), d.rvs(5, random_state=np.random.default_rng(3)))
    assert isinstance(d.rvs(random_state=1), float)


def test_methods_broadcast_like_scipy():
    d = brelvik.Distribution([10, 20, 30], [[1], [2]])
    got = d.sf(0.3)
    assert got.shape == (2, 3)
    assert got[1, 2] == brelvik.pvalue(0.3, 30, 2)
    assert d.isf(0.05).shape == (2, 3)
    assert d.rvs(random_state=0).shape == (2, 3)
    with pytest.raises(ValueError):
        brelvik.Distribution([10, 20], [1, 2, 3])


@pytest.mark.parametrize("call, words", [
    (lambda: brelvik.pvalue(0.3, 8, threads=2**40), "threads = 1099511627776"),
    (lambda: brelvik.band(n=[10, 20], lam=0.3), "one sample size"),
    (lambda: brelvik.band(10, s=[1, 2], lam=0.3), "s must be one number"),
    (lambda: brelvik.pvalue(0.3, 0), "n = 0"),
    (lambda: brelvik.Distribution(0), "n = 0"),
    (lambda: brelvik.critical_value(1e-300, 10, 3), r"level alpha = 1e-300 .* beyond the double range"),
    (lambda: brelvik.band(10, 3, alpha=1e-320), r"level alpha = 1e-320 "),
    (lambda: brelvik.Distribution(10).isf(1.5), r"\[0, 1\]"),
])
def test_bad_arguments_are_value_errors_that_say_why(call, words):
    with pytest.raises(ValueError, match=words):
        call()


def test_infinite_values_at_both_ends():
    assert brelvik.pvalue([-math.inf, math.inf], 5).tolist() == [1.0, 0.0]
    assert brelvik.log_pvalue([-math.inf, math.inf], 5).tolist() == [0.0, -math.inf]
    assert brelvik.Distribution(5).cdf([-math.inf, -1, math.inf]).tolist() == [0.0, 0.0, 1.0]


def test_quantile_is_gone():
    assert not hasattr(brelvik, "quantile")


def test_divergence_test_names_the_side_that_drove_it():
    low = brelvik.divergence_test([0.9, 0.95, 0.97, 0.99], "uniform")
    high = brelvik.divergence_test([0.01, 0.02, 0.05, 0.2], "uniform")
    assert (low.statistic_side, low.statistic_sign) == ("less", -1)
    assert (high.statistic_side, high.statistic_sign) == ("greater", 1)
    assert brelvik.divergence_test([0.01, 0.02, 0.05, 0.2], "uniform", alternative="less").statistic_side != "greater"
