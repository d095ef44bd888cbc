\name{pbrelvik}
\alias{pbrelvik}
\alias{qbrelvik}
\title{Distribution of the supremum power-divergence statistic}
\description{
  The exact distribution function and quantile function of the statistic
  \eqn{S = \sup K_s(F_n(x), x)} of \eqn{n} independent uniform values, for the Cressie-Read
  power divergence \eqn{K_s} of index \code{s}, two-sided or one-sided and over all order
  statistics or a range of them. The values are those of the C library, computed in 80-bit
  extended precision.
}
\usage{
pbrelvik(q, n, s = 1, alternative = c("two.sided", "greater", "less"),
         range = NULL, lower.tail = TRUE, log.p = FALSE)
qbrelvik(p, n, s = 1, alternative = c("two.sided", "greater", "less"),
         range = NULL, lower.tail = TRUE, log.p = FALSE)
}
\arguments{
  \item{q}{values of the statistic.}
  \item{p}{probabilities (log probabilities when \code{log.p = TRUE}).}
  \item{n}{sample sizes, whole numbers.}
  \item{s}{indices of the divergence: \code{s = 1} and \code{s = 0} are the two
    Kullback-Leibler directions, \code{s = 2} and \code{s = -1} the chi-square forms.}
  \item{alternative}{the form: \code{"two.sided"} counts both deviations, \code{"greater"}
    only the high one (the empirical cdf above \eqn{x}, an excess of small values),
    \code{"less"} only the low one.}
  \item{range}{\code{NULL} for every order statistic, or \code{c(first, last)}: only the order
    statistics \eqn{U_{(i)}}{U_(i)} with \code{first <= i <= last} enter the supremum.}
  \item{lower.tail}{if \code{TRUE}, probabilities are \eqn{P(S \le q)}{P(S <= q)}, otherwise
    \eqn{P(S > q)}.}
  \item{log.p}{if \code{TRUE}, probabilities are given as their logarithms.}
}
\details{
  \code{q}, \code{n} and \code{s} (or \code{p}, \code{n} and \code{s}) are recycled to the
  longest. The upper tail is summed from the probabilities of crossing the band, so it keeps
  its relative accuracy however small it is: with \code{lower.tail = FALSE, log.p = TRUE} the
  logarithm is formed in extended precision, and stays finite for p-values far below the
  double range (down to about 1e-4900). Likewise \code{qbrelvik(log(alpha), ..., log.p = TRUE,
  lower.tail = FALSE)} accepts levels below the double range.

  A statistic over a range of order statistics, or one-sided, can be exactly 0; the
  distribution function then has an atom at 0, and \code{pbrelvik(0, ...)} is its mass,
  computed as \eqn{P(S > 0)}{P(S > 0)} from the smallest positive value of the statistic (to
  about 1e-10, as far as the band of so small a value can be told from its limit).
  \code{qbrelvik} gives 0 for a lower-tail \code{p} within the atom (the smallest \code{q} with
  \eqn{P(S \le q) \ge p}{P(S <= q) >= p}), 0 for \code{p = 0} and \code{Inf} for \code{p = 1}.

  Other packages scale the one-sided statistic with \code{s = 1} (the one-sided Berk-Jones
  statistic) as \eqn{\sqrt{2 n S}}{sqrt(2 n S)}; here the statistic is \eqn{K_s} itself.
}
\value{
  A numeric vector: probabilities for \code{pbrelvik}, values of the statistic for
  \code{qbrelvik}. \code{NA} where an argument is \code{NA}; \code{NaN} with a warning for a
  probability outside [0, 1]. An argument that the library refuses (a non-finite \code{s},
  \code{n < 1}, a range outside \code{1 ... n}) is an error carrying the library's message.
}
\seealso{\code{\link{brelvik.test}}, \code{\link{brelvik.band}}}
\examples{
pbrelvik(0.3, n = 8, s = 1, lower.tail = FALSE)   # P(S > 0.3)
pbrelvik(c(0.1, 0.2, 0.3), n = 20, s = c(1, 2, 1))
q <- qbrelvik(0.95, n = 20, s = 1)                # the 5\% critical value
pbrelvik(q, n = 20, s = 1, lower.tail = FALSE)    # 0.05
# a p-value below the double range, on the log scale
pbrelvik(12, n = 3, s = 1, lower.tail = FALSE, log.p = TRUE)
}
\keyword{distribution}
