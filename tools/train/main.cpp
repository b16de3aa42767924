// pavtrain: trains PAVNET's network on finite-element cases and evaluates
// a written network on a case file.
//
//   pavtrain fit --data CASES.csv... --out DIR [--layers 16,16]... [--shared]
//                [--restarts N] [--seed S] [--iterations N] [--patience N]
//                [--decay D] [--margin M] [--validate-every K] [--threads T]
//   pavtrain predict --net DIR --data CASES.csv --out PRED.csv [--query FILE]
#include "fit.hpp"
#include "net_files.hpp"

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace pavtrain;

constexpr const char* kOutputNames[kOutputCount] = {"sigma_x", "sigma_y", "deflection"};

struct Arguments {
  std::multimap<std::string, std::string> values;
  std::vector<std::string> flags;

  std::string get(const std::string& name) const {
    const auto it = values.find(name);
    if (it == values.end()) throw std::invalid_argument("missing --" + name);
    return it->second;
  }
  std::string get(const std::string& name, const std::string& fallback) const {
    return values.count(name) ? get(name) : fallback;
  }
  bool has_flag(const std::string& name) const {
    for (const std::string& f : flags)
      if (f == name) return true;
    return false;
  }
};

Arguments parse_arguments(int argc, char** argv, const std::vector<std::string>& flag_names) {
  Arguments args;
  for (int i = 2; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.rfind("--", 0) != 0) throw std::invalid_argument("unexpected argument " + word);
    const std::string name = word.substr(2);
    bool is_flag = false;
    for (const std::string& f : flag_names) is_flag = is_flag || f == name;
    if (is_flag) {
      args.flags.push_back(name);
    } else {
      if (i + 1 >= argc) throw std::invalid_argument(word + " needs a value");
      args.values.emplace(name, argv[++i]);
    }
  }
  return args;
}

std::vector<int> parse_layers(const std::string& text) {
  std::vector<int> sizes;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) sizes.push_back(std::stoi(part));
  return sizes;
}

std::string layers_name(const std::vector<int>& hidden, int groups) {
  std::ostringstream name;
  name << kInputCount;
  for (int h : hidden) name << '-' << groups * h;
  name << '-' << kOutputCount;
  if (groups > 1) {
    name << " (" << groups << " x " << kInputCount;
    for (int h : hidden) name << '-' << h;
    name << "-1)";
  }
  return name.str();
}

// Trainable parameters; the zero cross weights of side-by-side packing are
// not counted.
int parameter_count(const std::vector<int>& hidden, int groups) {
  int count = 0, sources = kInputCount;
  for (int h : hidden) {
    count += groups * h * (sources + 1);
    sources = h;
  }
  return count + kOutputCount * (sources + 1);
}

std::string percent(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", 100 * v);
  return buffer;
}

int run_fit(const Arguments& args) {
  FitOptions options;
  options.candidates.clear();
  for (auto [it, end] = args.values.equal_range("layers"); it != end; ++it)
    options.candidates.push_back(parse_layers(it->second));
  if (options.candidates.empty()) options.candidates.push_back({16, 16});
  options.shared = args.has_flag("shared");
  options.restarts = std::stoi(args.get("restarts", "3"));
  options.seed = std::stoull(args.get("seed", "1"));
  options.max_iterations = std::stoi(args.get("iterations", "400"));
  options.patience = std::stoi(args.get("patience", "40"));
  options.decay = std::stod(args.get("decay", "0"));
  options.output_margin = std::stod(args.get("margin", "0.15"));
  options.threads = std::stoi(args.get("threads", std::to_string(std::max(1u, std::thread::hardware_concurrency()))));
  const int every = std::stoi(args.get("validate-every", "5"));
  const std::filesystem::path out = args.get("out");  // before the long part, not after it

  std::vector<Sample> train, valid;
  // Several case files may be given; each keeps its own case order.
  std::vector<Sample> all;
  for (auto [it, end] = args.values.equal_range("data"); it != end; ++it) {
    const std::vector<Sample> part = read_samples(it->second);
    all.insert(all.end(), part.begin(), part.end());
  }
  if (all.empty()) throw std::invalid_argument("missing --data");
  split_validation(all, every, train, valid);
  std::cout << "training cases " << train.size() << ", validation cases " << valid.size() << "\n";
  const auto start = std::chrono::steady_clock::now();
  const FitResult fit = fit_network(train, valid, options);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  std::cout << "\n| network | parameters | steps | CPU s |";
  for (const char* name : kOutputNames) std::cout << ' ' << name << " mean / p95 / max % |";
  std::cout << " score |\n|---|---|---|---|---|---|---|---|\n";
  for (std::size_t c = 0; c < fit.candidates.size(); ++c) {
    const CandidateReport& r = fit.candidates[c];
    const int groups = options.shared ? 1 : kOutputCount;
    std::cout << "| " << layers_name(r.hidden, groups) << (c == fit.chosen ? " (chosen)" : "") << " | "
              << parameter_count(r.hidden, groups) << " | " << r.iterations << " | " << static_cast<int>(r.cpu_seconds) << " |";
    for (const ErrorStats& e : r.valid) std::cout << ' ' << percent(e.mean) << " / " << percent(e.p95) << " / " << percent(e.max) << " |";
    char score[32];
    std::snprintf(score, sizeof score, "%.2f", r.score);
    std::cout << ' ' << score << " |\n";
  }
  std::cout << "\nwall time " << static_cast<int>(wall + 0.5) << " s on " << options.threads << " threads" << std::endl;
  std::filesystem::create_directories(out);
  write_network(fit.net, out);
  return 0;
}

int run_predict(const Arguments& args) {
  const Network net = read_network(args.get("net"));
  if (net.input_count() != kInputCount || net.output_count() != kOutputCount)
    throw std::invalid_argument("the network is not one of 6 inputs and 3 outputs");
  const std::vector<Sample> samples = read_samples(args.get("data"));
  std::string csv = "case,x,y,k,t,ltex,ltey,sigma_x,sigma_y,deflection,net_sigma_x,net_sigma_y,net_deflection,"
                    "engine_sigma_x,engine_sigma_y,engine_deflection\n";
  std::string query;
  for (const Sample& s : samples) {
    csv += std::to_string(s.case_id);
    for (float v : s.input) {
      csv += ',' + format_real(v);
      query += format_real(v) + "\r\n";
    }
    char buffer[32];
    for (double v : s.response) {
      std::snprintf(buffer, sizeof buffer, ",%.17g", v);
      csv += buffer;
    }
    for (double v : predict(net, s.input)) {
      std::snprintf(buffer, sizeof buffer, ",%.17g", v);
      csv += buffer;
    }
    for (float v : engine_predict(net, s.input)) csv += ',' + format_real(v);
    csv += '\n';
  }
  write_file(args.get("out"), csv);
  if (args.values.count("query")) write_file(args.get("query"), query);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "fit") return run_fit(parse_arguments(argc, argv, {"shared"}));
    if (command == "predict") return run_predict(parse_arguments(argc, argv, {}));
    std::cerr << "usage: pavtrain fit --data CASES.csv --out DIR [options]\n"
                 "       pavtrain predict --net DIR --data CASES.csv --out PRED.csv [--query FILE]\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pavtrain: " << e.what() << "\n";
    return 1;
  }
}
