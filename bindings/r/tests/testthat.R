library(testthat)
library(brelvik)

test_check("brelvik")
