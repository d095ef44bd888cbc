# The R functions against the command-line tool (the C++ side of the same library), against
# reference values, and their refusal of bad arguments with R errors.
# Environment: BRELVIK_LIBRARY, BRELVIK_TOOL and BRELVIK_SAMPLE; run with Rscript.

args <- commandArgs(trailingOnly = FALSE)
here <- dirname(normalizePath(sub("^--file=", "", args[grep("^--file=", args)])))
source(file.path(here, "..", "R", "brelvik.R"))

passed <- 0
failed <- 0
check <- function(ok, what) {
  if (isTRUE(ok)) {
    passed <<- passed + 1
  } else {
    failed <<- failed + 1
    cat("FAILED:", what, "\n")
  }
}
check_error <- function(expr, pattern, what) {
  message <- tryCatch({
    force(expr)
    NA_character_
  }, error = function(e) conditionMessage(e))
  check(!is.na(message) && grepl(pattern, message), paste0(what, ": got ", message))
}

tool <- Sys.getenv("BRELVIK_TOOL")
sample_file <- Sys.getenv("BRELVIK_SAMPLE")
tool_rows <- function(...) {
  out <- system2(tool, c(..., "--format", "csv"), stdout = TRUE)
  read.csv(text = out)
}

# --- the tool's doubles, which come from the same library ---------------------------------------
if (nzchar(tool)) {
  # 2.6 takes the p-values far below 1e-15 for the larger sizes.
  rows <- tool_rows("pval", "--s", "-1,0,0.5,1,2", "--n", "1,6,30", "0.05", "0.4", "1.3", "2.6")
  for (k in seq_len(nrow(rows))) {
    r <- rows[k, ]
    check(identical(brelvik_pvalue(r$lambda, r$s, r$n), r$pvalue),
          sprintf("pvalue(%g, %g, %d)", r$lambda, r$s, r$n))
    check(identical(brelvik_pvalue_cov(r$lambda, r$s, r$n), r$pvalue_cov),
          sprintf("pvalue_cov(%g, %g, %d)", r$lambda, r$s, r$n))
  }
  rows <- tool_rows("quant", "--s", "-1,0.5,1,2", "--n", "2,15,60", "--alpha", "0.1,0.01")
  for (k in seq_len(nrow(rows))) {
    r <- rows[k, ]
    check(identical(brelvik_quantile(r$alpha, r$s, r$n), r$quantile),
          sprintf("quantile(%g, %g, %d)", r$alpha, r$s, r$n))
  }
  rows <- tool_rows("bands", "--s", "1.5", "--n", "11", "--lambda", "0.3")
  band <- brelvik_band(0.3, 1.5, 11)
  check(identical(band$lower, rows$lower) && identical(band$upper, rows$upper), "band(0.3, 1.5, 11)")

  values <- scan(sample_file, comment.char = "#", quiet = TRUE)
  for (cdf in list(list(NULL, NULL), list("normal:0.5,0.3", function(x) pnorm(x, 0.5, 0.3)))) {
    rows <- do.call(tool_rows, as.list(c("test", "--s", "-1,0,1,2",
                                         if (!is.null(cdf[[1]])) c("--cdf", cdf[[1]]), sample_file)))
    for (k in seq_len(nrow(rows))) {
      r <- rows[k, ]
      result <- brelvik_test(values, s = r$s, cdf = cdf[[2]])
      what <- sprintf("test of the sample, s = %g, cdf %s", r$s, format(cdf[[1]]))
      # pnorm and the tool's erfc differ by rounding: a relative 1e-12 in the statistic.
      check(abs(result$statistic - r$statistic) <= 1e-12 * r$statistic, paste(what, "statistic"))
      check(abs(result$p.value - r$pvalue) <= 1e-10, paste(what, "p-value"))
      check(identical(unname(result$parameter), c(20, r$s)), paste(what, "parameter"))
    }
  }
} else {
  cat("BRELVIK_TOOL is not set: the comparisons with the tool are skipped\n")
}

# --- reference values -----------------------------------------------------------------------------
# P(S > lambda) computed independently of this library.
reference <- data.frame(lambda = c(0.3, 0.2, 0.5, 0.5, 0.5, 0.4), s = c(1, 1, 2, 2, -1, 1.5),
                        n = c(8, 20, 6, 4, 10, 5),
                        p = c(0.379131, 0.119997, 0.366398, 0.501977, 0.104126, 0.466673))
for (k in seq_len(nrow(reference))) {
  r <- reference[k, ]
  check(abs(brelvik_pvalue(r$lambda, r$s, r$n) - r$p) < 5e-7, sprintf("reference p-value %d", k))
  check(abs(brelvik_pvalue_cov(r$lambda, r$s, r$n) - r$p) < 5e-7, sprintf("reference 1 - coverage %d", k))
}
# Far below where 1 - coverage is noise; the two p-values always differ by its absolute error.
coverage_error <- 1e-14
small <- data.frame(lambda = c(1, 60, 700), s = c(1, 1, 1), n = c(50, 1, 1),
                    p = c(3.0489027608608e-21, 2 * exp(-60), 2 * exp(-700)),
                    relative = c(1e-12, 1e-13, 1e-13),
                    source = c("a 113-bit computation of the crossing probability",
                               "n = 1: 2 exp(-lambda)", "n = 1: 2 exp(-lambda)"))
for (k in seq_len(nrow(small))) {
  r <- small[k, ]
  what <- sprintf("small p-value lambda = %g, s = %g, n = %d (%s)", r$lambda, r$s, r$n, r$source)
  observed <- brelvik_pvalue(r$lambda, r$s, r$n)
  check(abs(observed - r$p) <= r$relative * r$p, sprintf("%s: %.17g", what, observed))
  check(abs(brelvik_pvalue_cov(r$lambda, r$s, r$n) - r$p) <= coverage_error, paste(what, "1 - coverage"))
}
for (s in c(-1, 0, 0.5, 1, 2)) {
  for (n in c(3, 20, 50)) {
    lambda <- c(0.02, 0.1, 0.3, 0.8, 1.5)
    check(all(abs(brelvik_pvalue(lambda, s, n) - brelvik_pvalue_cov(lambda, s, n)) <= coverage_error),
          sprintf("the two p-values agree for s = %g, n = %d", s, n))
  }
}
far <- brelvik_test(0.65 + 0.35 * (seq_len(50) - 0.5) / 50)
check(identical(far$p.value, brelvik_pvalue(far$statistic, 1, 50)) && far$p.value > 0 &&
        far$p.value < 1e-17, sprintf("a sample with a small p-value: %g", far$p.value))
check(identical(brelvik_pvalue(c(0.3, 0.2), 1, 8), c(brelvik_pvalue(0.3, 1, 8), brelvik_pvalue(0.2, 1, 8))),
      "pvalue is vectorised over stat")
q <- brelvik_quantile(c(0.05, 0.01), 1, 20)
check(all(abs(brelvik_pvalue(q, 1, 20) - c(0.05, 0.01)) < 1e-7), "the quantile's p-value is its level")
# n = 1, s = 1: b_1 = 1 - exp(-lambda), a_1 = exp(-lambda); p-value 2 exp(-lambda) above log 2.
band <- brelvik_band(1.5, 1, 1)
check(abs(band$upper - (1 - exp(-1.5))) < 1e-15 && abs(band$lower - exp(-1.5)) < 1e-15, "band n = 1")
check(abs(brelvik_pvalue(1.5, 1, 1) - 2 * exp(-1.5)) < 1e-15, "pvalue n = 1")
check(abs(brelvik_statistic(0.25, 2) - 1.5) < 1e-15, "statistic of one value, s = 2")
result <- brelvik_test(c(0, 0.4, 0.8))
check(identical(unname(result$statistic), Inf) && identical(result$p.value, 0), "a value at 0: S = Inf, p = 0")
check(inherits(brelvik_test(c(0.2, 0.5, 0.9)), "htest"), "brelvik_test gives an htest")

# --- bad arguments are R errors, and the session goes on ------------------------------------------
check_error(brelvik_pvalue(NaN, 1, 5), "stat\\[1\\] is NA or NaN", "NaN stat")
check_error(brelvik_pvalue_cov(NaN, 1, 5), "stat\\[1\\] is NA or NaN", "NaN stat, 1 - coverage")
check_error(brelvik_pvalue_cov(0.3, 1, 0), "n = 0: it must be at least 1", "n = 0, 1 - coverage")
check_error(brelvik_pvalue(0.3, Inf, 5), "s = Inf is not finite", "infinite s")
check_error(brelvik_pvalue(0.3, c(1, 2), 5), "s must be one number", "two s")
check_error(brelvik_pvalue(0.3, "1", 5), "s must be one number", "s a string")
check_error(brelvik_pvalue(0.3, 1, 0), "n = 0: it must be at least 1", "n = 0")
check_error(brelvik_pvalue(0.3, 1, 2.5), "whole number", "n = 2.5")
check_error(brelvik_pvalue(0.3, 1, NA), "whole number", "n = NA")
check_error(brelvik_pvalue(0.3, 1, 1e12), "too large", "n = 1e12")
check_error(brelvik_quantile(1, 1, 5), "alpha\\[1\\] = 1 is not in \\(0, 1\\)", "alpha = 1")
check_error(brelvik_quantile(c(0.05, 0), 1, 5), "alpha\\[2\\]", "alpha = 0")
check_error(brelvik_quantile(0.05, 0.5, 1), "at least 2", "n too small for s < 1")
check_error(brelvik_band(-0.1, 1, 5), "negative", "negative lambda")
check_error(brelvik_band(0.3, 1, -2), "at least 1", "negative n")
check_error(brelvik_statistic(c(0.5, 1.5), 1), "u\\[2\\] = 1.5 is not in \\[0, 1\\]", "value above 1")
check_error(brelvik_statistic(numeric(0), 1), "nonempty", "empty sample")
check_error(brelvik_statistic(c(0.5, NA), 1), "u\\[2\\] is NA", "NA value")
check_error(brelvik_test(c(0.5, 2)), "u\\[2\\] = 2 is not in", "test without cdf off the uniform scale")
check_error(brelvik_test(c(0.5, 2), cdf = "pnorm"), "cdf must be a function", "cdf a string")
check_error(brelvik_test(c(0.5, 2), cdf = function(x) 2 * x), "cdf\\(x\\[1\\]\\) = 1 is not|cdf\\(x\\[2\\]\\) = 4",
            "cdf above 1")
check_error(brelvik_test(c(0.5, 2), cdf = function(x) 0.5), "one number for each value", "cdf too short")
check_error(brelvik_load("/nonexistent/libbrelvik.so"), "/nonexistent/libbrelvik.so: no such file",
            "loading from a wrong path names it")
check(abs(brelvik_pvalue(0.3, 1, 8) - 0.379131) < 5e-7, "the session still works after the errors")

# Silent when every check passes; the failures have been named above.
if (failed > 0 || passed == 0) cat(sprintf("%d passed, %d failed\n", passed, failed))
quit(status = if (failed == 0 && passed > 0) 0 else 1)
