// runs.info and TRAINING.WEIGHTS as PAVNET reads them: CR LF lines, one
// count or real per line, then "value min max" per input and "min max" per
// output; the weights file lists each neuron's bias and then its incoming
// weights, neuron by neuron, layer by layer.
#pragma once

#include "network.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace pavtrain {

// The shortest decimal that PAVNET reads back (decimal to nearest double,
// then to nearest float) as exactly this value.
std::string format_real(float value);
// A plain decimal (optional sign, digits with at most one point, optional
// E exponent); throws std::invalid_argument if the text is not one such
// finite number from its first byte to its last.
double parse_decimal(std::string_view text);
// A real under PAVNET's rule: the decimal's nearest double, then its
// nearest float; throws std::invalid_argument when that is not finite.
float parse_real(std::string_view text);

std::string runs_info_text(const Network& net);
std::string weights_text(const Network& net);
// The network the two texts describe; throws std::invalid_argument on a
// malformed or short text, or on weights left over after the last that the
// shape takes (the engine would not read them: a pair from two networks).
Network parse_network(std::string_view runs_info, std::string_view weights);

// Whole-file helpers; throw std::runtime_error naming the file on failure.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view text);
// Writes under a temporary name and renames that over the file, so that a
// failure leaves the old file, if any, as it was.
void replace_file(const std::filesystem::path& path, std::string_view text);

// Replaces the pair in dir with this network's: a failure on the way leaves
// the old pair (or none) in place, never one file of each.
void write_network(const Network& net, const std::filesystem::path& dir);
Network read_network(const std::filesystem::path& dir);

}  // namespace pavtrain
