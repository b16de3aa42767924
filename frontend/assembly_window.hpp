#pragma once

#include "engine_sweep.hpp"
#include "slab_model.hpp"
#include "trained_range.hpp"

#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace pavresp {

// What the assembly drawing shows: the inputs (none when one is not a
// number), the mesh when the slab model gave it, the solution when solved.
struct AssemblyView {
  std::optional<InputVector> inputs;
  bool outside_trained_range = false;
  std::optional<SlabMesh> mesh;
  std::optional<SlabSolution> solution;
};

class AssemblyCanvas : public QWidget {
 public:
  explicit AssemblyCanvas(const AssemblyView& view, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {660, 660}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const AssemblyView& view_;
};

// The four slabs with the slab model's mesh and the gear at the inputs on
// screen; it follows the inputs while open. "Solve with the slab model"
// runs slabfe on them and sets its three responses beside the network's.
class AssemblyWindow : public QWidget {
  Q_OBJECT

 public:
  AssemblyWindow(const FrontEndSetup& setup, QWidget* parent = nullptr);

  // The inputs on screen: the numbers, or the message for the one that is not.
  void follow(const std::variant<InputVector, QString>& inputs);

  const AssemblyView& view() const { return view_; }

 signals:
  // After the mesh for new inputs has come, or failed.
  void meshed();
  // After a solve has ended: shown, failed or cancelled.
  void solved();

 private:
  void request_mesh();
  void solve();
  void cancel_solve(const QString& why);
  void solve_ended(const std::variant<QByteArray, QString>& outcome);
  void network_ended(const SweepOutcome& outcome);
  void show_comparison();
  // The status line, for the eye and for a screen reader.
  void set_status(const QString& text);
  void set_solving(bool solving);

  const FrontEndSetup& setup_;
  AssemblyView view_;
  AssemblyCanvas* canvas_ = nullptr;
  QLabel* status_ = nullptr;
  // Why the last solve was cancelled, until the next one.
  QString notice_;
  QLabel* warning_ = nullptr;
  QPushButton* solve_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QTableWidget* comparison_ = nullptr;
  SlabModelRun mesh_run_;
  SlabModelRun solve_run_;
  EngineSweep network_;
  QTimer mesh_delay_;
  std::optional<SlabSolution> solved_;
  std::optional<NetworkResponses> network_values_;
  QString network_failure_;
};

}  // namespace pavresp
