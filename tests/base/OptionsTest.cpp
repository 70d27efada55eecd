/*
 * Runs a small sample command line through OptionReader and checks the parsed values and the exact
 * error texts. The parse helper is a loop that advances, compares the name, then takes a value, a
 * flag or a word. TRY leaves that loop at the first bad argument, so a failed parse yields an
 * error and no partial result.
 */
#include "base/Options.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using vork::OptionReader;

// A command with one valued option, one flag, one option allowed once and words.
struct Parsed {
  std::string family;
  bool json = false;
  std::string output;
  std::vector<std::string> words;
};

vork::Result<Parsed> parse(std::vector<std::string_view> args) {
  Parsed p;
  // Declared outside the loop because it must remember an earlier --output; the reader updates it
  // through the call to once.
  bool outputSeen = false;
  OptionReader options("render", args);
  while (options.next()) {
    if (options.is("--family")) {
      p.family = TRY(options.value());
    } else if (options.is("--json")) {
      p.json = TRY(options.flag());
    } else if (options.is("--output")) {
      // Checked before the value is taken: with --output a --output b, the second one fails here
      // and b is never stored.
      TRY(options.once(outputSeen));
      p.output = TRY(options.value());
    } else if (options.isWord()) {
      p.words.emplace_back(options.name());
    } else {
      // Reached only by an argument that is neither a known name nor a word, such as -x.
      return vork::fail(options.unknown());
    }
  }
  return p;
}

TEST(OptionReader, ReadsBothSpellingsFlagsAndWords) {
  const Parsed p = parse({"FROM", "--family", "small", "--json", "--output=card.png", "TO"}).value();
  EXPECT_EQ(p.family, "small");
  EXPECT_TRUE(p.json);
  EXPECT_EQ(p.output, "card.png");
  EXPECT_EQ(p.words, (std::vector<std::string>{"FROM", "TO"}));
  EXPECT_EQ(parse({"--family=a=b"})->family, "a=b") << "only the first '=' separates";
  EXPECT_EQ(parse({"--family", "--json"})->family, "--json") << "a separate value is taken as it stands";
}

TEST(OptionReader, BadInputIsAUsageErrorThatNamesIt) {
  const struct {
    std::vector<std::string_view> args;
    const char* message;
  } cases[] = {
      {{"--family"}, "--family needs a value"},                      // value missing at the end
      {{"--family="}, "--family is empty"},                          // empty inline value
      {{"--family", ""}, "--family is empty"},                       // empty separate value
      {{"--json=yes"}, "--json takes no value: '--json=yes'"},       // a flag with a value
      {{"--output", "a", "--output", "b"}, "--output given twice"},  // once only
      {{"--scale", "2"}, "unknown option for render: '--scale'"},    // unknown option
      {{"-x"}, "unknown option for render: '-x'"},                   // short unknown option
  };
  for (const auto& c : cases) {
    const auto parsed = parse(c.args);
    // Stops the test on a success, because the checks below read the error.
    ASSERT_FALSE(parsed) << "accepted: " << c.message;
    EXPECT_EQ(parsed.error().message(), c.message);
    EXPECT_EQ(parsed.error().kind, vork::ErrorKind::usage) << c.message;
  }
}

TEST(OptionReader, HelpIsFoundAnywhere) {
  const std::vector<std::string_view> withHelp{"render", "--family", "small", "-h"};
  const std::vector<std::string_view> without{"render", "--family", "small"};
  EXPECT_TRUE(vork::asksForHelp(withHelp));
  EXPECT_FALSE(vork::asksForHelp(without));
}

}  // namespace
