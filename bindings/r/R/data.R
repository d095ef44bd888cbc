# The rules for data that brelvik.test applies before the statistic, the same in the
# command-line tool (brelvik test) and in the Python package (divergence_test):
#
# Support. A value x with F(x) = 0 lies at or below the lower end of the support of F, one with
# F(x) = 1 at or above the upper end. It lies outside when F is also 0 just above x (1 just
# below: at the next double, or the smallest normal double away when that is further): F puts no
# probability near x in double precision. Such values
# are an error naming the first one, unless clip = TRUE takes them to the nearest end (F gives
# them 0 or 1), with a warning that counts them.
# Edge. A value where F is 0 or 1 but which is not outside is at the edge of the support: it
# keeps what F gives, and the statistic what the definition then gives. When the statistic is
# infinite, a warning names the first such value and says why.
# Ties. Ties of the data (not of F(x), which may round distinct far-tail values together) are
# counted: the p-value assumes a continuous distribution and is approximate with them.

# x in the fewest digits that read back as x (-40, 1e-200, 0.1), as the tool shows it.
.brelvik_number <- function(x) {
  for (digits in 1:17) {
    text <- format(x, digits = digits)
    if (as.double(text) == x) break
  }
  text
}

# list(u = F(sorted), outside = which values lie outside the support), with the checks above.
.brelvik_uniform <- function(sorted, F, clip) {
  u <- F(sorted)
  n <- length(sorted)
  if (!is.numeric(u) || length(u) != n) stop("y(x, ...) must give one number for each value of x", call. = FALSE)
  bad <- which(is.na(u) | u < 0 | u > 1)
  if (length(bad)) stop("y(x, ...) = ", u[bad[1L]], " at x = ", .brelvik_number(sorted[bad[1L]]), " is not a probability", call. = FALSE)
  outside <- logical(n)
  low <- u == 0
  high <- u == 1
  if (any(low)) outside[low] <- F(.Call(C_adjacent, sorted[low], TRUE)) == 0
  if (any(high)) outside[high] <- F(.Call(C_adjacent, sorted[high], FALSE)) == 1
  count <- sum(outside)
  if (count && !clip) {
    k <- which(outside)[1L]
    stop(.brelvik_number(sorted[k]), " lies outside the support of the distribution: its cdf is ",
         u[k], " there and beside it; give clip = TRUE to take such values to the nearest end",
         call. = FALSE)
  }
  if (count) {
    warning(count, if (count == 1L) " value" else " values",
            " outside the support of the distribution taken to its nearest end", call. = FALSE)
  }
  ties <- n - length(unique(sorted))
  if (ties) {
    warning(ties, if (ties == 1L) " tied value" else " tied values",
            ": the p-value assumes a continuous distribution, without ties, and is approximate",
            call. = FALSE)
  }
  list(u = u, outside = outside)
}

# The warning of an infinite statistic: it comes from a value where F is 0 or 1.
.brelvik_warn_infinite <- function(statistic, sorted, mapped) {
  edge <- which(mapped$u == 0 | mapped$u == 1)
  if (!is.infinite(statistic) || !length(edge)) return(invisible())
  k <- edge[1L]
  warning("the statistic is infinite: the cdf is ", mapped$u[k], " at ", .brelvik_number(sorted[k]),
          if (mapped$outside[k]) ", taken to the edge of the support" else ", the edge of the support",
          ", and K_s(F_n(x), F(x)) is infinite for s >= 1 where F(x) is 0 or 1 and F_n(x) is not",
          call. = FALSE)
}
