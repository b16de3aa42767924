#pragma once

#include "conversions.hpp"
#include "front_end_setup.hpp"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>
#include <vector>

namespace pavresp {

// The grid lines of the slab model's mesh for one case, in in. from the
// corner where the four slabs meet.
struct SlabMesh {
  std::vector<double> xs, ys;
};

// One slab's nodal solution; node (i, j) at (xs[i], ys[j]), index j nx + i.
struct SlabNodes {
  std::vector<double> xs, ys;
  std::vector<double> sigma_x, sigma_y, deflection;
};

struct SlabMaximum {
  double value, x, y;
};

// What `slabfe solve --field` gives: the three responses of its first line
// (psi, psi, in.), where each lies, and the nodes of the four slabs.
struct SlabSolution {
  double responses[3];
  SlabMaximum maxima[3];
  std::vector<SlabNodes> slabs;
};

// The reading of the program's output, or what is wrong with it.
std::variant<SlabMesh, QString> read_slab_mesh(const QByteArray& output);
std::variant<SlabSolution, QString> read_slab_solution(const QByteArray& output);

// The six inputs as the slab model's arguments: shortest decimals.
QStringList case_arguments(const InputVector& inputs);

// One run of the install folder's slabfe at a time: a new run ends the one
// under way, whose `done` is then never called.
class SlabModelRun : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(const std::variant<QByteArray, QString>&)>;

  explicit SlabModelRun(const FrontEndSetup& setup, QObject* parent = nullptr);
  ~SlabModelRun() override;

  void start(const QStringList& arguments, Done done);
  void cancel();
  bool running() const { return process_ != nullptr; }

 private:
  void ended(QProcess* process, int exit_code, QProcess::ExitStatus exit_status);

  const FrontEndSetup& setup_;
  QProcess* process_ = nullptr;
  Done done_;
};

}  // namespace pavresp
