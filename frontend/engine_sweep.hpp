#pragma once

#include "conversions.hpp"
#include "engine_outcome.hpp"
#include "folder_lock.hpp"
#include "front_end_setup.hpp"

#include <QObject>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace pavresp {

// The network's three responses for one input vector, unrounded as the
// records hold them: psi, psi, in.
struct NetworkResponses {
  double sigma_x;
  double sigma_y;
  double deflection;
};

// One response by number: 0 sigma x, 1 sigma y, 2 deflection.
double response_value(const NetworkResponses& responses, std::size_t response);

// All the vectors' responses, in their order, or the message for the user.
using SweepOutcome = std::variant<std::vector<NetworkResponses>, QString>;

// Runs the install folder's engine once on many input vectors, in a private
// folder of its own, so that the user's query.info and results.out stay as
// they are. The network files are copied while the folder's lock is held,
// which is given back before the engine starts, and the run description
// gets the deflection's output range in thousandths of an inch: its records
// step by a millionth instead of a thousandth. All or nothing: any failure
// gives a message and no responses.
class EngineSweep : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const SweepOutcome&)>;

  explicit EngineSweep(const FrontEndSetup& setup, QObject* parent = nullptr);

  // A sweep started while another is under way replaces it: the earlier
  // one's `done` is never called.
  void start(std::vector<InputVector> vectors, Done done);
  bool running() const { return current_.has_value(); }

 private:
  struct Request {
    std::vector<InputVector> vectors;
    Done done;
  };
  void begin(Request request);
  void run_engine();
  void engine_ended(const std::variant<EngineEnd, QString>& outcome);
  void finish(const SweepOutcome& outcome);
  SweepOutcome read_results() const;

  const FrontEndSetup& setup_;
  FolderLock lock_;
  std::optional<Request> current_;
  std::optional<Request> next_;
  std::unique_ptr<QTemporaryDir> folder_;
  EngineProcess engine_;
};

}  // namespace pavresp
