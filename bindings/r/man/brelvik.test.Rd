\name{brelvik.test}
\alias{brelvik.test}
\title{Exact supremum power-divergence goodness-of-fit test}
\description{
  Tests whether a sample comes from a fully specified continuous distribution, in the shape of
  \code{\link[stats]{ks.test}}, with the supremum of the power divergence \eqn{K_s} between the
  empirical and the hypothesised distribution function as its statistic, and its exact
  p-value.
}
\usage{
brelvik.test(x, y, ..., s = 1, alternative = c("two.sided", "greater", "less"),
             range = NULL, clip = FALSE)
}
\arguments{
  \item{x}{a numeric vector of data values; \code{NA}s are removed.}
  \item{y}{a continuous distribution function, or its name such as \code{"pnorm"}.}
  \item{\dots}{parameters of \code{y}, such as \code{mean} and \code{sd} for \code{pnorm}.
    They must be fixed in advance: parameters estimated from \code{x} make the p-value too
    large.}
  \item{s}{the index of the divergence; \code{s = 1} gives the Berk-Jones statistic,
    \code{s = 2} the Anderson-Darling-like chi-square form.}
  \item{alternative}{\code{"greater"}: the empirical cdf of \code{x} lies above \code{y} (an
    excess of small values, the high side); \code{"less"}: below it; \code{"two.sided"}:
    either.}
  \item{range}{\code{NULL}, or \code{c(first, last)}: only these order statistics enter.}
  \item{clip}{\code{FALSE}: a value outside the support of \code{y} is an error; \code{TRUE}:
    such values are taken to the nearest end of the support, with a warning.}
}
\details{
  The data go through the same rules as in the command-line tool and the Python package.
  A value \eqn{x} with \eqn{y(x) = 0} lies outside the support of \code{y} when \code{y} is
  also 0 at the next double above \eqn{x} (and likewise for 1 and the next double below):
  such a value is an error that names it, unless \code{clip = TRUE}. A value where \code{y}
  is 0 or 1 but not beyond it is at the edge of the support (rounded data, such as
  \code{quakes$mag - 4} against an exponential); it gives what the definition gives, and when
  that makes the statistic infinite (for \eqn{s \ge 1}{s >= 1}), a warning names the value and
  says why.

  Ties of the data have probability 0 under a continuous distribution; they give a warning
  with their count, and the statistic is computed as the definition gives it.

  The p-value is that of the statistic as returned; for a statistic beyond the double range
  (returned as \code{Inf}, such as three values \code{1e-200, 0.5, 0.7} with \code{s = 3}), it
  is the p-value of its extended value.
}
\value{
  A list of class \code{"htest"}: \code{statistic} (S), \code{p.value} (\eqn{P(S \ge}{P(S >=}
  observed)), \code{alternative}, \code{method}, \code{data.name}, and also \code{location} (the
  data value where the supremum is reached), \code{index} (its rank), \code{side}
  (\code{"high"} or \code{"low"}), \code{s} and \code{n}; \code{uniform}, the sorted
  sample on the uniform scale, and \code{form}, the \code{alternative} and \code{range} given,
  from which \code{\link[=plot.brelvik_test]{plot}} draws the band with the sample. Its class is
  \code{c("brelvik_test", "htest")}.
}
\seealso{\code{\link[stats]{ks.test}}, \code{\link{pbrelvik}}, \code{\link{brelvik.band}},
  \code{\link{plot.brelvik_test}}}
\examples{
set.seed(2)
x <- rnorm(30)
brelvik.test(x, "pnorm")
brelvik.test(x, pnorm, mean = 0.5, s = 2, alternative = "greater")
# data outside the support of the exponential: an error, unless clip = TRUE
try(brelvik.test(x, "pexp", rate = 1))
brelvik.test(x, "pexp", rate = 1, clip = TRUE)$p.value
}
\keyword{htest}
