\name{plot.brelvik_test}
\alias{plot.brelvik_test}
\title{Picture of a supremum power-divergence test: the band with the sample}
\description{
  Draws the simultaneous band of level \code{alpha} of the test's form (its \code{s},
  \code{alternative} and \code{range}) together with the sample on the uniform scale, and marks
  the order statistics that lie outside the band, in base graphics. The sample lies inside the
  band exactly when \eqn{a_i \le U_{(i)} \le b_i}{a_i <= U_(i) <= b_i} for every order
  statistic, that is when the p-value exceeds \code{alpha}.
}
\usage{
\method{plot}{brelvik_test}(x, alpha = 0.05, view = c("pp", "detrended"), main = NULL,
     sub = NULL, xlab = NULL, ylab = NULL, col = "#2b5c9e", fill = "#d6e2f3", ...)
}
\arguments{
  \item{x}{a result of \code{\link{brelvik.test}}.}
  \item{alpha}{the level of the band.}
  \item{view}{\code{"pp"}: the empirical distribution function \eqn{F_n} of the values
    \eqn{F_0(x)} against the diagonal, the band as the two step functions that bound it;
    \code{"detrended"}: for each order statistic \eqn{i}, the distance
    \eqn{(i - 1/2)/n - U_{(i)}}{(i - 1/2)/n - U_(i)} and the band's bounds
    \eqn{(i - 1/2)/n - a_i}{(i - 1/2)/n - a_i} and \eqn{(i - 1/2)/n - b_i}{(i - 1/2)/n - b_i}
    as steps over \eqn{[(i-1)/n, i/n]}: the band's distance from the diagonal, which keeps the
    tails readable at large \eqn{n}. Above zero is \eqn{F_n} above \eqn{F_0} in both views.}
  \item{main, sub, xlab, ylab}{the title (by default the level, the family and \code{s}), the
    subtitle (by default the data's name, \eqn{n}, the statistic and the p-value) and the axis
    labels.}
  \item{col, fill}{the colour of the band's edges and of its region.}
  \item{\dots}{passed on to \code{plot}.}
}
\details{
  More than 40 order statistics outside the band are shown by drawing the sample's steps
  outside thick, rather than as circles that would merge.
}
\value{
  Invisibly, a list: \code{band}, the \code{\link{brelvik.band}} drawn, and \code{outside}, the
  indices of the order statistics outside it.
}
\seealso{\code{\link{brelvik.test}}, \code{\link{brelvik.band}}}
\examples{
r <- brelvik.test(faithful$eruptions, "pnorm", mean = 3.4878, sd = 1.1414)
plot(r)
plot(r, view = "detrended")
set.seed(1)
plot(brelvik.test(runif(50), "punif"), alpha = 0.01)
}
\keyword{hplot}
\keyword{htest}
