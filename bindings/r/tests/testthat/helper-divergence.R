# K_s(u, x) written out here from its definition, independently of the library, for checks of
# the statistic and of the bands.
divergence <- function(u, x, s) {
  if (s == 1) return(ifelse(u == 0, 0, u * log(u / x)) + ifelse(u == 1, 0, (1 - u) * log((1 - u) / (1 - x))))
  if (s == 0) return(x * log(x / u) + (1 - x) * log((1 - x) / (1 - u)))
  (1 - u^s * x^(1 - s) - (1 - u)^s * (1 - x)^(1 - s)) / (s * (1 - s))
}

# The largest high and low deviation of a sample, over the order statistics first ... last.
deviations <- function(u, s, side = "two.sided", first = 1, last = length(u)) {
  u <- sort(u)
  n <- length(u)
  best <- 0
  where <- 0
  for (i in seq_len(n)) {
    if (i < first || i > last) next
    if (side != "less" && u[i] < i / n && !(s < 1 && i == n)) {
      h <- divergence(i / n, u[i], s)
      if (h > best) { best <- h; where <- i }
    }
    if (side != "greater" && u[i] > (i - 1) / n && !(s < 1 && i == 1)) {
      l <- divergence((i - 1) / n, u[i], s)
      if (l > best) { best <- l; where <- -i }
    }
  }
  list(statistic = best, where = where)
}
