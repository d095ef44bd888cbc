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
             range = NULL)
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
}
\details{
  Ties have probability 0 under a continuous distribution; they give a warning, as in
  \code{ks.test}, and the statistic is computed as the definition gives it.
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
brelvik.test(x, "pexp", rate = 1)$p.value
}
\keyword{htest}
