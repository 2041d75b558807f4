// The editing rules as tables: a record before, a key and a typed line, the record
// after.
#include "settings/settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <vector>

#include "common/failure_probe.h"
#include "support/failure.h"

namespace settings {
namespace {

std::string name_of(std::string name) {
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return name;
}

TEST(Settings, Defaults) {
  const Settings s;
  EXPECT_EQ(s.warrior_dir, "warriors");
  EXPECT_EQ(s.bench_dir, "bench");
  EXPECT_EQ(s.core_size, 800);
  EXPECT_EQ(s.rounds, 200);
  EXPECT_EQ(s.battle_sequence, "Fixed");
  EXPECT_EQ(s.battle_self, "Disabled");
  EXPECT_EQ(s.simulator, "PMARS");
  EXPECT_EQ(s.report_file, "benchrep.txt");
  EXPECT_EQ(s.last_warrior, "");
  EXPECT_EQ(settings::settings_file, "test.ini");
  EXPECT_EQ(settings::pmars_program, "pmars.exe");
  EXPECT_EQ(settings::exhaust_program, "exhaust.exe");
}

TEST(Settings, RecordIsAssignable) {
  Settings s;
  s.simulator = "Exhaust";
  s.rounds = 7;
  Settings t;
  t = s;
  EXPECT_EQ(t.simulator, "Exhaust");
  EXPECT_EQ(t.rounds, 7);
}

struct SimulatorCase {
  const char* simulator;
  bool pmars;
  bool exhaust;
};

// Each question is an exact comparison, so a value the menu never sets is neither.
TEST(Settings, SimulatorQuestions) {
  const SimulatorCase cases[] = {
      {"PMARS", true, false}, {"Exhaust", false, true}, {"pmars", false, false},
      {"EXHAUST", false, false}, {"", false, false},      {"PMARS ", false, false},
  };
  for (const SimulatorCase& c : cases) {
    Settings s;
    s.simulator = c.simulator;
    EXPECT_EQ(settings::simulator_is_pmars(s), c.pmars) << c.simulator;
    EXPECT_EQ(settings::simulator_is_exhaust(s), c.exhaust) << c.simulator;
  }
}

TEST(Settings, CurrentIsOneRecord) { EXPECT_EQ(&current(), &current()); }

struct LimitCase {
  Num core_size;
  Num processes, cycles, distance;
};

// What a failing case shows for its parameter.
void PrintTo(const LimitCase& c, std::ostream* os) { *os << "core size " << c.core_size; }

class Limits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Limits, FromTheCoreSize) {
  Settings s;
  s.core_size = GetParam().core_size;
  const SimLimits limits = derive_limits(s);
  EXPECT_EQ(limits.max_processes, GetParam().processes);
  EXPECT_EQ(limits.max_cycles, GetParam().cycles);
  EXPECT_EQ(limits.min_distance, GetParam().distance);
}

INSTANTIATE_TEST_SUITE_P(Settings, Limits,
                         ::testing::Values(LimitCase{800, 800, 8000, 20}, LimitCase{8000, 8000, 80000, 100},
                                           LimitCase{80, 80, 800, 5}, LimitCase{500, 800, 8000, 20},
                                           LimitCase{10, 800, 8000, 20}, LimitCase{8000.5f, 800, 8000, 20},
                                           LimitCase{7999.999f, 800, 8000, 20}, LimitCase{80.00001f, 800, 8000, 20},
                                           LimitCase{0, 800, 8000, 20}, LimitCase{-8000, 800, 8000, 20}));

struct HintCase {
  const char* name;
  std::string sequence;
  Num core_size;
  std::string hint;
};

// What a failing case shows for its parameter.
void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class Hint : public ::testing::TestWithParam<HintCase> {};

TEST_P(Hint, FromSequenceAndCoreSize) {
  Settings s;
  s.battle_sequence = GetParam().sequence;
  s.core_size = GetParam().core_size;
  EXPECT_EQ(permutation_hint(s, derive_limits(s)), GetParam().hint);
}

INSTANTIATE_TEST_SUITE_P(Settings, Hint,
                         ::testing::Values(HintCase{"permutate 800", "Permutate", 800, " (opt rounds = 1522)"},
                                           HintCase{"permutate 8000", "Permutate", 8000, " (opt rounds = 15602)"},
                                           HintCase{"permutate 80", "Permutate", 80, " (opt rounds = 142)"},
                                           HintCase{"core size 500 from the file", "Permutate", 500, " (opt rounds = 922)"},
                                           HintCase{"core size 10 from the file", "Permutate", 10, " (opt rounds =-58)"},
                                           HintCase{"fixed", "Fixed", 800, ""},
                                           HintCase{"random", "Random", 800, ""},
                                           HintCase{"lower case is another text", "permutate", 800, ""},
                                           HintCase{"a blank more is another text", "Permutate ", 800, ""}),
                         [](const auto& info) { return name_of(info.param.name); });

TEST(Hint, DependsOnTheSequenceNotTheSimulator) {
  Settings s;
  s.simulator = "Exhaust";
  s.battle_sequence = "Permutate";
  EXPECT_EQ(permutation_hint(s, derive_limits(s)), " (opt rounds = 1522)");
}

// One rule applied to a record: what the record holds before, the rule, and what it holds after.
struct RuleCase {
  const char* name;
  std::function<void(Settings&)> before;
  std::function<void(Settings&)> rule;
  std::function<void(Settings&)> after;  // applied to a default record: the expected result
};

// What a failing case shows for its parameter.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class Rules : public ::testing::TestWithParam<RuleCase> {};

void expect_same(const Settings& got, const Settings& want) {
  EXPECT_EQ(got.warrior_dir, want.warrior_dir);
  EXPECT_EQ(got.bench_dir, want.bench_dir);
  EXPECT_EQ(got.core_size, want.core_size);
  EXPECT_EQ(got.rounds, want.rounds);
  EXPECT_EQ(got.battle_sequence, want.battle_sequence);
  EXPECT_EQ(got.battle_self, want.battle_self);
  EXPECT_EQ(got.simulator, want.simulator);
  EXPECT_EQ(got.report_file, want.report_file);
  EXPECT_EQ(got.last_warrior, want.last_warrior);
}

TEST_P(Rules, ChangeTheRecord) {
  const RuleCase& test = GetParam();
  Settings got;
  test.before(got);
  test.rule(got);
  Settings want;
  test.after(want);
  expect_same(got, want);
}

auto nothing = [](Settings&) {};
auto typed = [](void (*edit)(Settings&, std::string_view), std::string line) {
  return [edit, line](Settings& s) { edit(s, line); };
};
auto sequence = [](std::string value) { return [value](Settings& s) { s.battle_sequence = value; }; };
auto simulator_and_sequence = [](std::string sim, std::string seq) {
  return [sim, seq](Settings& s) {
    s.simulator = sim;
    s.battle_sequence = seq;
  };
};
// Several keys, one after the other.
auto in_turn = [](std::vector<std::function<void(Settings&)>> rules) {
  return [rules](Settings& s) {
    for (const auto& rule : rules) rule(s);
  };
};
auto core = [](Num size) { return [size](Settings& s) { s.core_size = size; }; };
auto rounds = [](Num value) { return [value](Settings& s) { s.rounds = value; }; };

const RuleCase rule_cases[] = {
    // key 1 and key 2
    {"warrior dir typed", nothing, typed(edit_warrior_dir, "games"), [](Settings& s) { s.warrior_dir = "games"; }},
    {"warrior dir trimmed", nothing, typed(edit_warrior_dir, "  my warriors "), [](Settings& s) { s.warrior_dir = "my warriors"; }},
    {"warrior dir empty keeps", nothing, typed(edit_warrior_dir, ""), nothing},
    {"warrior dir blanks keep", nothing, typed(edit_warrior_dir, "    "), nothing},
    {"warrior dir tabs stay", nothing, typed(edit_warrior_dir, "\tw\t"), [](Settings& s) { s.warrior_dir = "\tw\t"; }},
    {"warrior dir commas stay", nothing, typed(edit_warrior_dir, "a,b"), [](Settings& s) { s.warrior_dir = "a,b"; }},
    {"bench dir trimmed", nothing, typed(edit_bench_dir, "  games\\bench "), [](Settings& s) { s.bench_dir = "games\\bench"; }},
    {"bench dir empty keeps", nothing, typed(edit_bench_dir, ""), nothing},
    {"bench dir blanks keep", nothing, typed(edit_bench_dir, "   "), nothing},
    // key 3
    {"core 800 to 8000", nothing, cycle_core_size, core(8000)},
    {"core 8000 to 80", core(8000), cycle_core_size, core(80)},
    {"core 80 to 800", core(80), cycle_core_size, core(800)},
    {"core 500 from the file to 800", core(500), cycle_core_size, core(800)},
    {"core 10 from the file to 800", core(10), cycle_core_size, core(800)},
    {"core beside 8000 to 800", core(8000.5f), cycle_core_size, core(800)},
    {"core three times comes back", nothing, in_turn({cycle_core_size, cycle_core_size, cycle_core_size}), core(800)},
    // key 4
    {"rounds typed with blanks", nothing, typed(edit_rounds, "  350  "), rounds(350)},
    {"rounds empty keeps", nothing, typed(edit_rounds, ""), nothing},
    {"rounds blanks keep", nothing, typed(edit_rounds, "     "), nothing},
    {"rounds letters read as 0", nothing, typed(edit_rounds, "abc"), rounds(0)},
    {"rounds zero", nothing, typed(edit_rounds, "0"), rounds(0)},
    {"rounds negative", nothing, typed(edit_rounds, "-5"), rounds(-5)},
    {"rounds fraction", nothing, typed(edit_rounds, "2.5"), rounds(2.5f)},
    {"rounds rounded to single", nothing, typed(edit_rounds, "16777217"), rounds(16777216)},
    {"rounds 1E+38", nothing, typed(edit_rounds, "1E+38"), rounds(1E+38f)},
    // key 5
    {"sequence fixed to permutate", nothing, cycle_battle_sequence, sequence("Permutate")},
    {"sequence permutate to random", sequence("Permutate"), cycle_battle_sequence, sequence("Random")},
    {"sequence random to fixed", sequence("Random"), cycle_battle_sequence, sequence("Fixed")},
    {"sequence other text to random", sequence("fixed"), cycle_battle_sequence, sequence("Random")},
    {"sequence under exhaust is random", simulator_and_sequence("Exhaust", "Random"), cycle_battle_sequence,
     simulator_and_sequence("Exhaust", "Random")},
    {"exhaust with permutate from the file", simulator_and_sequence("Exhaust", "Permutate"), cycle_battle_sequence,
     simulator_and_sequence("Exhaust", "Random")},
    {"lower-case pmars counts as not exhaust", simulator_and_sequence("pmars", "Fixed"), cycle_battle_sequence,
     simulator_and_sequence("pmars", "Permutate")},
    {"lower-case exhaust counts as not exhaust", simulator_and_sequence("exhaust", "Random"), cycle_battle_sequence,
     simulator_and_sequence("exhaust", "Fixed")},
    // key 6
    {"self disabled to enabled", nothing, toggle_battle_self, [](Settings& s) { s.battle_self = "Enabled"; }},
    {"self enabled to disabled", [](Settings& s) { s.battle_self = "Enabled"; }, toggle_battle_self, nothing},
    {"self other text to disabled", [](Settings& s) { s.battle_self = "disabled"; }, toggle_battle_self, nothing},
    // key 7
    {"pmars to exhaust sets random", nothing, toggle_simulator, simulator_and_sequence("Exhaust", "Random")},
    {"exhaust to pmars keeps the sequence", simulator_and_sequence("Exhaust", "Random"), toggle_simulator,
     simulator_and_sequence("PMARS", "Random")},
    {"exhaust with permutate to pmars keeps it", simulator_and_sequence("Exhaust", "Permutate"), toggle_simulator,
     simulator_and_sequence("PMARS", "Permutate")},
    {"lower-case pmars to exhaust", simulator_and_sequence("pmars", "Fixed"), toggle_simulator,
     simulator_and_sequence("Exhaust", "Random")},
    {"simulator there and back then sequence", nothing, in_turn({toggle_simulator, toggle_simulator, cycle_battle_sequence}),
     simulator_and_sequence("PMARS", "Fixed")},
    // key 8
    {"report typed", nothing, typed(edit_report_file, "out.txt"), [](Settings& s) { s.report_file = "out.txt"; }},
    {"report keeps its blanks", nothing, typed(edit_report_file, " out.txt "), [](Settings& s) { s.report_file = " out.txt "; }},
    {"report of blanks", nothing, typed(edit_report_file, "   "), [](Settings& s) { s.report_file = "   "; }},
    {"report empty keeps", nothing, typed(edit_report_file, ""), nothing},
    {"report named like a file of the run keeps", nothing, typed(edit_report_file, "Results.TMP"), nothing},
    {"report named like the sentinel keeps", nothing, typed(edit_report_file, ".\\deleteme"), nothing},
};

INSTANTIATE_TEST_SUITE_P(Settings, Rules, ::testing::ValuesIn(rule_cases),
                         [](const auto& info) { return name_of(info.param.name); });

// The names compare as DOS compares them: any case, the same folder however it is written.
TEST(Rules, ReportNamesOfTheRunsOwnFiles) {
  const std::filesystem::path here = std::filesystem::current_path();
  const std::vector<std::string> run_files = {
      "results.tmp",  "RESULT1.TMP",    "Warlst.Tmp",  "./benchtmp.bat", ".\\PMARSTMP.BAT",
      "DeleteMe",     "DELETEME",       "viewtmp.bat", "sortdrep.tmp",   ".quorvane.lock",
      here.string() + "/results.tmp",   here.string() + "\\..\\" + here.filename().string() + "\\deleteme"};
  for (const std::string& name : run_files) EXPECT_TRUE(names_a_run_file(name)) << name;
  const std::vector<std::string> others = {"benchrep.txt", "results.txt", "results.tmp ", " results.tmp",
                                           "DeleteMe.txt", "nowhere\\results.tmp", "results",
                                           std::string("results.tmp\0", 12), ""};
  for (const std::string& name : others) EXPECT_FALSE(names_a_run_file(name)) << name;
}

// A name is refused when the settings file would not give it back, or when no file can have
// it: 255 characters, and 255 bytes between separators in UTF-8 (code page 437 letters past
// 127 take two or three).
TEST(Rules, NamesThatCannotBeKept) {
  const std::string e_acute(1, static_cast<char>(0x82));  // two bytes in UTF-8
  const struct {
    std::string typed;
    bool folder_ok;
    bool report_ok;
  } cases[] = {
      {"my,warriors", true, true},
      {"  lead", true, true},
      {"say\"hi\"", true, true},
      {"\"quoted", false, false},
      {"a\"b,c", false, false},
      {std::string(255, 'r'), true, true},
      {std::string(256, 'r'), true, false},
      {"dir\\" + std::string(250, 'r'), true, true},
      {[&] { std::string t; for (int i = 0; i < 128; ++i) t += e_acute; return t; }(), true, false},
      {[&] { std::string t; for (int i = 0; i < 127; ++i) t += e_acute; return t; }(), true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.typed.substr(0, 20)) + " of " + std::to_string(c.typed.size()));
    EXPECT_EQ(settings::folder_name_problem(c.typed).empty(), c.folder_ok);
    EXPECT_EQ(settings::report_name_problem(c.typed).empty(), c.report_ok);
    Settings s;
    edit_warrior_dir(s, c.typed);
    edit_report_file(s, c.typed);
    EXPECT_EQ(s.warrior_dir == c.typed, c.folder_ok && c.typed.front() != ' ');
    EXPECT_EQ(s.report_file == c.typed, c.report_ok);
  }
}

TEST(Rules, RoundsBeyondSinglePrecisionRaises6AndKeepsRounds) {
  support::reset_failure_state();
  Settings s;
  s.rounds = 350;
  EXPECT_EQ(test::failure_of([&s] { edit_rounds(s, "1E+39"); }), 6);
  EXPECT_EQ(s.rounds, 350);
  support::reset_failure_state();
}

}  // namespace
}  // namespace settings
