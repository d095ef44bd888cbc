// The interface that a host loads: the routine names declared in the public header, every one of
// them found by dlsym in the built shared library, and the library's dynamic symbol table
// defining exactly those names and nothing else (no C++ runtime, no internal helper).
#include <dlfcn.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "brelvik.h"
#include "numeric_checks.hpp"

namespace {

using brelvik_test::Identical;

// The routines a host may call, by the names it looks them up with.
const std::set<std::string> kInterface = {
    "get_vector", "get_vector2", "get_ivector", "free_vector", "free_ivector", "nrerror",
    "zbrent",     "rtsafe",      "fnKs",        "dfnKs",       "cover_prob",   "PofS_n",
    "Pval",       "Pval_wrapper", "Bands",      "Bands_wrapper", "N_start",   "Lambda_start",
    "Quant",      "Quant_orig",  "Quant_wrapper", "Quant_monitored", "Stat",  "Stat_wrapper",
    "Pval_tail",  "Pval_tail_wrapper", "brelvik_version", "brelvik_last_message",
    "brelvik_quiet", "brelvik_interrupt_hook", "brelvik_pvalue", "brelvik_statistic", "brelvik_band", "brelvik_quantile",
    "brelvik_pvalues", "brelvik_pvalues_monitored", "brelvik_messages",
    "brelvik_quantile_monitored"};

std::string Join(const std::set<std::string> &names) {
  std::string text;
  for (const std::string &name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

// Every declaration in the header that carries the export macro, by name: the identifier just
// before the opening parenthesis of its parameter list. The macro's own #define lines start
// with '#' and are passed over.
std::set<std::string> DeclaredRoutines() {
  std::ifstream header(BRELVIK_HEADER_PATH);
  EXPECT_TRUE(header.good()) << "cannot read " << BRELVIK_HEADER_PATH;
  std::set<std::string> names;
  std::string line;
  while (std::getline(header, line)) {
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 12, "BRELVIK_API ") != 0) continue;
    size_t end = line.find('(');
    EXPECT_NE(end, std::string::npos) << "no parameter list on: " << line;
    if (end == std::string::npos) continue;
    while (end > start && line[end - 1] == ' ') --end;
    size_t begin = end;
    while (begin > start && (std::isalnum(static_cast<unsigned char>(line[begin - 1])) ||
                             line[begin - 1] == '_')) {
      --begin;
    }
    names.insert(line.substr(begin, end - begin));
  }
  return names;
}

// The names that the shared library's dynamic symbol table defines, without version suffixes.
std::set<std::string> DefinedDynamicSymbols() {
  const std::string command = std::string("nm -D --defined-only '") + BRELVIK_SO_PATH + "'";
  FILE *pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr) << command;
  std::set<std::string> names;
  if (pipe == nullptr) return names;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::istringstream fields(buffer);
    std::string address, kind, name;
    if (!(fields >> address >> kind >> name)) continue;
    names.insert(name.substr(0, name.find('@')));
  }
  EXPECT_EQ(pclose(pipe), 0) << command << " failed";
  return names;
}

TEST(Interface, HeaderDeclaresTheHostInterface) {
  EXPECT_EQ(Join(DeclaredRoutines()), Join(kInterface));
}

TEST(Interface, SharedLibraryDefinesExactlyTheDeclaredRoutines) {
  EXPECT_EQ(Join(DefinedDynamicSymbols()), Join(DeclaredRoutines()));
}

class LoadedLibrary : public testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(BRELVIK_SO_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_ != nullptr) dlclose(handle_);
  }
  void *handle_ = nullptr;
};

TEST_F(LoadedLibrary, EveryDeclaredRoutineIsFoundByName) {
  const std::set<std::string> names = DeclaredRoutines();
  ASSERT_FALSE(names.empty());
  for (const std::string &name : names) {
    dlerror();
    EXPECT_NE(dlsym(handle_, name.c_str()), nullptr) << name << ": " << dlerror();
  }
}

long double Shifted(long double x, long double p1, long double, long double, int) {
  return x - p1;
}

// The loaded copy computes what the archive that the other tests link computes, bit for bit.
TEST_F(LoadedLibrary, RoutinesFoundByNameComputeTheSameBits) {
  using Divergence = long double (*)(long double, long double, long double, long double, int);
  using Bracketing = long double (*)(brelvik_fn, long double, long double, long double, int,
                                     long double, long double, long double);
  const auto loaded_fnKs = reinterpret_cast<Divergence>(dlsym(handle_, "fnKs"));
  const auto loaded_dfnKs = reinterpret_cast<Divergence>(dlsym(handle_, "dfnKs"));
  const auto loaded_zbrent = reinterpret_cast<Bracketing>(dlsym(handle_, "zbrent"));
  ASSERT_NE(loaded_fnKs, nullptr);
  ASSERT_NE(loaded_dfnKs, nullptr);
  ASSERT_NE(loaded_zbrent, nullptr);
  for (const long double s : {-1.0L, 0.0L, 0.3L, 1.0L, 2.0L}) {
    EXPECT_TRUE(Identical(loaded_fnKs(0.4L, 0.1L, 0.7L, s, 0), fnKs(0.4L, 0.1L, 0.7L, s, 0)));
    EXPECT_TRUE(Identical(loaded_dfnKs(0.4L, 0.1L, 0.7L, s, 0), dfnKs(0.4L, 0.1L, 0.7L, s, 0)));
  }
  EXPECT_TRUE(Identical(loaded_zbrent(Shifted, 0.3L, 0, 0, 0, 0, 1, 1e-20L),
                        zbrent(Shifted, 0.3L, 0, 0, 0, 0, 1, 1e-20L)));
  EXPECT_TRUE(Identical(loaded_zbrent(Shifted, 5, 0, 0, 0, 0, 1, 1e-20L), -1.0L));
}

// The shared library a host loads reports the version of the header it was compiled with.
TEST_F(LoadedLibrary, ReportsTheVersionOfTheHeader) {
  using Version = const char *(*)();
  const auto loaded_version = reinterpret_cast<Version>(dlsym(handle_, "brelvik_version"));
  ASSERT_NE(loaded_version, nullptr);
  ASSERT_NE(loaded_version(), nullptr);
  EXPECT_STREQ(loaded_version(), brelvik_version());
}

}  // namespace
