/*
 * Joins the reports of a run split into shards, with their details files if they were kept, into
 * one report. Each named report is read with its shard description into a Part; the Parts are
 * compared with the first, put in index order, and their bytes strung together. A Refused thrown
 * on the way ends in merge(), which prints its words and returns exit_failed. The table for
 * --format tsv is built before the first file is written, so a refusal there leaves OUT as it was.
 */
#include "headless/headless.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <vector>

#include "bench/bench.h"
#include "headless/door.h"
#include "platform/unattended.h"

namespace headless {
namespace {

void say(std::string_view line) { platform::write_error("quorvane merge: " + std::string(line) + "\n"); }

// A shard that cannot be merged, with the words that name it.
struct Refused {
  // Printed after the "quorvane merge: " prefix, so it carries no prefix or line end of its own.
  std::string why;
};

// Read in binary so that the \r\n line ends survive, which report_lines() and the checks in
// read_part() look for. A file that cannot be opened gives nullopt, an empty one an empty string.
std::optional<std::string> whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One shard as read_part() leaves it: index counts from 1 and is at most count, the report is
// complete, and details_rows has lost its header so that rows of several parts can follow one
// another.
struct Part {
  std::string name;
  int index = 0;
  int count = 0;
  std::size_t warriors = 0;
  std::map<std::string, std::string> settings;  // every line but the slice's
  bool details = false;
  std::string report;
  std::string details_rows;
};

// The key=value lines of a shard's description.
std::map<std::string, std::string> description(const std::string& name) {
  const std::optional<std::string> text = whole_file(bench::shard_file_name(name));
  if (!text) throw Refused{name + " is no shard's report: " + bench::shard_file_name(name) + " is missing"};
  std::map<std::string, std::string> fields;
  std::size_t start = 0;
  while (start < text->size()) {
    std::size_t end = text->find('\n', start);
    // A last line without a line end still counts.
    if (end == std::string::npos) end = text->size();
    std::string line = text->substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // The split is at the first equals sign, so a value may hold more of them: "core_size=8000"
    // gives core_size and 8000. A line without one is skipped, and a repeated key keeps its last
    // value.
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) fields[line.substr(0, equals)] = line.substr(equals + 1);
    start = end + 1;
  }
  return fields;
}

// Only text closed by \r\n becomes a line; a tail without it is dropped here, and read_part()
// looks for such a tail separately.
std::vector<std::string> report_lines(const std::string& report) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t at = report.find("\r\n"); at != std::string::npos; at = report.find("\r\n", start)) {
    lines.push_back(report.substr(start, at - start));
    start = at + 2;
  }
  return lines;
}

std::size_t line_count(const std::string& report) { return report_lines(report).size(); }

Part read_part(const std::string& name) {
  Part part;
  part.name = name;
  part.settings = description(name);
  // Takes the key out of the settings as well as returning it. What stays behind must be equal in
  // all parts, while the slice and its number of warriors may differ from part to part.
  const auto take = [&](const std::string& key) {
    const auto found = part.settings.find(key);
    if (found == part.settings.end()) throw Refused{bench::shard_file_name(name) + " says nothing of " + key};
    std::string value = found->second;
    part.settings.erase(found);
    return value;
  };
  const std::string slice = take("shard");
  const std::size_t slash = slice.find('/');
  // atoi gives 0 for text that is no number, and a missing slash gives count 0, so both fall to
  // the check below. "2/3" passes as index 2 of 3; "0/3" and "4/3" are refused.
  part.index = std::atoi(slice.substr(0, slash).c_str());
  part.count = slash == std::string::npos ? 0 : std::atoi(slice.substr(slash + 1).c_str());
  if (part.index < 1 || part.count < part.index) throw Refused{bench::shard_file_name(name) + " names no shard: " + slice};
  part.warriors = static_cast<std::size_t>(std::atol(take("warriors").c_str()));
  // Looked up without taking it out, so that differences() also refuses a mix of parts with and
  // without details.
  part.details = part.settings.at("details") == "yes";
  const std::optional<std::string> report = whole_file(name);
  if (!report) throw Refused{name + " cannot be read"};
  part.report = *report;
  const std::size_t lines = line_count(part.report);
  // The second test catches a line cut off in the middle: with 5 warriors, 5 whole lines and a
  // piece of a sixth still count as 5. An empty report passes when the description says 0
  // warriors.
  if (lines != part.warriors || (!part.report.empty() && !part.report.ends_with("\r\n"))) {
    throw Refused{name + " holds " + std::to_string(lines) + " of its " + std::to_string(part.warriors) +
                  " warriors: shard " + slice + " did not finish (quorvane run --continue with the same flags goes on)"};
  }
  if (part.details) {
    const std::optional<std::string> rows = whole_file(name + ".tsv");
    // The header must match exactly, because its length is then cut off and the rest is taken as
    // rows.
    if (!rows || !rows->starts_with(bench::details_header)) throw Refused{name + ".tsv, the details of " + name + ", is missing"};
    part.details_rows = rows->substr(bench::details_header.size());
  }
  return part;
}

// Compares by a's keys and words the result from b's side: if a has core_size 8000 and b has 800,
// the text is "core_size 800, not 8000". A key that b lacks reads as "nothing", and an empty text
// means that no difference was found.
std::string differences(const Part& a, const Part& b) {
  std::string text;
  for (const auto& [key, value] : a.settings) {
    const auto other = b.settings.find(key);
    const std::string theirs = other == b.settings.end() ? "nothing" : other->second;
    if (theirs == value) continue;
    if (!text.empty()) text += ", ";
    text += key + " " + theirs + ", not " + value;
  }
  return text;
}

// The shards in their order, each once, all of one run.
std::vector<Part> checked(std::vector<Part> parts) {
  // The list must not be empty; merge() makes sure of it by asking for at least one part after
  // OUT.
  const Part& first = parts.front();
  // Indexed by the shard's own number, so place 0 stays unused. The pointers lead into parts,
  // which must not change until the copies are made below.
  std::vector<const Part*> by_index(static_cast<std::size_t>(first.count) + 1, nullptr);
  for (const Part& part : parts) {
    // Has to come before the slot is looked up: read_part() keeps index within the part's own
    // count, and only equal counts keep it within by_index.
    if (part.count != first.count) {
      throw Refused{part.name + " is shard " + std::to_string(part.index) + " of " + std::to_string(part.count) +
                    ", " + first.name + " one of " + std::to_string(first.count)};
    }
    if (const std::string different = differences(first, part); !different.empty()) {
      throw Refused{part.name + " does not match " + first.name + ": " + different};
    }
    const Part*& slot = by_index[static_cast<std::size_t>(part.index)];
    if (slot != nullptr) {
      throw Refused{slot->name + " and " + part.name + " are both shard " + std::to_string(part.index) + " of " +
                    std::to_string(part.count)};
    }
    slot = &part;
  }
  // Duplicates are already refused, so an empty place here means a shard that was not named.
  for (std::size_t index = 1; index < by_index.size(); ++index) {
    if (by_index[index] == nullptr) throw Refused{"shard " + std::to_string(index) + " of " + std::to_string(first.count) + " is missing"};
  }
  std::vector<Part> ordered;
  for (std::size_t index = 1; index < by_index.size(); ++index) ordered.push_back(*by_index[index]);
  return ordered;
}

// The table's rows of one shard: its report lines give the scores as the report shows them, its
// details rows the battles of the same warriors in the same order.
std::string table_rows(const Part& part) {
  if (!part.details) {
    throw Refused{"--format tsv needs the details files for the margins: " + part.name +
                  " was run without --details (run the shards with --details)"};
  }
  const std::vector<std::string> lines = report_lines(part.report);
  const bench::DetailsRead read = bench::parse_details(part.details_rows);
  // Report lines and details are paired by position below, so one unreadable or missing warrior
  // would put scores beside the wrong battles.
  if (!read.unreadable_lines.empty() || read.warriors.size() != lines.size()) {
    throw Refused{part.name + ".tsv does not hold the battles of the " + std::to_string(lines.size()) + " warriors of " +
                  part.name};
  }
  std::string rows;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    rows += bench::margin_table_row(read.warriors[i].warrior, bench::report_score_field(lines[i]), read.warriors[i].rounds);
  }
  return rows;
}

// Written beside its final name and moved there whole, so that a merge that fails part-way
// leaves no half report under it.
void write_whole(const std::string& name, const std::string& bytes) {
  const std::string fresh = name + ".merging";
  {
    std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closed before the test, because buffered bytes may fail to reach the disk only at this
    // point.
    out.close();
    if (!out) {
      std::error_code error;
      std::filesystem::remove(fresh, error);
      throw Refused{name + " cannot be written"};
    }
  }
  std::error_code error;
  // Replaces an earlier file of that name in one step. The overloads with an error code are used
  // so that a failure ends as a Refused and not as a filesystem exception.
  std::filesystem::rename(fresh, name, error);
  if (error) {
    std::filesystem::remove(fresh, error);
    throw Refused{name + " cannot be written"};
  }
}

// The --format flag, wherever it stands among the names, taken out of them.
Format take_format(std::vector<std::string>& words) {
  Format format = Format::Report;
  // The index moves on only past words that stay: after an erase the next word already stands at
  // i. If the flag is given twice, the last value holds.
  for (std::size_t i = 0; i < words.size();) {
    const std::string word = words[i];
    if (word == "--format") {
      if (i + 1 >= words.size()) throw UsageError{"--format needs a value"};
      format = format_value(words[i + 1]);
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i), words.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    } else if (word.starts_with("--format=")) {
      // 9 is the length of "--format=".
      format = format_value(std::string_view(word).substr(9));
      words.erase(words.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
  return format;
}

}  // namespace

int merge(std::span<const std::string> given) {
  std::vector<std::string> words(given.begin(), given.end());
  Format format = Format::Report;
  try {
    format = take_format(words);
  } catch (const UsageError& error) {
    say(error.message);
    platform::write_error("Usage: quorvane merge [--format report|tsv] OUT PART...\n");
    return exit_usage;
  }
  const std::span<const std::string> arguments(words);
  // The format flag is already gone, so a first word with two dashes is either --help or a
  // mistake, and is not taken for the name of a report to overwrite.
  if (arguments.size() < 2 || arguments[0].starts_with("--")) {
    if (!arguments.empty() && arguments[0] == "--help") {
      std::puts("Usage: quorvane merge [--format report|tsv] OUT PART...: the shards' reports (and details");
      std::puts("files) joined into OUT; with --format tsv also the table of scores and margins on standard");
      std::puts("output, which needs the shards' details files");
      return exit_done;
    }
    say("give the report to write and the shards' reports");
    platform::write_error("Usage: quorvane merge [--format report|tsv] OUT PART...\n");
    return exit_usage;
  }
  const std::string& out = arguments[0];
  try {
    std::vector<Part> parts;
    for (const std::string& name : arguments.subspan(1)) {
      std::error_code error;
      // Compares the files and not the spelling, so "./all.txt" and "all.txt" count as the same.
      // If the comparison fails, for instance because OUT does not exist yet, the result is false
      // and the part is read as usual.
      if (std::filesystem::equivalent(name, out, error)) throw Refused{name + " is the report to write"};
      parts.push_back(read_part(name));
    }
    parts = checked(std::move(parts));
    std::string table(bench::margin_table_header);
    if (format == Format::Tsv) {
      for (const Part& part : parts) table += table_rows(part);
    }
    std::string report;
    std::string details(bench::details_header);
    for (const Part& part : parts) {
      report += part.report;
      details += part.details_rows;
    }
    write_whole(out, report);
    // The parts agree on details after checked(), so the first one answers for all of them.
    if (parts.front().details) write_whole(out + ".tsv", details);
    // Printed last, so that standard output gets no table when a file could not be written.
    if (format == Format::Tsv) platform::write_output(table);
  } catch (const Refused& refused) {
    say(refused.why);
    return exit_failed;
  }
  return exit_done;
}

}  // namespace headless
