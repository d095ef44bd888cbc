"""statistic, band and divergence_test against a direct evaluation of the deviations, scipy's
ks_1samp shape, the cdf forms, and the band's consistency with the statistic."""

import math
import subprocess
import sys
import warnings

import numpy as np
import pytest
import scipy.stats

import brelvik
from conftest import deviations

SAMPLES = [np.array([0.12, 0.57, 0.33, 0.91, 0.05]),
           np.array([0.02, 0.03, 0.05, 0.4, 0.41, 0.8, 0.97]),
           (np.arange(1, 31) - 0.3) / 31]


@pytest.mark.parametrize("k", range(len(SAMPLES)))
@pytest.mark.parametrize("s", [-1, 0.5, 1, 2])
@pytest.mark.parametrize("alternative", ["two-sided", "greater", "less"])
def test_statistic_is_the_largest_deviation(k, s, alternative):
    u = SAMPLES[k]
    expected, where = deviations(u, s, alternative)
    assert brelvik.statistic(u, s, alternative=alternative) == pytest.approx(expected, rel=1e-13)
    x = scipy.stats.norm.ppf(u)
    result = brelvik.divergence_test(x, "norm", s=s, alternative=alternative)
    assert result.statistic_sign == np.sign(where)
    if where:
        assert result.statistic_location == np.sort(x)[abs(where) - 1]
    else:
        assert math.isnan(result.statistic_location)


def test_statistic_broadcasts_over_s_and_restricts_to_a_range():
    u = SAMPLES[1]
    got = brelvik.statistic(u, [0.5, 1, 2])
    assert np.array_equal(got, [brelvik.statistic(u, s) for s in (0.5, 1, 2)])
    expected, _ = deviations(u, 1, first=2, last=4)
    assert brelvik.statistic(u, 1, range=(2, 4)) == pytest.approx(expected, rel=1e-13)


def test_divergence_test_has_the_shape_of_ks_1samp():
    x = scipy.stats.norm.rvs(size=25, random_state=np.random.default_rng(7))
    result = brelvik.divergence_test(x, "norm")
    ks = scipy.stats.ks_1samp(x, scipy.stats.norm.cdf)
    for field in ("statistic", "pvalue", "statistic_location", "statistic_sign"):
        assert hasattr(ks, field) and hasattr(result, field)
    assert result.pvalue == brelvik.pvalue(result.statistic, 25, 1)
    statistic, pvalue = result  # unpacks as scipy's results do, statistic and p-value first
    assert (statistic, pvalue) == (result.statistic, result.pvalue)


def test_cdf_is_called_once_on_the_sorted_sample():
    calls = []

    def cdf(values, mean, sd):
        calls.append(values.copy())
        return scipy.stats.norm.cdf(values, mean, sd)

    x = np.array([0.3, -1.2, 2.2, 0.1, -0.4])
    result = brelvik.divergence_test(x, cdf, args=(0.2, 1.5))
    assert len(calls) == 1 and np.array_equal(calls[0], np.sort(x))
    assert brelvik.divergence_test(x, "norm", args=(0.2, 1.5)) == result
    assert brelvik.divergence_test(x, scipy.stats.norm(0.2, 1.5)) == result
    assert brelvik.divergence_test(x, scipy.stats.norm, args=(0.2, 1.5)) == result


def test_tool_distributions_match_scipy_and_span_the_double_range():
    x = np.array([0.3, -1.2, 2.2, 0.1, -0.4])
    assert brelvik.divergence_test(x, "normal:0.2,1.5").statistic == pytest.approx(
        brelvik.divergence_test(x, "norm", args=(0.2, 1.5)).statistic, rel=1e-12)
    assert brelvik.divergence_test(np.abs(x), "exponential:2").statistic == pytest.approx(
        brelvik.divergence_test(np.abs(x), scipy.stats.expon(scale=0.5)).statistic, rel=1e-12)
    # uniform:-1e308,1e308 overflowed B - A and took every value to 0: data made from known
    # uniform values by the inverse distribution function give the statistic of those values.
    u = np.array([0.1, 0.3, 0.5, 0.95])
    stat = brelvik.divergence_test((2 * u - 1) * 1e308, "uniform:-1e308,1e308").statistic
    assert stat == pytest.approx(brelvik.statistic(u, 1), rel=1e-12)
    # normal:-1e308,1e308, where x - MEAN overflows for the last two values.
    z = np.array([-0.6744897501960817, 0.0, 1.2815515655446004, 1.959963984540054,
                  2.5758293035489004])
    stat = brelvik.divergence_test((z - 1) * 1e308, "normal:-1e308,1e308").statistic
    assert stat == pytest.approx(brelvik.statistic([0.25, 0.5, 0.9, 0.975, 0.995], 1), rel=1e-9)
    for cdf, text in [("uniform:0,1e999", "finite"), ("normal:0,-1", "SD > 0"),
                      ("normal:a,b", "numbers"), ("gamma:2", "not one of")]:
        with pytest.raises(ValueError, match=text):
            brelvik.divergence_test(x, cdf)


def test_a_statistic_of_zero_has_pvalue_one():
    result = brelvik.divergence_test([0.95, 0.97, 0.99], "uniform", alternative="greater", range=(1, 1))
    assert result.statistic == 0 and result.pvalue == 1 and result.statistic_sign == 0


def test_bad_samples_and_cdfs_are_value_errors():
    with pytest.raises(ValueError, match="not a probability"):
        brelvik.divergence_test([0.5, 2], lambda v: v)
    with pytest.raises(ValueError, match="shape"):
        brelvik.divergence_test([0.5, 0.6], lambda v: 0.5)
    with pytest.raises(ValueError, match="scipy.stats"):
        brelvik.divergence_test([0.5, 0.6], "nonexistent")
    with pytest.raises(ValueError, match="NaN"):
        brelvik.divergence_test([0.5, math.nan], "uniform")
    with pytest.raises(ValueError, match="^brelvik: brelvik_statistic: "):
        brelvik.statistic([0.5, 1.5])


def test_n_one_band_has_a_closed_form():
    lower, upper = brelvik.band(1, 1, lam=1.5)
    assert upper[0] == pytest.approx(1 - math.exp(-1.5), rel=1e-15)
    assert lower[0] == pytest.approx(math.exp(-1.5), rel=1e-15)


@pytest.mark.parametrize("s", [0.5, 1, 2])
@pytest.mark.parametrize("alternative", ["two-sided", "greater", "less"])
def test_sample_is_inside_the_band_of_its_statistic_only(s, alternative):
    u = SAMPLES[1]
    stat = brelvik.statistic(u, s, alternative=alternative)

    def inside(lam):
        lower, upper = brelvik.band(u.size, s, lam=lam, alternative=alternative)
        return bool(np.all((lower <= np.sort(u)) & (np.sort(u) <= upper)))

    assert inside(stat * (1 + 1e-9))
    assert not inside(stat * (1 - 1e-9))


def test_band_of_a_level_and_open_constraints():
    by_level = brelvik.band(15, 2, alpha=0.05)
    by_value = brelvik.band(15, 2, lam=brelvik.critical_value(0.05, 15, 2))
    assert np.array_equal(by_level.upper, by_value.upper)
    assert np.all(brelvik.band(9, 1, lam=0.4, alternative="greater").upper == 1)
    assert np.all(brelvik.band(9, 1, lam=0.4, alternative="less").lower == 0)
    with pytest.raises(ValueError, match="one of lam and alpha"):
        brelvik.band(9, 1)
    with pytest.raises(ValueError, match="^brelvik: brelvik_band: "):
        brelvik.band(9, 1, lam=-1)


def test_public_names_are_not_collected_as_tests():
    assert [name for name in dir(brelvik) if name.lower().startswith("test")] == []
    assert [name for name in brelvik.__all__ if name.lower().startswith("test")] == []


def test_docstring_examples_run():
    import doctest
    failures, tried = doctest.testmod(brelvik)
    assert tried > 0 and failures == 0


def test_data_outside_the_support_are_refused_unless_clipped():
    with pytest.raises(ValueError, match=r"^-0\.5 lies outside the support .* clip=True"):
        brelvik.divergence_test([1.0, -0.5, 2.0], "expon")
    with pytest.raises(ValueError, match=r"^1\.5 lies outside"):
        brelvik.divergence_test([0.2, 1.5], lambda v: np.clip(v, 0, 1))
    with pytest.warns(brelvik.DataWarning, match="2 values outside the support"):
        r = brelvik.divergence_test([1.0, -0.5, 2.0, -3.0], "exponential:1", clip=True)
    assert r.statistic == math.inf and r.pvalue == 0


def test_a_value_at_the_edge_of_the_support_warns_why_the_statistic_is_infinite():
    with pytest.warns(brelvik.DataWarning, match=r"infinite: the cdf is 0 at 0, the edge"):
        r = brelvik.divergence_test([0.0, 0.4, 1.3], "expon")
    assert r.statistic == math.inf and r.pvalue == 0
    # For s < 1 the same value leaves the statistic finite, and nothing is said.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert math.isfinite(brelvik.divergence_test([0.0, 0.4, 1.3], "expon", s=0.5).statistic)


def test_ties_of_the_data_are_counted_and_no_others():
    with pytest.warns(brelvik.DataWarning, match=r"^2 tied values: "):
        brelvik.divergence_test([0.1, 0.1, 0.5, 0.7, 0.1], "uniform")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        brelvik.divergence_test([0.3, -1, 7, 7.0000001], "norm")  # Phi(7) = Phi(7 + 1e-7)


def test_a_statistic_beyond_the_double_range_has_the_pvalue_of_its_extended_value():
    r = brelvik.divergence_test([1e-200, 0.5, 0.7], "uniform", s=3)
    assert r.statistic == math.inf
    assert r.pvalue == pytest.approx(6e-200, rel=1e-6)
