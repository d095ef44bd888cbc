# The package's version, the library's (CMakeLists.txt: project(brelvik VERSION ...)).
__version__ = "0.1.0"
