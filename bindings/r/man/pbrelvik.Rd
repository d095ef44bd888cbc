\name{pbrelvik}
\alias{pbrelvik}
\alias{qbrelvik}
\alias{rbrelvik}
\title{Distribution of the supremum power-divergence statistic}
\description{
  The exact distribution function, the quantile function and random generation of the
  statistic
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
rbrelvik(nn, n, s = 1, alternative = c("two.sided", "greater", "less"),
         range = NULL)
}
\arguments{
  \item{q}{values of the statistic.}
  \item{p}{probabilities (log probabilities when \code{log.p = TRUE}).}
  \item{nn}{the number of values to draw (if \code{length(nn) > 1}, the length is taken).}
  \item{n}{sample sizes, whole numbers from 1.}
  \item{s}{indices of the divergence: \code{s = 1} and \code{s = 0} are the two
    Kullback-Leibler directions, \code{s = 2} and \code{s = -1} the chi-square forms.}
  \item{alternative}{the form: \code{"two.sided"} counts both deviations, \code{"greater"}
    only the high one (the empirical cdf above \eqn{x}, an excess of small values),
    \code{"less"} only the low one.}
  \item{range}{\code{NULL} for every order statistic, or \code{c(first, last)}: only the order
    statistics \eqn{U_{(i)}}{U_(i)} with \code{first <= i <= last} enter the supremum.}
  \item{lower.tail}{\code{TRUE} or \code{FALSE}: if \code{TRUE}, probabilities are \eqn{P(S \le q)}{P(S <= q)}, otherwise
    \eqn{P(S > q)}.}
  \item{log.p}{\code{TRUE} or \code{FALSE}: if \code{TRUE}, probabilities are given as their
    logarithms.}
}
\details{
  \code{q}, \code{n} and \code{s} (or \code{p}, \code{n} and \code{s}; for \code{rbrelvik},
  \code{n} and \code{s} to \code{nn}) are recycled to the longest, as \code{pnorm} and
  \code{qnorm} recycle theirs. The upper tail is summed from the probabilities of crossing the band, so it keeps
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

  \code{rbrelvik} draws the statistic of \code{n} values from \code{\link[stats]{runif}}, so
  that \code{\link{set.seed}} makes the draws reproducible.

  A long computation (a large \code{n}) stops on the user's interrupt (Ctrl-C, or
  \code{SIGINT}) within about half a second, with what it took freed, and R signals the
  usual condition of class \code{"interrupt"}.

  Other packages scale the one-sided statistic with \code{s = 1} (the one-sided Berk-Jones
  statistic) as \eqn{\sqrt{2 n S}}{sqrt(2 n S)}; here the statistic is \eqn{K_s} itself.
}
\value{
  A numeric vector: probabilities for \code{pbrelvik}, values of the statistic for
  \code{qbrelvik} and \code{rbrelvik}. \code{NA} where an argument is \code{NA}, as for
  \code{pnorm}; \code{NaN} with a warning for a probability outside [0, 1], a size that is not
  a whole number from 1, and an element that the library refuses (a non-finite \code{s}, a
  range outside \code{1 ... n}; the warning carries the library's message). A
  \code{lower.tail} or \code{log.p} that is not \code{TRUE} or \code{FALSE}, and a critical
  value beyond the double range (\code{qbrelvik(1e-300, 10, 3, lower.tail = FALSE)}; the
  message names the level), are errors.
}
\seealso{\code{\link{brelvik.test}}, \code{\link{brelvik.band}}}
\examples{
pbrelvik(0.3, n = 8, s = 1, lower.tail = FALSE)   # P(S > 0.3)
pbrelvik(c(0.1, 0.2, 0.3), n = 20, s = c(1, 2, 1))
q <- qbrelvik(0.95, n = 20, s = 1)                # the 5\% critical value
pbrelvik(q, n = 20, s = 1, lower.tail = FALSE)    # 0.05
# a p-value below the double range, on the log scale
pbrelvik(12, n = 3, s = 1, lower.tail = FALSE, log.p = TRUE)
pbrelvik(c(0.2, NA), n = 10)                      # NA in, NA out
set.seed(1)
rbrelvik(5, n = 20, s = 1)
}
\keyword{distribution}
