# The picture of a test: the band of level alpha of the test's form with the sample, in base
# graphics, as the command-line tool draws it. A sample on the uniform scale lies inside the
# band when a_i <= U_(i) <= b_i for every order statistic; the band's edges are then the step
# functions that bound its empirical distribution function, #{i : b_i <= x}/n from below and
# #{i : a_i <= x}/n from above, and the order statistics outside are marked.
#
# The detrended view plots, per order statistic i, the distance t_i - v of a value v from the
# plotting position t_i = (i - 1/2)/n, as steps over [(i - 1)/n, i/n]: t_i - a_i and t_i - b_i
# for the band, t_i - U_(i) for the sample. Above zero is F_n above F0, as in the P-P view.

# The upper edge, from the bounds a_k that the form has (a_k > 0): (k - 1)/n before a_k, then
# the level of the next such bound, and 1 after the last.
.brelvik_upper_edge <- function(a) {
  n <- length(a)
  k <- which(a > 0)
  if (!length(k)) return(list(x = c(0, 1), y = c(1, 1)))
  before <- (k - 1) / n
  after <- c((k[-1L] - 1) / n, 1)
  list(x = c(0, rep(a[k], each = 2L), 1), y = c(before[1L], as.vector(rbind(before, after)), 1))
}

# The lower edge, from the bounds b_k that the form has (b_k < 1): k/n from b_k on.
.brelvik_lower_edge <- function(b) {
  n <- length(b)
  k <- which(b < 1)
  if (!length(k)) return(list(x = c(0, 1), y = c(0, 0)))
  after <- k / n
  before <- c(0, after[-length(after)])
  list(x = c(0, rep(b[k], each = 2L), 1), y = c(0, as.vector(rbind(before, after)), after[length(after)]))
}

# Steps over [(i - 1)/n, i/n] at the heights h_i.
.brelvik_index_steps <- function(h) {
  n <- length(h)
  i <- seq_len(n)
  list(x = as.vector(rbind((i - 1) / n, i / n)), y = rep(h, each = 2L))
}

# The empirical distribution function of sorted u, from (0, 0) to (1, 1).
.brelvik_ecdf_steps <- function(u) {
  n <- length(u)
  list(x = c(0, rep(u, each = 2L), 1), y = c(0, as.vector(rbind((seq_len(n) - 1) / n, seq_len(n) / n)), 1))
}

# The form of a result: its alternative as brelvik.test takes it, and its range.
.brelvik_result_form <- function(x) {
  form <- x$form
  if (is.list(form) && !is.null(form$alternative)) return(form)
  text <- if (is.character(x$alternative)) x$alternative[1L] else "two-sided"
  alternative <- if (grepl("above", text)) "greater" else if (grepl("below", text)) "less" else "two.sided"
  list(alternative = alternative, range = x$range)
}

plot.brelvik_test <- function(x, alpha = 0.05, view = c("pp", "detrended"), main = NULL,
                              sub = NULL, xlab = NULL, ylab = NULL, col = "#2b5c9e",
                              fill = "#d6e2f3", ...) {
  view <- match.arg(view)
  u <- x$uniform
  if (!is.numeric(u) || !length(u)) {
    stop("the result carries no sample on the uniform scale (field 'uniform'): ",
         "plot the result of brelvik.test", call. = FALSE)
  }
  u <- sort(u)
  if (!is.numeric(alpha) || length(alpha) != 1L || is.na(alpha) || alpha <= 0 || alpha >= 1) {
    stop("alpha must be one level in (0, 1)", call. = FALSE)
  }
  n <- length(u)
  s <- if (is.null(x$s)) 1 else x$s
  form <- .brelvik_result_form(x)
  band <- brelvik.band(n, s, alpha = alpha, alternative = form$alternative, range = form$range)
  a <- band$lower
  b <- band$upper
  outside <- which(u < a | u > b)
  level <- sprintf("%.4g%%", 100 * (1 - alpha))
  if (is.null(main)) main <- sprintf("%s simultaneous band, power divergence, s = %g", level, s)
  if (is.null(sub)) {
    sub <- sprintf("%s: n = %d, statistic %.6g, p-value %.6g", x$data.name, n,
                   unname(x$statistic), x$p.value)
  }
  detrended <- view == "detrended"
  if (detrended) {
    t <- (seq_len(n) - 0.5) / n
    reach <- max(abs(t - a)[a > 0], abs(t - b)[b < 1], abs(t - u), 0)
    if (reach == 0) reach <- 1
    ylim <- c(-1.12, 1.12) * reach
    # An absent bound, off the scale (the plot region clips it).
    off <- 10 * reach
    above <- .brelvik_index_steps(ifelse(a > 0, t - a, off))
    below <- .brelvik_index_steps(ifelse(b < 1, t - b, -off))
    sample <- .brelvik_index_steps(t - u)
    marks <- list(x = t[outside], y = (t - u)[outside])
  } else {
    ylim <- c(0, 1)
    above <- .brelvik_upper_edge(a)
    below <- .brelvik_lower_edge(b)
    sample <- .brelvik_ecdf_steps(u)
    # The top of the jump at U_(i) for a high deviation (U_(i) < a_i), its foot for a low one.
    marks <- list(x = u[outside], y = ifelse(u[outside] < a[outside], outside / n, (outside - 1) / n))
  }
  if (is.null(xlab)) xlab <- if (detrended) "(i - 1/2)/n, i the order statistic" else "F0(x)"
  if (is.null(ylab)) ylab <- if (detrended) "(i - 1/2)/n - F0(x_(i))" else "empirical distribution function"
  plot(c(0, 1), ylim, type = "n", xaxs = "i", yaxs = "i", main = main, sub = sub, xlab = xlab,
       ylab = ylab, ...)
  polygon(c(above$x, rev(below$x)), c(above$y, rev(below$y)), col = fill, border = NA)
  abline(if (detrended) c(0, 0) else c(0, 1), lty = 2, col = "grey50")
  lines(above, col = col, lwd = 1.5)
  lines(below, col = col, lwd = 1.5)
  lines(sample, lwd = 1.2)
  # Marks tell apart when few; beyond 40 they merge, and the sample's steps outside are drawn
  # thick instead.
  if (length(outside) > 40L) {
    if (detrended) {
      segments((outside - 1) / n, marks$y, outside / n, marks$y, col = "#c0262d", lwd = 4)
    } else {
      segments(u[outside], (outside - 1) / n, u[outside], outside / n, col = "#c0262d", lwd = 4)
    }
  } else if (length(outside)) {
    points(marks, col = "#c0262d", cex = 1.2, lwd = 2)
  }
  legend("topleft", c(paste(level, "band"), "F0", "the sample", sprintf("outside the band: %d", length(outside))),
         col = c(fill, "grey50", "black", "#c0262d"), lty = c(NA, 2, 1, NA), lwd = c(NA, 1, 1.2, 2),
         pch = c(15, NA, NA, 1), pt.cex = c(2, NA, NA, 1.2), bg = "white", cex = 0.85)
  invisible(list(band = band, outside = outside))
}
