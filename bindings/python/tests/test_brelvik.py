"""The Python bindings against the command-line tool (the C++ side of the same library),
against reference values, and their refusal of bad arguments.

Environment: BRELVIK_LIBRARY (the shared library), BRELVIK_TOOL (the tool) and
BRELVIK_SAMPLE (the example sample file); the tool comparisons are skipped without the tool.
"""

import csv
import doctest
import io
import math
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import brelvik

TOOL = os.environ.get("BRELVIK_TOOL")
SAMPLE = os.environ.get("BRELVIK_SAMPLE")


def tool_rows(*args):
    """The tool's csv output as a list of dicts of floats."""
    out = subprocess.run([TOOL, *args, "--format", "csv"], check=True, capture_output=True,
                         text=True).stdout
    return [{k: float(v) for k, v in row.items()} for row in csv.DictReader(io.StringIO(out))]


def read_sample(path):
    values = []
    with open(path) as f:
        for line in f:
            values += [float(w) for w in line.split("#")[0].split()]
    return values


@unittest.skipUnless(TOOL and SAMPLE, "BRELVIK_TOOL and BRELVIK_SAMPLE are not set")
class AgreesWithTheTool(unittest.TestCase):
    """Both sides read the same library: the doubles must be equal, except where the tool keeps
    the extended statistic that Python rounds to double."""

    def test_pvalues(self):
        # 2.5 takes the p-values far below 1e-15 for the larger sizes.
        for row in tool_rows("pval", "--s", "-1,0,0.5,1,2,3", "--n", "1,7,40", "0.05", "0.3", "1.2",
                             "2.5"):
            self.assertEqual(brelvik.pvalue(row["lambda"], row["s"], int(row["n"])), row["pvalue"],
                             row)
            self.assertEqual(brelvik.pvalue_cov(row["lambda"], row["s"], int(row["n"])),
                             row["pvalue_cov"], row)

    def test_quantiles(self):
        for row in tool_rows("quant", "--s", "-1,0,1,2", "--n", "2,25,130", "--alpha", "0.1,0.01"):
            self.assertEqual(brelvik.quantile(row["alpha"], row["s"], int(row["n"])),
                             row["quantile"], row)

    def test_band(self):
        rows = tool_rows("bands", "--s", "0.5", "--n", "12", "--lambda", "0.35")
        lower, upper = brelvik.band(0.35, 0.5, 12)
        self.assertEqual(lower, [r["lower"] for r in rows])
        self.assertEqual(upper, [r["upper"] for r in rows])

    def test_test_of_the_example_sample(self):
        values = read_sample(SAMPLE)
        for cdf in (None, "normal:0.5,0.3", "exponential:2"):
            tool_cdf = ["--cdf", cdf] if cdf else []
            rows = tool_rows("test", "--s", "-1,0,0.5,1,2", *tool_cdf, SAMPLE)
            self.assertEqual(len(rows), 5)
            for row in rows:
                result = brelvik.test(values, s=row["s"], cdf=cdf)
                self.assertEqual(result.n, row["n"])
                self.assertEqual(result.statistic, row["statistic"], (cdf, row))
                self.assertAlmostEqual(result.pvalue, row["pvalue"], delta=1e-12, msg=(cdf, row))


class ReferenceValues(unittest.TestCase):
    # (lambda, s, n, P(S > lambda)): the distribution computed independently of this library.
    PVALUES = [
        (0.3, 1, 8, 0.379131),
        (0.2, 1, 20, 0.119997),
        (0.5, 2, 6, 0.366398),
        (0.5, 2, 4, 0.501977),
        (0.5, -1, 10, 0.104126),
        (0.4, 1.5, 5, 0.466673),
    ]

    # (lambda, s, n, P(S > lambda), relative tolerance, how it was obtained): far below where
    # 1 - coverage is noise.
    SMALL_PVALUES = [
        (1, 1, 50, 3.0489027608608e-21, 1e-12, "a 113-bit computation of the crossing probability"),
        # n = 1, s = 1: the band is (e^-lambda, 1 - e^-lambda], so P(S > lambda) = 2 e^-lambda.
        (60, 1, 1, 2 * math.exp(-60), 1e-13, "2 e^-lambda"),
        (700, 1, 1, 2 * math.exp(-700), 1e-13, "2 e^-lambda"),
    ]
    # Where both are accurate pvalue and pvalue_cov differ by 1 - coverage's absolute error.
    COVERAGE_ERROR = 1e-14

    def test_pvalues(self):
        for lam, s, n, expected in self.PVALUES:
            with self.subTest(lam=lam, s=s, n=n):
                self.assertAlmostEqual(brelvik.pvalue(lam, s, n), expected, delta=5e-7)
                self.assertAlmostEqual(brelvik.pvalue_cov(lam, s, n), expected, delta=5e-7)

    def test_small_pvalues(self):
        for lam, s, n, expected, relative, source in self.SMALL_PVALUES:
            with self.subTest(lam=lam, s=s, n=n, source=source):
                self.assertAlmostEqual(brelvik.pvalue(lam, s, n), expected,
                                       delta=relative * expected)
                self.assertAlmostEqual(brelvik.pvalue_cov(lam, s, n), expected,
                                       delta=self.COVERAGE_ERROR)

    def test_the_two_pvalues_agree_to_the_error_of_the_coverage(self):
        for s in (-1, 0, 0.5, 1, 2):
            for n in (3, 20, 50):
                for lam in (0.02, 0.1, 0.3, 0.8, 1.5):
                    with self.subTest(lam=lam, s=s, n=n):
                        self.assertAlmostEqual(brelvik.pvalue(lam, s, n),
                                               brelvik.pvalue_cov(lam, s, n),
                                               delta=self.COVERAGE_ERROR)

    def test_a_sample_with_a_small_pvalue(self):
        values = [0.65 + 0.35 * (i + 0.5) / 50 for i in range(50)]
        result = brelvik.test(values, s=1)
        self.assertEqual(result.pvalue, brelvik.pvalue(result.statistic, 1, 50))
        self.assertTrue(0 < result.pvalue < 1e-17, result)

    def test_single_value_closed_forms(self):
        # n = 1, s = 1: b_1 = 1 - e^-lambda; P(S > lambda) = 2 e^-lambda for lambda > log 2.
        lower, upper = brelvik.band(1.5, 1, 1)
        self.assertAlmostEqual(upper[0], 1 - math.exp(-1.5), delta=1e-15)
        self.assertAlmostEqual(lower[0], math.exp(-1.5), delta=1e-15)
        self.assertAlmostEqual(brelvik.pvalue(1.5, 1, 1), 2 * math.exp(-1.5), delta=1e-15)
        # The statistic of one value u: max(K(0, u), K(1, u)); for s = 2, (1 - u)/(2u) at 1/4.
        self.assertAlmostEqual(brelvik.statistic([0.25], 2), 1.5, delta=1e-15)
        self.assertAlmostEqual(brelvik.statistic([0.2], 1), math.log(5), delta=1e-15)

    def test_quantile_has_its_level(self):
        for alpha, s, n in [(0.05, 1, 20), (0.01, 0.5, 9), (0.2, -1, 30)]:
            with self.subTest(alpha=alpha, s=s, n=n):
                self.assertAlmostEqual(brelvik.pvalue(brelvik.quantile(alpha, s, n), s, n), alpha,
                                       delta=1e-6 * alpha + 1e-12)

    def test_infinite_statistic(self):
        # A value at 0 makes K_1 infinite; its p-value is 0.
        result = brelvik.test([0.0, 0.4, 0.8])
        self.assertEqual(result.statistic, math.inf)
        self.assertEqual(result.pvalue, 0.0)
        self.assertEqual(brelvik.pvalue(-math.inf, 1, 3), 1.0)

    def test_result_fields(self):
        result = brelvik.test([0.3, 0.9, 0.6], s=2)
        self.assertEqual(result._fields, ("statistic", "pvalue", "n", "s"))
        self.assertEqual((result.n, result.s), (3, 2.0))
        statistic, pvalue, n, s = result
        self.assertEqual(statistic, brelvik.statistic([0.9, 0.3, 0.6], 2))
        self.assertEqual(pvalue, brelvik.pvalue(statistic, 2, 3))

    def test_a_cdf_function_and_its_name_agree(self):
        data = [0.3, -1.1, 2.0, 0.45, 1.7, -0.2]
        by_name = brelvik.test(data, s=0.5, cdf="normal:0.2,1.5")
        by_function = brelvik.test(
            data, s=0.5, cdf=lambda x: 0.5 * math.erfc(-((x - 0.2) / 1.5) / math.sqrt(2.0)))
        self.assertEqual(by_name, by_function)

    def test_distributions_whose_parameters_span_the_double_range(self):
        # uniform:-1e308,1e308 overflowed B - A and took every value to 0; normal:-1e308,1e308
        # overflowed x - MEAN. Data made from known uniform values by the inverse distribution
        # function must give the statistic of those values.
        u = [0.1, 0.3, 0.5, 0.95]
        data = [(2 * p - 1) * 1e308 for p in u]
        stat = brelvik.test(data, s=1, cdf="uniform:-1e308,1e308").statistic
        self.assertAlmostEqual(stat / brelvik.statistic(u, 1), 1, delta=1e-12)
        # The standard normal quantiles of 0.25, 0.5, 0.9, 0.975 and 0.995; x - MEAN overflows
        # for the last two.
        z = [-0.6744897501960817, 0.0, 1.2815515655446004, 1.959963984540054, 2.5758293035489004]
        data = [(q - 1) * 1e308 for q in z]  # -1e308 + 1e308 q, without overflow
        stat = brelvik.test(data, s=1, cdf="normal:-1e308,1e308").statistic
        expected = brelvik.statistic([0.25, 0.5, 0.9, 0.975, 0.995], 1)
        self.assertAlmostEqual(stat / expected, 1, delta=1e-9)

    def test_docstring_examples(self):
        self.assertEqual(doctest.testmod(brelvik, verbose=False).failed, 0)


class RejectsBadArguments(unittest.TestCase):
    nan, inf = math.nan, math.inf
    CASES = [
        (brelvik.pvalue, (nan, 1, 5), "stat is NaN"),
        (brelvik.pvalue, (0.3, inf, 5), r"s = inf is not finite"),
        (brelvik.pvalue, (0.3, "1", 5), "s must be a real number"),
        (brelvik.pvalue, (0.3, 1, 0), r"n = 0: it must be at least 1"),
        (brelvik.pvalue, (0.3, 1, 2.5), "n must be an integer"),
        (brelvik.pvalue, (0.3, 1, True), "n must be an integer"),
        (brelvik.pvalue, (0.3, 1, 2**40), "too large"),
        (brelvik.pvalue_cov, (nan, 1, 5), "stat is NaN"),
        (brelvik.pvalue_cov, (0.3, 1, 0), r"n = 0: it must be at least 1"),
        (brelvik.quantile, (0.0, 1, 5), r"alpha = 0.0 is not in \(0, 1\)"),
        (brelvik.quantile, (1.0, 1, 5), r"is not in \(0, 1\)"),
        (brelvik.quantile, (nan, 1, 5), "alpha is NaN"),
        (brelvik.quantile, (0.05, 0.5, 1), r"n = 1: it must be at least 2"),
        (brelvik.quantile, (0.05, nan, 5), "s is NaN"),
        (brelvik.band, (-0.1, 1, 5), "negative"),
        (brelvik.band, (inf, 1, 5), "not finite"),
        (brelvik.band, (0.3, 1, -3), "at least 1"),
        (brelvik.statistic, ([], 1), "empty"),
        (brelvik.statistic, ("0.5", 1), "not a string"),
        (brelvik.statistic, (None, 1), "sequence of numbers"),
        (brelvik.statistic, ([0.5, 1.5], 1), r"sample\[1\] = 1.5 is not in \[0, 1\]"),
        (brelvik.statistic, ([0.5, -0.0001], 1), r"sample\[1\]"),
        (brelvik.statistic, ([0.5, nan], 1), r"sample\[1\] is NaN"),
        (brelvik.statistic, ([0.5, "x"], 1), r"sample\[1\] must be a real number"),
        (brelvik.statistic, ([0.5], nan), "s is NaN"),
        (brelvik.test, ([0.5, 2.0],), r"sample\[1\] = 2.0 is not in \[0, 1\]"),
        (brelvik.test, ([0.75], 1, lambda x: 2 * x), r"cdf\(sample\[0\]\) = 1.5 is not"),
        (brelvik.test, ([0.5], 1, lambda x: math.nan), r"cdf\(sample\[0\]\)"),
        (brelvik.test, ([0.5], 1, "gamma:2"), "is not one of"),
        (brelvik.test, ([0.5], 1, "normal:0,-1"), "SD > 0"),
        (brelvik.test, ([0.5], 1, "normal:a,b"), "must be numbers"),
        (brelvik.test, ([0.5], 1, "uniform:0,1e999"), "must be finite"),
        (brelvik.test, ([0.5], 1, 42), "cdf must be a function"),
    ]

    def test_value_errors(self):
        for function, args, message in self.CASES:
            with self.subTest(function=function.__name__, args=args):
                with self.assertRaisesRegex(ValueError, message):
                    function(*args)


class FindsTheLibrary(unittest.TestCase):
    def run_python(self, code, env):
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                              env=env)

    def test_a_wrong_explicit_path_is_named(self):
        env = dict(os.environ, BRELVIK_LIBRARY="/nonexistent/libbrelvik.so")
        run = self.run_python("import brelvik; brelvik.pvalue(0.3, 1, 8)", env)
        self.assertNotEqual(run.returncode, 0)
        self.assertIn("BRELVIK_LIBRARY=/nonexistent/libbrelvik.so", run.stderr)
        self.assertIn("LibraryNotFound", run.stderr)

    def test_every_place_tried_is_listed(self):
        with tempfile.TemporaryDirectory() as scratch:
            package = os.path.join(scratch, "site", "brelvik")
            shutil.copytree(os.path.dirname(brelvik.__file__), package,
                            ignore=shutil.ignore_patterns("*.so*", "__pycache__"))
            env = {k: v for k, v in os.environ.items() if k not in ("BRELVIK_LIBRARY", "PYTHONPATH")}
            env["PYTHONPATH"] = os.path.dirname(package)
            run = self.run_python("import brelvik; brelvik.pvalue(0.3, 1, 8)", env)
            if run.returncode == 0:
                self.skipTest("a libbrelvik is installed on the system's library path")
            self.assertIn("tried:", run.stderr)
            self.assertIn(os.path.join(package, "libbrelvik.so") + " (next to the package)",
                          run.stderr)
            self.assertIn("in the build tree", run.stderr)
            self.assertIn("Set BRELVIK_LIBRARY", run.stderr)

    def test_a_copy_next_to_the_package_is_found(self):
        library = os.environ.get("BRELVIK_LIBRARY")
        if not library:
            self.skipTest("BRELVIK_LIBRARY is not set")
        with tempfile.TemporaryDirectory() as scratch:
            package = os.path.join(scratch, "brelvik")
            shutil.copytree(os.path.dirname(brelvik.__file__), package,
                            ignore=shutil.ignore_patterns("__pycache__"))
            shutil.copy(library, os.path.join(package, "libbrelvik.so"))
            env = {k: v for k, v in os.environ.items() if k != "BRELVIK_LIBRARY"}
            env["PYTHONPATH"] = scratch
            run = self.run_python(
                "import brelvik, brelvik._native as n; print(round(brelvik.pvalue(0.3, 1, 8), 6))",
                env)
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertEqual(run.stdout.strip(), "0.379131")


if __name__ == "__main__":
    unittest.main()
