"""brelvik.plot.band: the order statistics it marks outside the band are there exactly when the
test rejects at the band's level, in every form and view; a band alone draws as it is; the
pictures are saved as PNG (kept in BRELVIK_PICTURE_DIR when set, for a person to look at); and
``import brelvik`` works where matplotlib is missing."""

import os
import subprocess
import sys

import numpy as np
import pytest

import brelvik

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import brelvik.plot  # noqa: E402


def picture(tmp_path, name):
    folder = os.environ.get("BRELVIK_PICTURE_DIR") or str(tmp_path)
    os.makedirs(folder, exist_ok=True)
    return os.path.join(folder, name)


@pytest.mark.parametrize("alternative", ["two-sided", "greater", "less"])
@pytest.mark.parametrize("range_", [None, (5, 40)])
@pytest.mark.parametrize("view", ["pp", "detrended"])
def test_marks_are_outside_exactly_when_the_test_rejects(alternative, range_, view):
    even = (np.arange(1, 61) - 0.5) / 60
    for power in (1.0, 0.75, 1.5):
        r = brelvik.divergence_test(even**power, "uniform:0,1", alternative=alternative, range=range_)
        fig, ax = plt.subplots()
        ax = brelvik.plot.band(r, ax, alpha=0.05, view=view)
        assert (ax.brelvik_outside.size > 0) == (r.pvalue <= 0.05), (power, r.pvalue)
        plt.close(fig)


def test_a_sample_of_272_in_both_views(tmp_path):
    # Two clusters, as the eruptions of a geyser: far from one normal distribution.
    rng = np.random.RandomState(272)
    x = np.concatenate([rng.normal(2.0, 0.3, 97), rng.normal(4.4, 0.4, 175)])
    r = brelvik.divergence_test(x, "normal:3.4878,1.1414")
    assert r.uniform.size == 272 and r.pvalue < 1e-4
    for view in ("pp", "detrended"):
        fig, ax = plt.subplots(figsize=(6.4, 6.4))
        ax = brelvik.plot.band(r, ax, view=view)
        path = picture(tmp_path, "python-272-%s.png" % view)
        fig.savefig(path, dpi=100)
        plt.close(fig)
        assert os.path.getsize(path) > 5000
        assert ax.brelvik_outside.size > 0
        # Every segment of the band's edges is horizontal or vertical: steps, in both views.
        for line in ax.lines[1:3]:
            xs, ys = line.get_xdata(), line.get_ydata()
            assert np.all((np.diff(xs) == 0) | (np.diff(ys) == 0))


def test_a_band_alone_and_with_a_sample(tmp_path):
    b = brelvik.band(30, 1, alpha=0.05)
    fig, (alone, ax) = plt.subplots(1, 2, figsize=(11, 5))
    brelvik.plot.band(b, alone)
    assert alone.brelvik_outside.size == 0
    u = ((np.arange(1, 31) - 0.5) / 30) ** 0.3
    brelvik.plot.band(b, ax, sample=u)
    fig.savefig(picture(tmp_path, "python-band.png"))
    plt.close(fig)
    expected = np.flatnonzero((u < b.lower) | (u > b.upper)) + 1
    assert expected.size > 0
    assert list(ax.brelvik_outside) == list(expected)
    with pytest.raises(ValueError, match="holds 10 values, the band 30"):
        brelvik.plot.band(b, ax, sample=u[:10])
    with pytest.raises(ValueError, match="view must be"):
        brelvik.plot.band(b, ax, view="qq")
    with pytest.raises(ValueError, match="draws a brelvik.Band or a result"):
        brelvik.plot.band([0.1, 0.2], ax)


def test_the_package_imports_without_matplotlib():
    code = ("import sys; sys.modules['matplotlib'] = None\n"
            "import brelvik\n"
            "assert abs(brelvik.pvalue(0.3, 8, 1) - 0.379131) < 1e-6\n"
            "try:\n"
            "    import brelvik.plot\n"
            "except ImportError:\n"
            "    print('no plot')\n")
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=True)
    assert out.stdout.strip() == "no plot", out.stderr
