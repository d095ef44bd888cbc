\name{brelvik.statistic}
\alias{brelvik.statistic}
\title{The supremum power-divergence statistic of a sample}
\description{
  The statistic \eqn{S = \sup K_s(F_n(x), x)} of values on the uniform scale, and the order
  statistic where the supremum is reached.
}
\usage{
brelvik.statistic(x, s = 1, alternative = c("two.sided", "greater", "less"), range = NULL)
}
\arguments{
  \item{x}{values in [0, 1], in any order.}
  \item{s}{the index of the divergence.}
  \item{alternative, range}{the form, as in \code{\link{pbrelvik}}.}
}
\details{
  With \eqn{U_{(1)} \le \dots \le U_{(n)}}{U_(1) <= ... <= U_(n)} the sorted values, the high
  deviation of the i-th order statistic is \eqn{K_s(i/n, U_{(i)})}{K_s(i/n, U_(i))} (counted
  where \eqn{U_{(i)} < i/n}{U_(i) < i/n}) and the low one \eqn{K_s((i-1)/n, U_{(i)})}{K_s((i-1)/n,
  U_(i))} (counted where \eqn{U_{(i)} > (i-1)/n}{U_(i) > (i-1)/n}). The statistic is the largest
  deviation that the form counts; for \code{s < 1} the low deviation of the first and the high
  deviation of the last order statistic never enter. An empty maximum is 0.
}
\value{
  A list: \code{statistic}; \code{index}, the i of the order statistic where the supremum is
  reached (0 when the statistic is 0 with no deviation counted); \code{side}, \code{"high"} or
  \code{"low"} (\code{NA} for index 0); and \code{location}, the value \eqn{U_{(i)}}{U_(i)}.
}
\examples{
brelvik.statistic(c(0.12, 0.57, 0.33, 0.91, 0.05), s = 1)
brelvik.statistic(c(0.12, 0.57, 0.33, 0.91, 0.05), s = 2, alternative = "greater")
}
