#include "net_files.hpp"

#include "test_networks.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

namespace pavtrain {
namespace {

std::uint32_t bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

TEST(FormatReal, ReadsBackExactlyByTheEnginesRule) {
  // Awkward values first: constants of the engine, extremes, subnormals,
  // values whose shortest text is long or uses an exponent.
  std::vector<float> values = {
      0.1f,        0.8f,          65.14500427246094f, 1.0f / 3, -0.0f, 0.0f,
      16777217.0f, 3.4028235e38f, -1.17549435e-38f,   1.4e-45f, 1e-5f, 123456.79f,
      -7.0e20f};
  std::mt19937 rng(7);
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t b = rng() & 0xFF7FFFFFu;  // any finite bit pattern
    float f;
    std::memcpy(&f, &b, sizeof f);
    values.push_back(f);
  }
  for (float v : values) {
    const std::string text = format_real(v);
    EXPECT_EQ(bits(static_cast<float>(std::strtod(text.c_str(), nullptr))), bits(v)) << text;
    EXPECT_EQ(text.find_first_not_of("0123456789+-.e"), std::string::npos) << text;
  }
}

TEST(ParseReal, AcceptsPlainDecimalsOnly) {
  EXPECT_EQ(parse_real("2.5e-2"), 0.025f);
  EXPECT_EQ(parse_real("-.5"), -0.5f);
  for (const char* bad : {"", " 1", "0x10", "inf", "nan", "1e999", "1,5", "abc"})
    EXPECT_THROW(parse_real(bad), std::invalid_argument) << bad;
}

TEST(NetworkFiles, LayOutTheRunDescriptionAndWeightsInTheEnginesOrder) {
  Network net;
  net.activation = {0.0f, 1.0f, 1.0f};
  net.inputs = {{40, 0.2f, 0.5f}, {50, 0.1f, 0.5f}};
  net.outputs = {{0.5f, 1500}};
  net.layers = {Layer{Eigen::MatrixXd{{1.5, -2.25}}, Eigen::VectorXd{{0.25}}}};
  EXPECT_EQ(runs_info_text(net),
            "1\r\n2\r\n1\r\n0\r\n1\r\n1\r\n40 0.2 0.5\r\n50 0.1 0.5\r\n0.5 1500\r\n");
  // Bias first, then the weights from input 1 and input 2.
  EXPECT_EQ(weights_text(net), "0.25\r\n1.5\r\n-2.25\r\n");
}

TEST(NetworkFiles, RoundTripGivesTheShippedFloats) {
  Network net = random_network({6, 10, 10, 3}, 3);
  const std::string weights = weights_text(net);
  EXPECT_EQ(std::count(weights.begin(), weights.end(), '\n'), 10 * 7 + 10 * 11 + 3 * 11);
  const Network back = parse_network(runs_info_text(net), weights);
  net.round_to_float();
  ASSERT_EQ(back.layers.size(), net.layers.size());
  for (std::size_t l = 0; l < net.layers.size(); ++l) {
    EXPECT_EQ(back.layers[l].weight, net.layers[l].weight);
    EXPECT_EQ(back.layers[l].bias, net.layers[l].bias);
  }
  for (int i = 0; i < net.input_count(); ++i) {
    EXPECT_EQ(back.inputs[i].value, net.inputs[i].value);
    EXPECT_EQ(back.inputs[i].min, net.inputs[i].min);
    EXPECT_EQ(back.inputs[i].max, net.inputs[i].max);
  }
  EXPECT_EQ(back.outputs[2].max, net.outputs[2].max);
  EXPECT_EQ(back.activation.gain, net.activation.gain);
}

TEST(NetworkFiles, RefuseShortOrMalformedFilesAndUnshippableNetworks) {
  const Network net = random_network({6, 4, 3}, 5);
  const std::string runs = runs_info_text(net);
  const std::string weights = weights_text(net);
  const auto without_last_line = [](const std::string& text) {
    return text.substr(0, text.rfind("\r\n", text.size() - 3) + 2);
  };
  EXPECT_THROW(parse_network(runs, without_last_line(weights)), std::invalid_argument);
  EXPECT_THROW(parse_network(without_last_line(runs), weights), std::invalid_argument);
  EXPECT_THROW(parse_network("4\r\n" + runs.substr(3), weights), std::invalid_argument);

  Network wide = random_network({6, 51, 3}, 5);
  EXPECT_THROW(runs_info_text(wide), std::invalid_argument);
  Network flat = net;
  flat.inputs[3].max = flat.inputs[3].min;  // the engine would divide by zero
  EXPECT_THROW(weights_text(flat), std::invalid_argument);
  Network broken = net;
  broken.layers[0].weight(1, 1) = std::nan("");
  EXPECT_THROW(weights_text(broken), std::invalid_argument);
}

}  // namespace
}  // namespace pavtrain
