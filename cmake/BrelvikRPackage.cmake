# Builds the R package as a self-contained source tarball: a copy of bindings/r with the
# library's sources staged into its src/lib, put through R CMD build. Run as a script:
#   cmake -DSOURCE=<checkout> -DOUTPUT=<folder> -DR=<R> -DVERSION=<version> -P BrelvikRPackage.cmake
# The tarball OUTPUT/brelvik_<VERSION>.tar.gz installs with R CMD INSTALL on a machine with R
# and a C++20 compiler, and nothing else of this repository.
foreach(var SOURCE OUTPUT R VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BrelvikRPackage.cmake needs -D${var}=...")
  endif()
endforeach()

file(STRINGS "${SOURCE}/bindings/r/DESCRIPTION" described REGEX "^Version:")
string(REGEX REPLACE "^Version: *" "" described "${described}")
if(NOT described STREQUAL VERSION)
  message(FATAL_ERROR "bindings/r/DESCRIPTION has Version ${described}, the project ${VERSION}")
endif()

set(stage "${OUTPUT}/r-package")
file(REMOVE_RECURSE "${stage}")
file(MAKE_DIRECTORY "${stage}")
# The package as it is in the checkout, without what a build in the checkout left behind.
file(COPY "${SOURCE}/bindings/r/" DESTINATION "${stage}/brelvik"
     REGEX "/src/lib$" EXCLUDE REGEX "/src/Makevars$" EXCLUDE REGEX "\\.(o|so)$" EXCLUDE
     REGEX "/\\.gitignore$" EXCLUDE)
file(COPY "${SOURCE}/include/brelvik.h" DESTINATION "${stage}/brelvik/src/lib/include")
file(COPY "${SOURCE}/src/" DESTINATION "${stage}/brelvik/src/lib/src"
     FILES_MATCHING PATTERN "*.cpp" PATTERN "*.hpp")

execute_process(COMMAND "${R}" CMD build --no-build-vignettes "${stage}/brelvik"
                WORKING_DIRECTORY "${OUTPUT}" RESULT_VARIABLE status OUTPUT_VARIABLE log
                ERROR_VARIABLE log)
if(NOT status EQUAL 0 OR NOT EXISTS "${OUTPUT}/brelvik_${VERSION}.tar.gz")
  message(FATAL_ERROR "R CMD build failed:\n${log}")
endif()
message(STATUS "R package: ${OUTPUT}/brelvik_${VERSION}.tar.gz")
