# brelvik for R: p-values, quantiles, bands and the test of the supremum power-divergence
# statistic S = sup K_s(F_n(x), x), through the library's host entry points (.C on
# Pval_tail_wrapper, Pval_wrapper, Quant_wrapper, Bands_wrapper and Stat_wrapper).
#
# The p-value of brelvik_pvalue and brelvik_test is summed from the probabilities of crossing
# the band (Pval_tail_wrapper) and keeps its relative accuracy however small it is;
# brelvik_pvalue_cov gives 1 - P(S <= stat) (Pval_wrapper) for comparison, noise below 1e-15.
#
# Use:  source("bindings/r/R/brelvik.R")   # then brelvik_pvalue(0.3, 1, 8) and so on.
# The library is found at the path given to brelvik_load(), else at $BRELVIK_LIBRARY, else
# next to this file, else in the build tree of the source checkout (build/libbrelvik.so).

.brelvik <- new.env()

# The folder of this file, when it is being source()d.
.brelvik$here <- local({
  here <- NA_character_
  for (i in rev(seq_len(sys.nframe()))) {
    file <- sys.frame(i)$ofile
    if (!is.null(file)) {
      here <- dirname(normalizePath(file))
      break
    }
  }
  here
})

#' Load the brelvik shared library.
#'
#' @param path The path of libbrelvik.so. By default $BRELVIK_LIBRARY, then the folder of this
#'   file and its parent, then build/libbrelvik.so of the source checkout.
#' @return The DLL information, invisibly. Stops naming every path tried when none loads.
brelvik_load <- function(path = NULL) {
  candidates <- if (!is.null(path)) path else {
    env <- Sys.getenv("BRELVIK_LIBRARY")
    if (nzchar(env)) env else {
      here <- .brelvik$here
      if (is.na(here)) here <- getwd()
      c(file.path(here, "libbrelvik.so"), file.path(dirname(here), "libbrelvik.so"),
        file.path(dirname(dirname(dirname(here))), "build", "libbrelvik.so"))
    }
  }
  tried <- character()
  for (candidate in candidates) {
    if (!file.exists(candidate)) {
      tried <- c(tried, paste0("  ", candidate, ": no such file"))
      next
    }
    dll <- tryCatch(dyn.load(candidate), error = function(e) e)
    if (inherits(dll, "error")) {
      tried <- c(tried, paste0("  ", candidate, ": ", conditionMessage(dll)))
      next
    }
    .brelvik$dll <- dll
    return(invisible(dll))
  }
  stop("brelvik: cannot load the shared library libbrelvik.so; tried:\n",
       paste(tried, collapse = "\n"),
       "\nSet BRELVIK_LIBRARY to its path or call brelvik_load(path).", call. = FALSE)
}

.brelvik_call <- function(routine, ...) {
  if (is.null(.brelvik$dll)) brelvik_load()
  .C(getNativeSymbolInfo(routine, .brelvik$dll), ...)
}

.brelvik_real <- function(x, name, finite = TRUE) {
  if (!is.numeric(x) || length(x) != 1) stop(name, " must be one number", call. = FALSE)
  if (is.na(x)) stop(name, " is NA or NaN", call. = FALSE)
  if (finite && !is.finite(x)) stop(name, " = ", x, " is not finite", call. = FALSE)
  as.double(x)
}

.brelvik_size <- function(n, smallest) {
  if (!is.numeric(n) || length(n) != 1 || is.na(n) || n != round(n)) {
    stop("n must be one whole number", call. = FALSE)
  }
  if (n < smallest) stop("n = ", n, ": it must be at least ", smallest, call. = FALSE)
  if (n > .Machine$integer.max - 2) stop("n = ", n, " is too large", call. = FALSE)
  as.integer(n)
}

.brelvik_reals <- function(x, name) {
  if (!is.numeric(x) || length(x) == 0) stop(name, " must be a nonempty numeric vector", call. = FALSE)
  bad <- which(is.na(x))
  if (length(bad)) stop(name, "[", bad[1], "] is NA or NaN", call. = FALSE)
  as.double(x)
}

.brelvik_result <- function(value, what) {
  if (is.nan(value)) stop("brelvik: no ", what, " (the library's message is on stderr)", call. = FALSE)
  value
}

# P(S > stat) for each value of stat by the host entry point `routine`.
.brelvik_pvalues <- function(routine, stat, s, n) {
  stat <- .brelvik_reals(stat, "stat")
  s <- .brelvik_real(s, "s")
  n <- .brelvik_size(n, 1)
  vapply(stat, function(x) {
    if (is.infinite(x)) return(if (x > 0) 0 else 1)
    out <- .brelvik_call(routine, as.double(x), s, n, out = double(1))$out
    .brelvik_result(out, sprintf("p-value for stat=%.17g, s=%.17g, n=%d", x, s, n))
  }, double(1))
}

#' p-value of the statistic.
#'
#' @param stat Values of the statistic (a vector; Inf gives 0, -Inf gives 1).
#' @param s The index of the divergence: one finite number.
#' @param n The sample size, a whole number >= 1.
#' @return P(S > stat) for each value, from Pval_tail_wrapper: summed from the probabilities
#'   of crossing the band, so its relative accuracy (1e-14 or better for n <= 50) holds
#'   however small it is, down to the double range (0 below about 4.9e-324).
#' @examples brelvik_pvalue(0.3, 1, 8)  # 0.379131
#'   brelvik_pvalue(1, 1, 50)            # 3.0489e-21
brelvik_pvalue <- function(stat, s, n) .brelvik_pvalues("Pval_tail_wrapper", stat, s, n)

#' p-value of the statistic as 1 - coverage, for comparison.
#'
#' @inheritParams brelvik_pvalue
#' @return P(S > stat) for each value formed as 1 - P(S <= stat), from Pval_wrapper. It differs
#'   from brelvik_pvalue by about 1e-15 at most, so it is noise below that.
#' @examples brelvik_pvalue_cov(1, 1, 50)  # about 8e-15, where brelvik_pvalue gives 3.0489e-21
brelvik_pvalue_cov <- function(stat, s, n) .brelvik_pvalues("Pval_wrapper", stat, s, n)

#' Quantile of the statistic.
#'
#' @param alpha Levels in (0, 1) (a vector).
#' @param s The index of the divergence: one finite number.
#' @param n The sample size: n >= 1 when s >= 1, n >= 2 when s < 1.
#' @return For each alpha the lambda that S exceeds with probability alpha, from Quant_wrapper.
#' @examples brelvik_quantile(0.05, 1, 20)
brelvik_quantile <- function(alpha, s, n) {
  alpha <- .brelvik_reals(alpha, "alpha")
  bad <- which(!(alpha > 0 & alpha < 1))
  if (length(bad)) stop("alpha[", bad[1], "] = ", alpha[bad[1]], " is not in (0, 1)", call. = FALSE)
  s <- .brelvik_real(s, "s")
  n <- .brelvik_size(n, if (s >= 1) 1 else 2)
  vapply(alpha, function(a) {
    out <- .brelvik_call("Quant_wrapper", a, s, n, out = double(1))$out
    .brelvik_result(out, sprintf("quantile for alpha=%.17g, s=%.17g, n=%d", a, s, n))
  }, double(1))
}

#' Band of a value of the statistic.
#'
#' @param lambda A value of the statistic, one number >= 0.
#' @param s The index of the divergence: one finite number.
#' @param n The sample size, a whole number >= 1.
#' @return A data frame with columns i, lower (a_i) and upper (b_i): a sample lies inside the
#'   band, a_i < U_(i) <= b_i for all i, exactly when its statistic is at most lambda. The
#'   upper boundaries come from Bands_wrapper, the lower ones are their mirror 1 - b_(n+1-i).
#' @examples brelvik_band(0.5, 1, 5)
brelvik_band <- function(lambda, s, n) {
  lambda <- .brelvik_real(lambda, "lambda")
  if (lambda < 0) stop("lambda = ", lambda, " is negative: no sample lies in such a band", call. = FALSE)
  s <- .brelvik_real(s, "s")
  n <- .brelvik_size(n, 1)
  out <- .brelvik_call("Bands_wrapper", lambda, s, n, out = rep(NaN, n + 1), NAOK = TRUE)$out
  upper <- out[-1]
  if (anyNA(upper)) stop(sprintf("brelvik: no band for lambda=%.17g, s=%.17g, n=%d", lambda, s, n), call. = FALSE)
  data.frame(i = seq_len(n), lower = 1 - rev(upper), upper = upper)
}

#' The statistic of a sample on the uniform scale.
#'
#' @param u Values in [0, 1], any order. Values 0 or 1 and ties give what the definition
#'   gives, possibly Inf.
#' @param s The index of the divergence: one finite number.
#' @return S = sup K_s(F_n(x), x), from Stat_wrapper.
brelvik_statistic <- function(u, s) {
  u <- .brelvik_reals(u, "u")
  bad <- which(u < 0 | u > 1)
  if (length(bad)) stop("u[", bad[1], "] = ", u[bad[1]], " is not in [0, 1]", call. = FALSE)
  if (length(u) > .Machine$integer.max - 2) stop("u has too many values", call. = FALSE)
  s <- .brelvik_real(s, "s")
  out <- .brelvik_call("Stat_wrapper", u, s, length(u), out = double(1))$out
  .brelvik_result(out, sprintf("statistic for s=%.17g", s))
}

#' Goodness-of-fit test by the supremum power-divergence statistic.
#'
#' @param x The sample: a numeric vector.
#' @param s The index of the divergence (default 1).
#' @param cdf The continuous distribution function of the null hypothesis, a function such as
#'   pnorm or function(x) pexp(x, 2), fixed in advance (parameters estimated from x make the
#'   p-value too large); NULL (the default) when x is already on the uniform scale.
#' @return An object of class "htest": statistic, p.value (from brelvik_pvalue, accurate
#'   however small it is), parameter (n and s), method and data.name.
#' @examples brelvik_test(runif(20)); brelvik_test(rnorm(30), s = 2, cdf = pnorm)
brelvik_test <- function(x, s = 1, cdf = NULL) {
  name <- deparse1(substitute(x))
  x <- .brelvik_reals(x, "x")
  s <- .brelvik_real(s, "s")
  u <- x
  if (!is.null(cdf)) {
    if (!is.function(cdf)) stop("cdf must be a function or NULL", call. = FALSE)
    u <- cdf(x)
    if (!is.numeric(u) || length(u) != length(x)) {
      stop("cdf(x) must give one number for each value of x", call. = FALSE)
    }
    bad <- which(is.na(u) | u < 0 | u > 1)
    if (length(bad)) stop("cdf(x[", bad[1], "]) = ", u[bad[1]], " is not a probability in [0, 1]", call. = FALSE)
  }
  stat <- brelvik_statistic(u, s)
  structure(list(statistic = c(S = stat),
                 p.value = brelvik_pvalue(stat, s, length(u)),
                 parameter = c(n = length(u), s = s),
                 method = "Supremum power-divergence goodness-of-fit test (brelvik)",
                 data.name = name),
            class = "htest")
}
