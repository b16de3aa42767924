#pragma once

#include "form_controls.hpp"
#include "run_action.hpp"
#include "spreadsheet.hpp"

#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace pavresp {

// The single window: six input lists, the gear-location and plot lists,
// four buttons and three result boxes. Its state lives in its controls.
class Form1 : public QWidget, public FormControls {
  Q_OBJECT

 public:
  explicit Form1(FrontEndSetup setup = FrontEndSetup::beside_program(), QWidget* parent = nullptr);
  ~Form1() override;

  QString input_text(std::size_t index) const override;
  void set_input_text(std::size_t index, const QString& text) override;
  void set_result_text(std::size_t index, const QString& text) override;
  void show_failure(const QString& message) override;

  RunAction& run_action() { return run_action_; }
  // The last spreadsheet application the plot list started, if any.
  const SpreadsheetApplication* spreadsheet() const { return spreadsheet_.get(); }

 private:
  void build_controls();
  void choose_typical_values_unless_running();
  void open_plot(int position);

  FrontEndSetup setup_;
  RunAction run_action_;
  std::array<QComboBox*, kInputCount> inputs_{};
  std::array<QLineEdit*, kResultCount> results_{};
  std::unique_ptr<SpreadsheetApplication> spreadsheet_;
};

}  // namespace pavresp
