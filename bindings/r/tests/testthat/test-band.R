# brelvik.band: the closed form at n = 1, the sample at the edge of its own band, the forms'
# inactive constraints, and the plot.

test_that("n = 1, s = 1 has a closed-form band", {
  band <- brelvik.band(1, 1, lambda = 1.5)
  expect_equal(band$upper, 1 - exp(-1.5), tolerance = 1e-15)
  expect_equal(band$lower, exp(-1.5), tolerance = 1e-15)
})

test_that("a sample lies inside the band of its own statistic and outside just below it", {
  u <- c(0.02, 0.03, 0.05, 0.4, 0.41, 0.8, 0.97)
  inside <- function(band) all(band$lower < sort(u) & sort(u) <= band$upper)
  for (s in c(0.5, 1, 2)) {
    for (side in c("two.sided", "greater", "less")) {
      stat <- brelvik.statistic(u, s, side)$statistic
      expect_true(inside(brelvik.band(7, s, lambda = stat * (1 + 1e-9), alternative = side)))
      expect_false(inside(brelvik.band(7, s, lambda = stat * (1 - 1e-9), alternative = side)))
    }
  }
})

test_that("one-sided and restricted bands leave the other constraints open", {
  expect_true(all(brelvik.band(9, 1, lambda = 0.4, alternative = "greater")$upper == 1))
  expect_true(all(brelvik.band(9, 1, lambda = 0.4, alternative = "less")$lower == 0))
  band <- brelvik.band(9, 1, lambda = 0.4, range = c(3, 5))
  expect_true(all(band$lower[-(3:5)] == 0 & band$upper[-(3:5)] == 1))
})

test_that("a level gives the band of its critical value", {
  by_level <- brelvik.band(15, 2, alpha = 0.05)
  by_value <- brelvik.band(15, 2, lambda = qbrelvik(0.05, 15, 2, lower.tail = FALSE))
  expect_identical(by_level$upper, by_value$upper)
  expect_identical(attr(by_level, "alpha"), 0.05)
  expect_error(brelvik.band(15, 2), "one of lambda and alpha")
  expect_error(brelvik.band(15, 2, lambda = -1), "^brelvik: brelvik_band: ")
})

test_that("the band plots with a sample's empirical cdf", {
  grDevices::pdf(NULL)
  on.exit(grDevices::dev.off())
  band <- brelvik.band(12, 1, alpha = 0.1)
  expect_identical(plot(band, u = (1:12) / 13), band)
  expect_error(plot(band, u = 1:3 / 4), "n = 12 values")
  expect_output(print(band), "Band of lambda")
})
