# brelvik.statistic and brelvik.test against a direct evaluation of the deviations in R, the
# shape of the htest, ties, the reflection between the sides, and the band's consistency.

samples <- list(c(0.12, 0.57, 0.33, 0.91, 0.05),
                c(0.02, 0.03, 0.05, 0.4, 0.41, 0.8, 0.97),
                (seq_len(30) - 0.3) / 31)

test_that("the statistic and its location are the largest deviation", {
  for (u in samples) {
    for (s in c(-1, 0.5, 1, 2)) {
      for (side in c("two.sided", "greater", "less")) {
        got <- brelvik.statistic(u, s, side)
        direct <- deviations(u, s, side)
        expect_equal(got$statistic, direct$statistic, tolerance = 1e-13)
        expect_identical(got$index, abs(direct$where))
        expect_identical(got$side, if (direct$where > 0) "high" else if (direct$where < 0) "low" else NA_character_)
        if (direct$where != 0) expect_identical(got$location, sort(u)[abs(direct$where)])
      }
    }
  }
  u <- samples[[2]]
  got <- brelvik.statistic(u, 1, range = c(2, 4))
  direct <- deviations(u, 1, first = 2, last = 4)
  expect_equal(got$statistic, direct$statistic, tolerance = 1e-13)
  expect_identical(got$index, abs(direct$where))
})

test_that("reflecting the sample swaps the sides", {
  u <- samples[[2]]
  for (s in c(0.5, 1, 2)) {
    high <- brelvik.statistic(u, s, "greater")
    low <- brelvik.statistic(1 - u, s, "less")
    expect_equal(high$statistic, low$statistic, tolerance = 1e-12)
    n <- length(u)
    expect_equal(pbrelvik(0.3, n, s, "greater", c(2, 5), lower.tail = FALSE),
                 pbrelvik(0.3, n, s, "less", c(n + 1 - 5, n + 1 - 2), lower.tail = FALSE), tolerance = 1e-13)
  }
})

test_that("brelvik.test has the shape of ks.test", {
  set.seed(7)
  x <- rnorm(25)
  result <- brelvik.test(x, "pnorm")
  ks <- suppressWarnings(ks.test(x, "pnorm"))
  expect_s3_class(result, "htest")
  shared <- c("statistic", "p.value", "alternative", "method", "data.name")
  expect_true(all(shared %in% names(ks)) && all(shared %in% names(result)))
  expect_identical(result$alternative, ks$alternative)
  expect_identical(result$data.name, "x")
  expect_identical(names(result$statistic), "S")
  expect_identical(brelvik.test(x, pnorm), result)
  expect_identical(brelvik.test(x, "pnorm", 0.3, 2)$statistic,
                   brelvik.test(x, function(v) pnorm(v, mean = 0.3, sd = 2))$statistic)
  expect_identical(result$p.value, pbrelvik(result$statistic[[1]], 25, 1, lower.tail = FALSE))
  expect_identical(result$location, sort(x)[result$index])
  direct <- deviations(pnorm(x), 1)
  expect_equal(result$statistic[[1]], direct$statistic, tolerance = 1e-13)
  greater <- brelvik.test(x, "pnorm", alternative = "greater")
  expect_identical(greater$alternative, suppressWarnings(ks.test(x, "pnorm", alternative = "greater"))$alternative)
  expect_identical(greater$side == "high" || is.na(greater$side), TRUE)
  expect_output(print(result), "Exact one-sample supremum power-divergence test")
})

test_that("ties of the data give a warning with their count", {
  expect_warning(brelvik.test(c(0.1, 0.1, 0.5, 0.7, 0.1), "punif"), "^2 tied values: ")
  expect_silent(brelvik.test(c(0.1, 0.2, 0.5, 0.7), "punif"))
  # Distinct values whose F rounds to one number are no ties of the data.
  expect_silent(brelvik.test(c(0.3, -1, 7, 7.0000001), "pnorm"))
})

test_that("data outside the support are refused unless clipped; at its edge, a warning", {
  # The help example: normal data against pexp, where ks.test gives p = 0.906 silently.
  set.seed(2)
  x <- rnorm(30)
  expect_error(brelvik.test(x, "pexp", rate = 1), "^-2.451706387846126 lies outside the support")
  expect_warning(clipped <- brelvik.test(x, "pexp", rate = 1, clip = TRUE),
                 "11 values outside the support of the distribution taken to its nearest end")
  expect_identical(clipped$p.value, 0)
  # The edge of the support: rounded magnitudes against an exponential.
  expect_warning(edge <- brelvik.test(c(0, 0.4, 1.3), "pexp"), "infinite: the cdf is 0 at 0, the edge")
  expect_identical(unname(edge$statistic), Inf)
  # Beside the edge of a uniform, values beyond the upper end as well.
  expect_error(brelvik.test(c(0.2, 1.5), "punif"), "^1.5 lies outside the support")
  expect_error(brelvik.test(c(0.2, 0.5), "punif", clip = NA), "clip must be TRUE or FALSE")
})

test_that("a statistic beyond the double range has the p-value of its extended value", {
  r <- brelvik.test(c(1e-200, 0.5, 0.7), "punif", s = 3)
  expect_identical(unname(r$statistic), Inf)
  # S = K_3(1/3, 1e-200) = (1/3)^3 (1e-200)^-2 / 6 to leading order, P(U_(1) < x) about 3x for
  # the one value that reaches it: p is 6e-200 to a few digits.
  expect_equal(r$p.value, 6e-200, tolerance = 1e-6)
})

test_that("a statistic of 0 has the p-value 1", {
  result <- brelvik.test(c(0.95, 0.97, 0.99), "punif", alternative = "greater", range = c(1, 1))
  expect_identical(unname(result$statistic), 0)
  expect_identical(result$p.value, 1)
})

test_that("bad samples and distribution functions are R errors", {
  expect_error(brelvik.test(c(0.5, 2), function(x) x), "not a probability")
  expect_error(brelvik.test(c(0.5, 0.6), function(x) 0.5), "one number for each value")
  expect_error(brelvik.test(c(0.5, 0.6), 3), "distribution function")
  expect_error(brelvik.test(numeric(0), "punif"), "not enough")
  expect_error(brelvik.statistic(c(0.5, 1.5)), "^brelvik: brelvik_statistic: ")
})
