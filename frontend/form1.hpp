#pragma once

#include "folder_lock.hpp"
#include "form_controls.hpp"
#include "run_action.hpp"
#include "spreadsheet.hpp"

#include <QWidget>

#include <array>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pavresp {

class ViewWindows;

// The single window: six input lists, the gear-location and plot lists,
// four buttons, three result boxes and the warning about them. Its state
// lives in its controls.
class Form1 : public QWidget, public FormControls {
  Q_OBJECT

 public:
  explicit Form1(FrontEndSetup setup = FrontEndSetup::beside_program(), QWidget* parent = nullptr);
  ~Form1() override;

  QString input_text(std::size_t index) const override;
  void set_input_text(std::size_t index, const QString& text) override;
  void show_results(const ResultTexts& texts, const QString& warning) override;
  void show_failure(const QString& message) override;

  RunAction& run_action() { return run_action_; }
  // The last spreadsheet application the plot list started, if any.
  const SpreadsheetApplication* spreadsheet() const { return spreadsheet_.get(); }
  // The gear, assembly and plot windows.
  ViewWindows& views() { return *views_; }

 protected:
  // Draws the frame that marks the control with the keyboard focus.
  void paintEvent(QPaintEvent* event) override;

 private:
  // The four events that have actions.
  void Command2_Click();
  void Command3_Click();
  void Combo10_Click(int position);
  void Combo7_Click(int position);

  void add_labels();
  void add_input_lists();
  void add_gear_and_plot_lists();
  void add_buttons();
  void add_result_boxes();
  void add_warning();
  void set_focus_order();
  void connect_events();
  void show_busy(bool busy);

  FrontEndSetup setup_;
  FolderLock lock_;
  RunAction run_action_;
  // Keeps the lists' actions to real choices.
  QObject* choice_only_ = nullptr;
  std::array<QComboBox*, kInputCount> inputs_{};
  QComboBox* gear_list_ = nullptr;
  QComboBox* plot_list_ = nullptr;
  std::array<QPushButton*, 4> buttons_{};
  std::array<QLineEdit*, kResultCount> results_{};
  QLabel* warning_ = nullptr;
  std::unique_ptr<SpreadsheetApplication> spreadsheet_;
  ViewWindows* views_ = nullptr;
};

}  // namespace pavresp
