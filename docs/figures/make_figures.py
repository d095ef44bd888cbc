#!/usr/bin/python3
"""Draws the figures of README.md and docs/ from the library itself.

    /usr/bin/python3 docs/figures/make_figures.py [BUILD_DIR]    (default: build)

Needs Debian's python3-numpy and python3-matplotlib, and a build of the library
(BUILD_DIR/libbrelvik.so), which it calls through ctypes. Writes into docs/figures/:

    band.png         the 5 % band of the two-sided s = 1 statistic with the empirical distribution
                     function of Old Faithful's waiting times (examples/faithful.csv)
    divergence.png   K_s(0.3, x) for five s, and the lower bounds of the 5 % bands they give at
                     n = 100
    pvalue.png       the p-value against n * lambda for several s and n, on a log scale down to
                     1e-300
    calibration.png  the share of simulated p-values at or below alpha against alpha
    scaling.png      time of one p-value against n, from the benchmark's output in
                     docs/figures/data/scale_bench.json (bench/scale_bench.cpp writes it)

The simulation uses a fixed seed, so that the figures change only when the library does.
"""

import ctypes
import json
import os
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
LD = ctypes.c_longdouble
TWO_SIDED, HIGH = 0, 1


def load_library(build):
    lib = ctypes.CDLL(os.path.join(build, "libbrelvik.so"))
    lib.brelvik_quiet(1)
    lib.brelvik_pvalue.restype = LD
    lib.brelvik_pvalue.argtypes = [LD, LD, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int]
    lib.brelvik_quantile.restype = LD
    lib.brelvik_quantile.argtypes = lib.brelvik_pvalue.argtypes
    lib.brelvik_statistic.restype = LD
    lib.brelvik_statistic.argtypes = [ctypes.POINTER(ctypes.c_double), ctypes.c_int, LD,
                                      ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.POINTER(ctypes.c_int)]
    lib.brelvik_band.restype = ctypes.c_int
    lib.brelvik_band.argtypes = [LD, LD, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                 ctypes.POINTER(ctypes.c_double), ctypes.POINTER(ctypes.c_double)]
    dptr = ctypes.POINTER(ctypes.c_double)
    lib.brelvik_pvalues.restype = ctypes.c_int
    lib.brelvik_pvalues.argtypes = [ctypes.c_int, dptr, dptr, ctypes.POINTER(ctypes.c_int),
                                    ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_int, dptr]
    lib.fnKs.restype = LD
    lib.fnKs.argtypes = [LD, LD, LD, LD, ctypes.c_int]
    return lib


def as_doubles(values):
    values = np.ascontiguousarray(values, dtype=np.float64)
    return values, values.ctypes.data_as(ctypes.POINTER(ctypes.c_double))


def band(lib, lam, s, n, side=TWO_SIDED):
    lower, upper = np.zeros(n), np.zeros(n)
    status = lib.brelvik_band(lam, s, n, side, 0, 0, as_doubles(lower)[1], as_doubles(upper)[1])
    assert status == 0, lib.brelvik_last_message()
    return lower, upper


def pvalues(lib, lam, s, n, side=TWO_SIDED, threads=4):
    lam = np.asarray(lam, dtype=np.float64)
    count = lam.size
    s_all, n_all = np.full(count, float(s)), np.full(count, n, dtype=np.intc)
    out = np.zeros(count)
    lib.brelvik_pvalues(count, as_doubles(lam)[1], as_doubles(s_all)[1],
                        n_all.ctypes.data_as(ctypes.POINTER(ctypes.c_int)), side, 0, 0, threads,
                        as_doubles(out)[1])
    return out


def envelope(bounds, t):
    """Share of the bounds below each t: the step function that F_n must stay above (upper
    bounds) or below (lower bounds)."""
    return np.searchsorted(np.sort(bounds), t, side="left") / len(bounds)


def normal_cdf(x, mean, sd):
    from math import erf, sqrt
    return np.array([0.5 * (1 + erf((v - mean) / (sd * sqrt(2)))) for v in np.atleast_1d(x)])


def normal_quantile(u, mean, sd):
    """Inverse of normal_cdf by bisection (no scipy needed)."""
    lo, hi = np.full_like(u, mean - 40 * sd), np.full_like(u, mean + 40 * sd)
    for _ in range(200):
        mid = 0.5 * (lo + hi)
        below = normal_cdf(mid, mean, sd) < u
        lo, hi = np.where(below, mid, lo), np.where(below, hi, mid)
    return 0.5 * (lo + hi)


def figure_band(lib, out):
    table = np.genfromtxt(os.path.join(ROOT, "examples", "faithful.csv"), delimiter=",", names=True)
    x = np.sort(table["waiting"])
    n, s = len(x), 1.0
    mean, sd = x.mean(), x.std(ddof=1)
    lam = lib.brelvik_quantile(0.05, s, n, TWO_SIDED, 0, 0)
    lower, upper = band(lib, lam, s, n)
    grid = np.linspace(x[0] - 8, x[-1] + 8, 1200)
    u = normal_cdf(grid, mean, sd)
    fig, ax = plt.subplots(figsize=(6.4, 4.2), dpi=110)
    ax.fill_between(grid, envelope(upper, u), envelope(lower, u), step="post", color="#9ecae1",
                    alpha=0.7, label="5 % band (s = 1)")
    ax.step(grid, u, color="#3182bd", lw=1, ls="--", where="post", label="normal F0")
    ax.step(np.r_[grid[0], x, grid[-1]], np.r_[0, np.arange(1, n + 1) / n, 1], where="post",
            color="black", lw=1.2, label="F_n, waiting times")
    ux = normal_cdf(x, mean, sd)
    outside = (ux < lower) | (ux > upper)
    ax.plot(x[outside], (np.arange(1, n + 1) / n)[outside], "o", ms=3, color="#d62728",
            label="outside the band")
    ax.set_xlabel("waiting time between eruptions (min)")
    ax.set_ylabel("distribution function")
    ax.set_title("Old Faithful (R's faithful, n = %d) against the normal of its mean and sd" % n,
                 fontsize=9)
    ax.legend(loc="lower right", fontsize=8)
    fig.tight_layout()
    fig.savefig(out)
    plt.close(fig)


SHADES = {-1.0: "#984ea3", 0.0: "#4daf4a", 0.5: "#ff7f00", 1.0: "#377eb8", 2.0: "#e41a1c"}


def figure_divergence(lib, out):
    fig, (left, right) = plt.subplots(1, 2, figsize=(9.6, 4.0), dpi=110)
    x = np.linspace(0.002, 0.998, 999)
    for s, colour in SHADES.items():
        k = [float(lib.fnKs(v, 0.0, 0.3, s, 0)) for v in x]
        left.plot(x, k, color=colour, label="s = %g" % s)
    left.set_ylim(0, 1.2)
    left.axvline(0.3, color="grey", lw=0.6)
    left.set_xlabel("x")
    left.set_ylabel("K_s(0.3, x)")
    left.set_title("the divergence of F_n(x) = 0.3 from x", fontsize=9)
    left.legend(fontsize=8)
    n = 100
    i = np.arange(1, n // 2 + 1)
    for s, colour in SHADES.items():
        lam = lib.brelvik_quantile(0.05, s, n, TWO_SIDED, 0, 0)
        lower, _ = band(lib, lam, s, n)
        ratio = lower[: n // 2] / (i / n)
        keep = ratio > 0  # a_i = 0: the i-th smallest value is not bounded from below
        right.plot(i[keep], ratio[keep], "o-", ms=2.5, color=colour, label="s = %g" % s)
    right.set_xscale("log")
    right.set_yscale("log")
    right.set_xlabel("i (the i-th smallest of n = 100)")
    right.set_ylabel("a_i / (i / n)")
    right.set_title("how far below i/n the i-th smallest value may fall (5 % level)", fontsize=9)
    right.legend(fontsize=8, loc="lower right")
    fig.tight_layout()
    fig.savefig(out)
    plt.close(fig)


def figure_pvalue(lib, out):
    fig, (body, tail) = plt.subplots(1, 2, figsize=(9.6, 4.2), dpi=110)
    styles = {10: ":", 100: "--", 1000: "-"}
    panels = ((body, np.logspace(-1, 6, 50), 1e-7, "the body: s = 2 falls as 1 / (n lambda)"),
              (tail, np.logspace(0, np.log10(800), 50), 1e-300, "the far tail, to 1e-300"))
    for ax, kappa, floor, title in panels:  # kappa: n * lambda
        for s in (0.5, 1.0, 2.0):
            for n, style in styles.items():
                p = pvalues(lib, kappa / n, s, n)
                keep = p > 0
                ax.plot(kappa[keep], p[keep], style, color=SHADES[s],
                        label="s = %g, n = %d" % (s, n))
        ax.set_xscale("log")
        ax.set_yscale("log")
        ax.set_ylim(floor, 2)
        ax.set_xlabel("n * lambda")
        ax.set_title(title, fontsize=9)
    body.set_ylabel("P(S >= lambda), two-sided")
    tail.legend(fontsize=7, ncol=1, loc="lower left")
    fig.suptitle("p-values of the two-sided form (s = 1/2 ends at the largest value of S)",
                 fontsize=9)
    fig.tight_layout()
    fig.savefig(out)
    plt.close(fig)


def figure_calibration(lib, out, replicates=4000):
    rng = np.random.default_rng(20270103)
    alphas = np.logspace(-3, 0, 40)
    cases = [(1.0, 20, TWO_SIDED), (1.0, 200, TWO_SIDED), (2.0, 200, TWO_SIDED),
             (0.5, 200, TWO_SIDED), (1.0, 200, HIGH)]
    fig, ax = plt.subplots(figsize=(6.0, 4.6), dpi=110)
    for s, n, side in cases:
        stats = np.empty(replicates)
        for r in range(replicates):
            sample, pointer = as_doubles(rng.random(n))
            stats[r] = lib.brelvik_statistic(pointer, n, s, side, 0, 0, None)
        p = pvalues(lib, stats, s, n, side)
        share = [(p <= a).mean() for a in alphas]
        ax.plot(alphas, share, label="s = %g, n = %d, %s" % (s, n,
                                                         "two-sided" if side == 0 else "high"))
    spread = 1.96 * np.sqrt(alphas * (1 - alphas) / replicates)
    ax.fill_between(alphas, np.maximum(alphas - spread, 1e-4), alphas + spread, color="grey",
                    alpha=0.3, label="alpha +- 1.96 sd of %d draws" % replicates)
    ax.plot(alphas, alphas, color="black", lw=0.8)
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlim(1e-3, 1)
    ax.set_ylim(3e-4, 1.2)
    ax.set_xlabel("alpha")
    ax.set_ylabel("share of p-values <= alpha")
    ax.set_title("calibration: %d uniform samples per line" % replicates, fontsize=9)
    ax.legend(fontsize=7, loc="upper left")
    fig.tight_layout()
    fig.savefig(out)
    plt.close(fig)


def figure_scaling(out):
    with open(os.path.join(HERE, "data", "scale_bench.json")) as f:
        runs = json.load(f)
    lines = {}
    for run in runs["benchmarks"]:
        key = (run["label"], int(run["threads"]))
        lines.setdefault(key, []).append((run["n"], run["real_time"] / 1000.0))
    fig, ax = plt.subplots(figsize=(6.0, 4.4), dpi=110)
    for (label, threads), points in sorted(lines.items()):
        n, seconds = zip(*sorted(points))
        ax.plot(n, seconds, "o-" if threads == 1 else "s--", ms=4,
                color="#377eb8" if label == "two-sided" else "#e41a1c",
                label="%s, %d thread%s" % (label, threads, "" if threads == 1 else "s"))
    one = dict(lines[("two-sided", 1)])
    n = np.array([1000, 30000])
    ax.plot(n, one[10000] * (n / 10000) ** 1.5, color="grey", lw=0.8,
            label="slope n^1.5 (through n = 10^4)")
    ax.set_xscale("log")
    ax.set_yscale("log")
    ax.set_xlabel("n")
    ax.set_ylabel("seconds per p-value")
    context = runs["context"]
    ax.set_title("one p-value at the 5 %% level, s = 1 (%d cpus, load %.0f at the start)"
                 % (context["num_cpus"], context.get("load_avg", [0])[0]), fontsize=9)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(out)
    plt.close(fig)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build")
    lib = load_library(build)
    figure_band(lib, os.path.join(HERE, "band.png"))
    figure_divergence(lib, os.path.join(HERE, "divergence.png"))
    figure_pvalue(lib, os.path.join(HERE, "pvalue.png"))
    figure_calibration(lib, os.path.join(HERE, "calibration.png"))
    figure_scaling(os.path.join(HERE, "scaling.png"))


if __name__ == "__main__":
    main()
