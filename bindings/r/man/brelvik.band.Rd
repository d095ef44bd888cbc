\name{brelvik.band}
\alias{brelvik.band}
\alias{plot.brelvik_band}
\alias{print.brelvik_band}
\title{Confidence band of the supremum power-divergence statistic}
\description{
  The band that a value \code{lambda} of the statistic (or a level \code{alpha}) implies: a
  sample of size \code{n} on the uniform scale has \eqn{S \le \lambda}{S <= lambda} exactly when
  \eqn{a_i < U_{(i)} \le b_i}{a_i < U_(i) <= b_i} for every order statistic. \code{plot} draws
  the band with the empirical distribution function of a sample, in base graphics.
}
\usage{
brelvik.band(n, s = 1, lambda, alpha, alternative = c("two.sided", "greater", "less"),
             range = NULL)
\method{plot}{brelvik_band}(x, u = NULL, main = NULL, xlab = "x (uniform scale)",
     ylab = "F(x)", col = "steelblue", ...)
\method{print}{brelvik_band}(x, ...)
}
\arguments{
  \item{n}{the sample size.}
  \item{s}{the index of the divergence.}
  \item{lambda}{a value of the statistic, or:}
  \item{alpha}{a level: the band of the critical value \code{qbrelvik(alpha, n, s, ...,
    lower.tail = FALSE)}.}
  \item{alternative, range}{the form, as in \code{\link{pbrelvik}}. A side or order statistic
    without a constraint has \eqn{a_i = 0}{a_i = 0} or \eqn{b_i = 1}{b_i = 1}.}
  \item{x}{a band from \code{brelvik.band}.}
  \item{u}{optionally, a sample of \code{n} values on the uniform scale (for a sample \code{y}
    and a null distribution function \code{F}, \code{u = F(y)}), whose empirical distribution
    function is drawn with the band.}
  \item{main, xlab, ylab, col}{title, axis labels and the colour of the band.}
  \item{\dots}{passed on to \code{plot} or \code{print}.}
}
\value{
  A data frame of class \code{"brelvik_band"} with columns \code{i}, \code{lower}
  (\eqn{a_i}) and \code{upper} (\eqn{b_i}), and the attributes \code{lambda}, \code{alpha},
  \code{s}, \code{n}, \code{alternative} and \code{range}.
}
\seealso{\code{\link{pbrelvik}}, \code{\link{brelvik.test}}}
\examples{
band <- brelvik.band(20, s = 1, alpha = 0.05)
band
set.seed(1)
plot(band, u = pnorm(rnorm(20)))
brelvik.band(10, s = 2, lambda = 0.5, alternative = "greater")
}
\keyword{distribution}
\keyword{hplot}
