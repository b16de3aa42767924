/*
 * Feeds CSV text held in memory to parse_samples and checks both what it returns and what it
 * refuses. One test reads a good file and looks at the order and values of the samples; the other
 * goes through a table of faulty files and compares the message of the exception each one raises.
 */
#include "samples.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pavtrain {
namespace {

// Has no line end, so that a test can append a further column or the first row; alone it serves as
// a header that was cut off.
const std::string kHeader = "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection";

// The rows come in as case 7, then 3, with a blank line between them and both kinds of line end.
TEST(ParseSamples, SortsByCaseAndIgnoresExtraColumns) {
  const auto samples = parse_samples(kHeader + ",seconds\r\n" +
                                     "7,1.5,2,300,15,50,60,400.25,500,0.0312,0.4\r\n"
                                     "\r\n"
                                     "3,0,115,50,12,25,90,1000,1100.5,0.2,0.5\n");
  ASSERT_EQ(samples.size(), 2u);
  EXPECT_EQ(samples[0].case_id, 3);
  EXPECT_EQ(samples[0].input[1], 115.0f);
  EXPECT_EQ(samples[0].input[5], 90.0f);
  EXPECT_EQ(samples[1].case_id, 7);
  EXPECT_EQ(samples[1].response[0], 400.25);
  // Holds only if the response is kept in double: 0.0312 rounded to float would differ.
  EXPECT_EQ(samples[1].response[2], 0.0312);
}

TEST(ParseSamples, NamesTheLineOfTheFirstFault) {
  const struct {
    std::string csv;
    std::string message;
  } cases[] = {
      {"", "no header"},
      {"case,x,y,k,t,ltex,ltey,sigma_y,sigma_x,deflection\n", "line 1: header column 8"},
      {kHeader + "\n1,0,0,50,12,25,25,400,500\n", "line 2: expected at least 10 columns"},
      {kHeader + "\n1,0,0,50,12,25,25,400,500,0.1\n2,0,x,50,12,25,25,400,500,0.1\n",
       "line 3: not a number"},
      {kHeader + "\n1,0,0,50,12,25,25,400,0,0.1\n", "line 2: response is not positive"},
      {kHeader + "\n1.5,0,0,50,12,25,25,400,500,0.1\n", "line 2: case is not a whole number"},
      {kHeader + "\n1,0,0,50,12,25,25,400,500,1e-50\n",
       "line 2: response too small for a 4-byte real"},
      {kHeader + "\n1e300,0,0,50,12,25,25,400,500,0.1\n", "line 2: case number too large"},
      {kHeader + "\n4,0,0,50,12,25,25,400,500,0.1\n3,0,0,50,12,25,25,400,500,0.1\n"
                 "4,1,0,50,12,25,25,400,500,0.1\n",
       "line 4: case 4 appears twice (first on line 2)"},
      // A row cut short while the slab model wrote it: the last number still
      // reads as one, but the line has no end, or lacks columns.
      {kHeader + "\n1,0,0,50,12,25,25,400,500,0.1\n2,0,0,50,12,25,25,400,500,0.039",
       "line 3: cut off (no line end): '2,"},
      {kHeader + ",agg\n1,0,0,50,12,25,25,400,500,0.1,3\n2,0,0,50,12,25,25,400,500,0.1\n",
       "line 3: incomplete: 10 columns, the header has 11"},
      {kHeader, "line 1: cut off"},
  };
  for (const auto& c : cases) {
    try {
      parse_samples(c.csv);
      ADD_FAILURE() << "accepted: " << c.csv;
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace pavtrain
