# plot() of a brelvik.test result: the order statistics it marks outside the band are there
# exactly when the test rejects at the band's level, in every form and view; the pictures are
# rendered to PNG (kept in BRELVIK_PICTURE_DIR when set, for a person to look at).

picture_file <- function(name) {
  dir <- Sys.getenv("BRELVIK_PICTURE_DIR", tempdir())
  dir.create(dir, showWarnings = FALSE, recursive = TRUE)
  file.path(dir, name)
}

# Draws into a PNG file; the value of the plot call.
drawn <- function(name, ...) {
  path <- picture_file(name)
  png(path, width = 640, height = 640)
  on.exit(dev.off())
  plot(...)
}

test_that("the marks are outside the band exactly when the test rejects", {
  skip_if_not(capabilities("png"), "no png device")
  even <- (seq_len(60) - 0.5) / 60
  for (power in c(1, 0.75, 1.5)) {
    for (side in c("two.sided", "greater", "less")) {
      for (range in list(NULL, c(5L, 40L))) {
        r <- brelvik.test(even^power, "punif", s = 1, alternative = side, range = range)
        for (view in c("pp", "detrended")) {
          shown <- drawn("plot-form.png", r, alpha = 0.05, view = view)
          expect_identical(length(shown$outside) > 0, r$p.value <= 0.05,
                           label = sprintf("power %g, %s, %s", power, side, view))
        }
        # The band drawn is the form's: a side without constraints stays open.
        if (side == "greater") expect_true(all(shown$band$upper == 1))
        if (!is.null(range)) expect_true(all(shown$band$lower[-(5:40)] == 0))
      }
    }
  }
})

test_that("Old Faithful's eruptions are drawn in both views", {
  skip_if_not(capabilities("png"), "no png device")
  # The durations are given to the thousandth of a minute: tied, with the usual warning.
  r <- suppressWarnings(brelvik.test(faithful$eruptions, "pnorm", mean = 3.4878, sd = 1.1414))
  for (view in c("pp", "detrended")) {
    path <- picture_file(sprintf("r-faithful-%s.png", view))
    png(path, width = 640, height = 640)
    shown <- plot(r, view = view)
    dev.off()
    expect_gt(file.size(path), 5000)
    # 164 order statistics outside, as the command-line tool counts them.
    expect_length(shown$outside, 164L)
  }
  expect_s3_class(r, "htest")
})

test_that("a result without its sample is refused", {
  r <- brelvik.test(c(0.1, 0.5, 0.7), "punif")
  r$uniform <- NULL
  expect_error(plot(r), "carries no sample")
  expect_error(plot(brelvik.test(c(0.1, 0.5, 0.7), "punif"), alpha = 2), "alpha must be")
})
