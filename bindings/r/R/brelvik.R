# The R functions of the package: the distribution of the statistic (pbrelvik, qbrelvik), its
# band, the statistic of a sample, and the test in the shape of ks.test. Every computation is
# one .Call into the library compiled into the package; the R side checks and recycles the
# arguments, and the library's refusals come back as R errors carrying its message.

# The side of a form: "greater" is the high side (the empirical cdf above the hypothesised
# one: an excess of small values), "less" the low side.
.brelvik_side <- function(alternative) {
  alternative <- match.arg(alternative, c("two.sided", "greater", "less"))
  c(two.sided = 0L, greater = 1L, less = -1L)[[alternative]]
}

# range = NULL is every order statistic (0, 0 for the library); otherwise c(first, last).
.brelvik_range <- function(range) {
  if (is.null(range)) return(c(0L, 0L))
  if (!is.numeric(range) || length(range) != 2L || anyNA(range) || any(range != round(range)) ||
      any(abs(range) > .Machine$integer.max)) {
    stop("range must be NULL or two whole numbers c(first, last)", call. = FALSE)
  }
  if (range[1L] < 1 || range[1L] > range[2L]) {
    stop("range = c(", range[1L], ", ", range[2L], ") is not 1 <= first <= last", call. = FALSE)
  }
  as.integer(range)
}

# One sample size, for the functions that take one (the band, the test).
.brelvik_sizes <- function(n) {
  if (!is.numeric(n)) stop("n must be numeric", call. = FALSE)
  bad <- which(!is.na(n) & (n != round(n) | n < 1 | abs(n) > .Machine$integer.max))
  if (length(bad)) stop("n[", bad[1L], "] = ", n[bad[1L]], " is not a whole number from 1 to the integer range", call. = FALSE)
  as.integer(n)
}

# Numbers as R's distribution functions take them: numeric or logical (NA among them).
.brelvik_reals <- function(x, name) {
  if (!is.numeric(x) && !is.logical(x)) stop("Non-numeric argument ", name, call. = FALSE)
  as.double(x)
}

.brelvik_flag <- function(x, name) {
  if (!is.logical(x) || length(x) != 1L || is.na(x)) stop(name, " must be TRUE or FALSE", call. = FALSE)
  x
}

# The three vectors recycled to the longest (an empty one gives an empty result), as R's
# distribution functions do.
# The three vectors recycled to the longest (an empty one gives an empty result), as R's
# distribution functions do. A size that is not a whole number from 1 to the integer range is
# NA for the library and marked `bad`, to give NaN with a warning as pbinom does for such a
# size; a missing size stays NA.
.brelvik_recycle <- function(x, n, s) {
  if (!is.numeric(n) && !is.logical(n)) stop("Non-numeric argument n", call. = FALSE)
  len <- if (length(x) && length(n) && length(s)) max(length(x), length(n), length(s)) else 0L
  n <- rep_len(as.double(n), len)
  bad <- !is.na(n) & (n != round(n) | n < 1 | n > .Machine$integer.max)
  size <- n
  size[bad] <- NA
  x <- rep_len(x, len)
  s <- rep_len(s, len)
  list(x = x, n = as.integer(size), s = s, bad = bad & !is.na(x) & !is.na(s))
}

# The result of a .Call over recycled vectors: NaN where the size was bad, and the warning of
# the NaNs produced (the library's message for the first refused element).
.brelvik_produced <- function(out, v) {
  message <- attr(out, "brelvik.message")
  attr(out, "brelvik.message") <- NULL
  out[v$bad] <- NaN
  if (!is.null(message)) {
    warning("NaNs produced: ", message, call. = FALSE)
  } else if (any(v$bad)) {
    warning("NaNs produced", call. = FALSE)
  }
  out
}

pbrelvik <- function(q, n, s = 1, alternative = c("two.sided", "greater", "less"),
                     range = NULL, lower.tail = TRUE, log.p = FALSE) {
  side <- .brelvik_side(alternative)
  limits <- .brelvik_range(range)
  lower.tail <- .brelvik_flag(lower.tail, "lower.tail")
  log.p <- .brelvik_flag(log.p, "log.p")
  v <- .brelvik_recycle(.brelvik_reals(q, "q"), n, .brelvik_reals(s, "s"))
  .brelvik_produced(.Call(C_pvalue, v$x, v$n, v$s, side, limits[1L], limits[2L], lower.tail,
                          log.p), v)
}

qbrelvik <- function(p, n, s = 1, alternative = c("two.sided", "greater", "less"),
                     range = NULL, lower.tail = TRUE, log.p = FALSE) {
  side <- .brelvik_side(alternative)
  limits <- .brelvik_range(range)
  lower.tail <- .brelvik_flag(lower.tail, "lower.tail")
  log.p <- .brelvik_flag(log.p, "log.p")
  v <- .brelvik_recycle(.brelvik_reals(p, "p"), n, .brelvik_reals(s, "s"))
  outside <- !is.na(v$x) & (if (log.p) v$x > 0 else v$x < 0 | v$x > 1)
  v$x[outside] <- NA_real_
  v$bad <- v$bad | outside
  q <- .Call(C_quantile, v$x, v$n, v$s, side, limits[1L], limits[2L], lower.tail, log.p)
  q[outside] <- NaN
  .brelvik_produced(q, v)
}

# Statistics of nn samples of n uniform values (R's generator: set.seed makes them
# reproducible); n and s recycled to nn, as rnorm recycles its parameters.
rbrelvik <- function(nn, n, s = 1, alternative = c("two.sided", "greater", "less"),
                     range = NULL) {
  if (length(nn) > 1L) nn <- length(nn)
  if (!is.numeric(nn) || length(nn) != 1L || is.na(nn) || nn < 0 || nn != round(nn)) {
    stop("invalid arguments: nn must be a count", call. = FALSE)
  }
  side <- .brelvik_side(alternative)
  limits <- .brelvik_range(range)
  if (nn == 0) return(numeric(0))
  v <- .brelvik_recycle(numeric(nn), n, .brelvik_reals(s, "s"))
  out <- rep(NA_real_, nn)
  for (k in seq_len(nn)) {
    if (is.na(v$n[k]) || is.na(v$s[k])) next
    out[k] <- .Call(C_statistic, stats::runif(v$n[k]), v$s[k], side, limits[1L], limits[2L])[[1L]]
  }
  .brelvik_produced(out, v)
}

brelvik.band <- function(n, s = 1, lambda, alpha, alternative = c("two.sided", "greater", "less"),
                         range = NULL) {
  alternative <- match.arg(alternative)
  if (missing(lambda) == missing(alpha)) stop("give one of lambda and alpha", call. = FALSE)
  if (length(n) != 1L || length(s) != 1L) stop("n and s must be single values", call. = FALSE)
  n <- .brelvik_sizes(n)
  if (is.na(n) || is.na(s)) stop("n and s must not be NA", call. = FALSE)
  s <- .brelvik_reals(s, "s")
  if (missing(lambda)) {
    alpha <- .brelvik_reals(alpha, "alpha")
    if (length(alpha) != 1L || is.na(alpha) || alpha <= 0 || alpha >= 1) {
      stop("alpha must be one level in (0, 1)", call. = FALSE)
    }
    lambda <- qbrelvik(alpha, n, s, alternative, range, lower.tail = FALSE)
  } else {
    lambda <- .brelvik_reals(lambda, "lambda")
    if (length(lambda) != 1L) stop("lambda must be one value", call. = FALSE)
    alpha <- NA_real_
  }
  limits <- .brelvik_range(range)
  b <- .Call(C_band, lambda, s, n, .brelvik_side(alternative), limits[1L], limits[2L])
  structure(data.frame(i = seq_len(n), lower = b[[1L]], upper = b[[2L]]),
            class = c("brelvik_band", "data.frame"), lambda = lambda, alpha = alpha, s = s,
            n = n, alternative = alternative, range = range)
}

print.brelvik_band <- function(x, ...) {
  alpha <- attr(x, "alpha")
  cat(sprintf("Band of lambda = %.10g (s = %g, n = %d, %s%s%s)\n", attr(x, "lambda"), attr(x, "s"),
              attr(x, "n"), attr(x, "alternative"),
              if (is.null(attr(x, "range"))) "" else sprintf(", order statistics %d ... %d",
                                                              attr(x, "range")[1L], attr(x, "range")[2L]),
              if (is.na(alpha)) "" else sprintf(", level %g", alpha)))
  print(as.data.frame(unclass(x)[c("i", "lower", "upper")]), ...)
  invisible(x)
}

# The band in the (x, F) plane: a sample is inside when its empirical cdf stays between the
# two step curves, at or above #{b_i <= x} / n and at or below #{a_i < x} / n.
plot.brelvik_band <- function(x, u = NULL, main = NULL, xlab = "x (uniform scale)",
                              ylab = "F(x)", col = "steelblue", ...) {
  n <- attr(x, "n")
  heights <- c(0, seq_len(n) / n)
  if (is.null(main)) {
    main <- sprintf("Band of lambda = %.4g (s = %g, n = %d, %s)", attr(x, "lambda"), attr(x, "s"),
                    n, attr(x, "alternative"))
  }
  plot(c(0, 1), c(0, 1), type = "n", main = main, xlab = xlab, ylab = ylab, ...)
  lines(c(0, x$upper, 1), c(heights, 1), type = "s", col = col, lwd = 2)
  lines(c(0, x$lower, 1), c(0, heights), type = "S", col = col, lwd = 2)
  if (!is.null(u)) {
    u <- sort(.brelvik_reals(u, "u"))
    if (length(u) != n) stop("u must hold n = ", n, " values", call. = FALSE)
    lines(c(0, u, 1), c(heights, 1), type = "s", lwd = 1)
    points(u, seq_len(n) / n, pch = 20, cex = 0.6)
    legend("topleft", c("band", "empirical cdf"), col = c(col, "black"), lwd = c(2, 1), bty = "n")
  }
  invisible(x)
}

brelvik.statistic <- function(x, s = 1, alternative = c("two.sided", "greater", "less"),
                              range = NULL) {
  x <- .brelvik_reals(x, "x")
  if (length(s) != 1L) stop("s must be one value", call. = FALSE)
  side <- .brelvik_side(alternative)
  limits <- .brelvik_range(range)
  r <- .Call(C_statistic, x, .brelvik_reals(s, "s"), side, limits[1L], limits[2L])
  where <- r[[2L]]
  list(statistic = r[[1L]], index = abs(where),
       side = if (where > 0) "high" else if (where < 0) "low" else NA_character_,
       location = if (where != 0) sort(x)[abs(where)] else NA_real_)
}

brelvik.test <- function(x, y, ..., s = 1, alternative = c("two.sided", "greater", "less"),
                         range = NULL, clip = FALSE) {
  alternative <- match.arg(alternative)
  clip <- .brelvik_flag(clip, "clip")
  DNAME <- deparse1(substitute(x))
  x <- .brelvik_reals(x, "x")
  x <- x[!is.na(x)]
  n <- length(x)
  if (n < 1L) stop("not enough 'x' data", call. = FALSE)
  if (is.character(y)) y <- get(y, mode = "function", envir = parent.frame())
  if (!is.function(y)) stop("y must be a distribution function or its name, such as \"pnorm\"", call. = FALSE)
  if (length(s) != 1L || is.na(s)) stop("s must be one value", call. = FALSE)
  sorted <- sort(x)
  mapped <- .brelvik_uniform(sorted, function(v) y(v, ...), clip)
  limits <- .brelvik_range(range)
  found <- .Call(C_test, mapped$u, .brelvik_reals(s, "s"), .brelvik_side(alternative),
                 limits[1L], limits[2L])
  stat <- found[[1L]]
  where <- found[[2L]]
  .brelvik_warn_infinite(stat, sorted, mapped)
  method <- sprintf("Exact one-sample supremum power-divergence test (s = %g%s)", s,
                    if (is.null(range)) "" else sprintf(", order statistics %d to %d", range[1L], range[2L]))
  structure(list(statistic = c(S = stat), p.value = found[[3L]],
                 alternative = switch(alternative, two.sided = "two-sided",
                                      greater = "the CDF of x lies above the null hypothesis",
                                      less = "the CDF of x lies below the null hypothesis"),
                 method = method, data.name = DNAME,
                 location = if (where != 0) sorted[abs(where)] else NA_real_,
                 index = abs(where),
                 side = if (where > 0) "high" else if (where < 0) "low" else NA_character_,
                 s = s, n = n,
                 uniform = mapped$u, form = list(alternative = alternative, range = range)),
            class = c("brelvik_test", "htest"))
}
