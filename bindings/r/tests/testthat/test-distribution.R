# pbrelvik and qbrelvik: values from computations independent of this library, closed forms,
# the identities between the tails and the scales, recycling, and refusals as R errors.

test_that("p-values agree with independently computed references", {
  # P(S > lambda), two-sided over every order statistic, to 6 digits: the reference table of
  # the earlier bindings' tests, computed independently of this library.
  reference <- data.frame(lambda = c(0.3, 0.2, 0.5, 0.5, 0.5, 0.4), s = c(1, 1, 2, 2, -1, 1.5),
                          n = c(8, 20, 6, 4, 10, 5),
                          p = c(0.379131, 0.119997, 0.366398, 0.501977, 0.104126, 0.466673))
  got <- pbrelvik(reference$lambda, reference$n, reference$s, lower.tail = FALSE)
  expect_true(all(abs(got - reference$p) < 5e-7))
  # A 113-bit computation of the crossing probability, far below where 1 - coverage is noise.
  expect_equal(pbrelvik(1, 50, 1, lower.tail = FALSE), 3.0489027608608e-21, tolerance = 1e-12)
})

test_that("n = 1 has closed forms on every side", {
  lambda <- c(0.8, 2, 7.5)
  # Two-sided, s = 1: S = max(-log U, -log(1 - U)) exceeds lambda > log 2 with prob. 2 exp(-lambda).
  expect_equal(pbrelvik(lambda, 1, 1, lower.tail = FALSE), 2 * exp(-lambda), tolerance = 1e-14)
  # One side: -log U alone, exp(-lambda).
  expect_equal(pbrelvik(lambda, 1, 1, "greater", lower.tail = FALSE), exp(-lambda), tolerance = 1e-14)
  expect_equal(pbrelvik(lambda, 1, 1, "less", lower.tail = FALSE), exp(-lambda), tolerance = 1e-14)
})

test_that("a single order statistic is a beta tail", {
  n <- 12
  for (s in c(1, 2, 0.5)) {
    for (i in c(2, 6, 11)) {
      lambda <- 0.4
      # High deviation of U_(i) alone: U_(i) below the a with K_s(i/n, a) = lambda, a < i/n.
      expected <- if (divergence(i / n, 0, s) <= lambda) {
        0  # for s < 1 the high deviation is bounded, here below lambda
      } else {
        a <- uniroot(function(x) divergence(i / n, x, s) - lambda, c(0, i / n - 1e-12), tol = 1e-15)$root
        pbeta(a, i, n - i + 1)
      }
      got <- pbrelvik(lambda, n, s, "greater", range = c(i, i), lower.tail = FALSE)
      expect_equal(got, expected, tolerance = 1e-9, label = sprintf("s = %g, i = %d", s, i))
    }
  }
})

test_that("the two tails add up to 1 and log.p is the logarithm", {
  q <- c(0.05, 0.2, 0.6)
  for (alternative in c("two.sided", "greater", "less")) {
    up <- pbrelvik(q, 15, 1.5, alternative, lower.tail = FALSE)
    low <- pbrelvik(q, 15, 1.5, alternative)
    expect_equal(up + low, rep(1, 3), tolerance = 1e-15)
    expect_equal(pbrelvik(q, 15, 1.5, alternative, lower.tail = FALSE, log.p = TRUE), log(up), tolerance = 1e-14)
    expect_equal(pbrelvik(q, 15, 1.5, alternative, log.p = TRUE), log(low), tolerance = 1e-14)
  }
})

test_that("log.p keeps p-values far below the double range", {
  # n = 1, s = 1: log p = log 2 - lambda exactly; exp(-10000) underflows a double.
  expect_identical(pbrelvik(10000, 1, 1, lower.tail = FALSE), 0)
  expect_equal(pbrelvik(10000, 1, 1, lower.tail = FALSE, log.p = TRUE), log(2) - 10000, tolerance = 1e-14)
  expect_equal(pbrelvik(c(800, 3000), 1, 1, "greater", lower.tail = FALSE, log.p = TRUE), -c(800, 3000),
               tolerance = 1e-14)
})

test_that("arguments are recycled as in R's distribution functions", {
  vectorised <- pbrelvik(c(0.2, 0.3, 0.4), n = c(5, 9), s = c(1, 2, 0.5, 1))
  singles <- c(pbrelvik(0.2, 5, 1), pbrelvik(0.3, 9, 2), pbrelvik(0.4, 5, 0.5), pbrelvik(0.2, 9, 1))
  expect_identical(vectorised, singles)
  expect_identical(pbrelvik(numeric(0), 5), numeric(0))
  expect_identical(pbrelvik(c(0.3, NA), 5), c(pbrelvik(0.3, 5), NA))
  expect_identical(qbrelvik(c(0.9, 0.95), n = 10, s = c(1, 2)),
                   c(qbrelvik(0.9, 10, 1), qbrelvik(0.95, 10, 2)))
})

test_that("qbrelvik inverts pbrelvik on every scale", {
  for (alternative in c("two.sided", "greater", "less")) {
    alpha <- c(0.1, 0.05, 1e-3, 1e-8)
    q <- qbrelvik(alpha, 25, 1, alternative, lower.tail = FALSE)
    expect_equal(pbrelvik(q, 25, 1, alternative, lower.tail = FALSE), alpha, tolerance = 1e-9)
    expect_equal(qbrelvik(1 - alpha[1:2], 25, 1, alternative), q[1:2], tolerance = 1e-12)
    expect_equal(qbrelvik(log(alpha), 25, 1, alternative, lower.tail = FALSE, log.p = TRUE), q,
                 tolerance = 1e-12)
  }
  expect_true(all(diff(qbrelvik(c(0.5, 0.9, 0.99), 30, 2)) > 0))
})

test_that("levels below the double range reach qbrelvik through log.p", {
  # n = 1, s = 1, two-sided: the quantile of level alpha is log(2 / alpha).
  expect_equal(qbrelvik(-800, 1, 1, lower.tail = FALSE, log.p = TRUE), log(2) + 800, tolerance = 1e-10)
})

test_that("a restricted form has an atom at 0", {
  # The high deviation of U_(6) alone, n = 12, is counted only where U_(6) < 1/2: S = 0 with the
  # probability that U_(6) >= 1/2, a beta tail. The mass is P(S >= the smallest positive value),
  # whose band meets 1/2 to about 1e-10, as far as K_s can tell x from its minimum.
  atom <- pbeta(0.5, 6, 7, lower.tail = FALSE)
  expect_equal(pbrelvik(0, 12, 1, "greater", c(6, 6)), atom, tolerance = 1e-9)
  expect_equal(pbrelvik(0, 12, 1, "greater", c(6, 6), lower.tail = FALSE), 1 - atom, tolerance = 1e-9)
  expect_identical(pbrelvik(0, 12, 1), 0)
  # Within the atom the quantile is 0, above it a positive value.
  expect_identical(qbrelvik(c(0.1, atom * 0.999), 12, 1, "greater", c(6, 6)), c(0, 0))
  q <- qbrelvik(0.6, 12, 1, "greater", c(6, 6))
  expect_true(q > 0)
  expect_equal(pbrelvik(q, 12, 1, "greater", c(6, 6)), 0.6, tolerance = 1e-9)
  # For s < 1 the low deviation of U_(1) never enters: S is 0.
  expect_identical(pbrelvik(0, 12, 0.5, "less", c(1, 1)), 1)
})

test_that("qbrelvik follows R at the ends and outside [0, 1]", {
  expect_identical(qbrelvik(0, 10), 0)
  expect_identical(qbrelvik(1, 10), Inf)
  expect_identical(qbrelvik(NA_real_, 10), NA_real_)
  expect_warning(r <- qbrelvik(c(0.5, 1.5), 10), "NaNs produced")
  expect_true(is.nan(r[2]) && is.finite(r[1]))
})

test_that("refused elements are NaN with the library's message, as pnorm does, and nothing reaches stderr", {
  expect_warning(p <- pbrelvik(c(0.3, 0.3), 5, s = c(1, Inf)), "^NaNs produced: brelvik: brelvik_pvalue: s=inf")
  expect_true(is.nan(p[2]) && is.finite(p[1]))
  expect_warning(p <- pbrelvik(0.3, 5, range = c(2, 9)), "^NaNs produced: brelvik: brelvik_pvalue: ")
  expect_true(is.nan(p))
  # Sizes that are not whole numbers from 1 are NaN, as pbinom gives for such a size.
  expect_warning(q <- qbrelvik(0.95, c(-1, 0, 2.5, 10)), "^NaNs produced$")
  expect_identical(is.nan(q), c(TRUE, TRUE, TRUE, FALSE))
  expect_warning(expect_identical(rbrelvik(2, c(0, NA)), c(NaN, NA)), "NaNs produced")
  expect_error(pbrelvik(0.3, 5, alternative = "up"), "should be one of")
  expect_error(pbrelvik(0.3, 5, range = c(3, 2)), "1 <= first <= last")
  expect_error(pbrelvik("0.3", 5), "Non-numeric")
  rscript <- file.path(R.home("bin"), "Rscript")
  said <- system2(rscript, c("-e", shQuote("library(brelvik); invisible(suppressWarnings(pbrelvik(0.3, 5, s = Inf)))")),
                  stdout = TRUE, stderr = TRUE)
  expect_identical(said, character(0))
  expect_equal(pbrelvik(0.3, 8, 1, lower.tail = FALSE), 0.379131, tolerance = 2e-6)  # the session goes on
})

test_that("NA in gives NA out, and the flags must be TRUE or FALSE, as for pnorm", {
  expect_identical(pbrelvik(NA, 10), NA_real_)
  expect_identical(pbrelvik(c(0.2, NA, NaN), 10)[2:3], c(NA_real_, NaN))
  expect_identical(is.na(pbrelvik(0.2, c(10, NA), c(NA, 1))), c(TRUE, TRUE))
  expect_identical(qbrelvik(c(NA, 0.5), 10)[1], NA_real_)
  expect_error(pbrelvik(0.2, 10, lower.tail = NA), "lower.tail must be TRUE or FALSE")
  expect_error(pbrelvik(0.2, 10, log.p = "yes"), "log.p must be TRUE or FALSE")
  expect_error(qbrelvik(0.2, 10, lower.tail = c(TRUE, FALSE)), "lower.tail must be TRUE or FALSE")
  # Recycling to the longest, as pnorm: each element is the call on its own.
  expect_identical(pbrelvik(c(0.1, 0.2, 0.3, 0.4), c(10, 20), 1),
                   c(pbrelvik(0.1, 10), pbrelvik(0.2, 20), pbrelvik(0.3, 10), pbrelvik(0.4, 20)))
})

test_that("a critical value beyond the double range is an error that names the level", {
  expect_error(qbrelvik(1e-300, 10, 3, lower.tail = FALSE),
               "level alpha = 1e-300 \\(n = 10, s = 3\\) .* beyond the double range")
  expect_error(brelvik.band(10, 3, alpha = 1e-300), "level alpha = 1e-300")
})

test_that("rbrelvik draws statistics of uniform samples", {
  # 3000 draws against the exact distribution function: a Kolmogorov-Smirnov test at 0.1%.
  set.seed(11)
  draws <- rbrelvik(3000, 15, 2)
  expect_gt(suppressWarnings(ks.test(draws, function(q) pbrelvik(q, 15, 2))$p.value), 1e-3)
  set.seed(3)
  a <- rbrelvik(4, c(10, 20), c(1, 2))
  set.seed(3)
  b <- c(brelvik.statistic(runif(10), 1)$statistic, brelvik.statistic(runif(20), 2)$statistic,
         brelvik.statistic(runif(10), 1)$statistic, brelvik.statistic(runif(20), 2)$statistic)
  expect_identical(a, b)
  expect_length(rbrelvik(1:7, 10), 7L)
  expect_identical(rbrelvik(0, 10), numeric(0))
})
