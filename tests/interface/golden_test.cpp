// The results of every exported routine, bit for bit, against the golden fixture recorded from
// the reference build (golden.txt, written by golden_generate.cpp from golden_rows.hpp): a
// restructuring of the library must change none of them. One test per group of rows; a failure
// names the row, the recorded text and the text computed now.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "golden_rows.hpp"

namespace {

using brelvik_golden::Group;

struct Recorded {
  std::string key, text;
};

// The fixture beside this file, by group.
const std::map<std::string, std::vector<Recorded>> &fixture() {
  static const std::map<std::string, std::vector<Recorded>> groups = [] {
    std::map<std::string, std::vector<Recorded>> read;
    const std::filesystem::path path = std::filesystem::path(__FILE__).parent_path() / "golden.txt";
    std::ifstream in(path);
    std::vector<Recorded> *group = nullptr;
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      if (line[0] == '[') {
        group = &read[line.substr(1, line.size() - 2)];
        continue;
      }
      const size_t space = line.find(' ');
      if (group != nullptr && space != std::string::npos) {
        group->push_back({line.substr(0, space), line.substr(space + 1)});
      }
    }
    return read;
  }();
  return groups;
}

// Recomputes the rows of a group and keeps every difference from the recorded ones. A key that
// differs means the rows are no longer the recorded ones: the rest of the group is not compared.
class Comparer : public brelvik_golden::Sink {
 public:
  explicit Comparer(const std::vector<Recorded> &recorded) : recorded_(recorded) {}

  void row(const std::string &key, const std::function<void(brelvik_golden::Values &)> &compute) override {
    const size_t index = next_++;
    if (lost_) return;
    if (index >= recorded_.size()) {
      lost_ = true;
      failures_.push_back("row " + key + " is not recorded (the fixture has " +
                          std::to_string(recorded_.size()) + " rows)");
      return;
    }
    if (recorded_[index].key != key) {
      lost_ = true;
      failures_.push_back("row " + std::to_string(index) + " is " + key + ", recorded as " +
                          recorded_[index].key);
      return;
    }
    brelvik_golden::Values values;
    counter_.lines_since_last();
    compute(values);
    const std::string text = brelvik_golden::row_text(counter_.lines_since_last(), values);
    if (text != recorded_[index].text) {
      ++differences_;
      failures_.push_back(key + "\n  recorded: " + recorded_[index].text + "\n  now:      " + text);
    }
  }

  // After the last row; the counter has given stderr back by then.
  void finish(std::vector<std::string> *failures, size_t *rows, int *differences) {
    if (!lost_ && next_ != recorded_.size()) {
      failures_.push_back("the fixture has " + std::to_string(recorded_.size()) + " rows, the table " +
                          std::to_string(next_));
    }
    *failures = std::move(failures_);
    *rows = next_;
    *differences = differences_;
  }

 private:
  const std::vector<Recorded> &recorded_;
  brelvik_golden::MessageCounter counter_;
  size_t next_ = 0;
  bool lost_ = false;
  int differences_ = 0;
  std::vector<std::string> failures_;
};

class Golden : public testing::TestWithParam<Group> {};

TEST_P(Golden, EveryRowGivesTheRecordedBits) {
  const Group &group = GetParam();
  const auto found = fixture().find(group.name);
  ASSERT_NE(found, fixture().end()) << "no group [" << group.name << "] in golden.txt";
  ASSERT_FALSE(found->second.empty());

  std::vector<std::string> failures;
  size_t rows = 0;
  int differences = 0;
  {
    Comparer comparer(found->second);
    group.rows(comparer);
    comparer.finish(&failures, &rows, &differences);
  }
  constexpr size_t kShown = 20;
  for (size_t i = 0; i < failures.size() && i < kShown; ++i) ADD_FAILURE() << failures[i];
  if (failures.size() > kShown) {
    ADD_FAILURE() << failures.size() - kShown << " more differences";
  }
  EXPECT_EQ(differences, 0) << "of " << rows << " rows in [" << group.name << "]";
}

INSTANTIATE_TEST_SUITE_P(Table, Golden, testing::ValuesIn(brelvik_golden::kGroups),
                         [](const testing::TestParamInfo<Group> &info) { return info.param.name; });

// Every group of the fixture is checked by some test above.
TEST(GoldenFixture, HoldsExactlyTheGroupsOfTheTable) {
  std::vector<std::string> expected, recorded;
  for (const Group &group : brelvik_golden::kGroups) expected.push_back(group.name);
  for (const auto &[name, rows] : fixture()) recorded.push_back(name);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(recorded, expected);
}

}  // namespace

// gtest names a failing group by its name, not by the bytes of the struct.
namespace brelvik_golden {
void PrintTo(const Group &group, std::ostream *os) { *os << group.name; }
}  // namespace brelvik_golden
