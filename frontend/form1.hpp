#pragma once

#include "folder_lock.hpp"
#include "form_controls.hpp"
#include "run_action.hpp"
#include "spreadsheet.hpp"

#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace pavresp {

class ResultBox;
class ViewWindows;

// The single window: six input lists, the gear-location and plot lists,
// four buttons, three result boxes and the warning about them. Its state
// lives in its controls, with one record beside them: the inputs the
// values in the boxes were computed for, so that values never pass for
// those of other inputs.
class Form1 : public QWidget, public FormControls {
  Q_OBJECT

 public:
  explicit Form1(FrontEndSetup setup = FrontEndSetup::beside_program(), QWidget* parent = nullptr);
  ~Form1() override;

  QString input_text(std::size_t index) const override;
  void set_input_text(std::size_t index, const QString& text) override;
  void show_results(const ResultTexts& texts, const InputVector& inputs,
                    const QString& warning) override;
  void show_failure(const QString& message) override;
  void show_run_failure(const QString& message) override;

  // How long a wait goes on before the window says what it waits for.
  static constexpr std::chrono::milliseconds kWaitShownAfter{300};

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
  void add_wait_panel();
  void set_focus_order();
  void connect_events();
  void show_busy(bool busy);
  // The boxes' colour and descriptions and the lower-right label, from the
  // values shown, the inputs they are for and the lists' texts now.
  void show_result_state();
  // The lower-right label: the warning or the note, or nothing.
  void set_note(const QString& name, const QString& text);
  // A label with the notification role, shown anew with this text.
  void show_notification(QLabel* label, const QString& name, const QString& text);
  // What a wait is for, and a way to end it, once it has lasted.
  void show_wait(const QString& extra = QString());
  void cancel_wait();
  void refuse_while_busy();

  FrontEndSetup setup_;
  FolderLock lock_;
  RunAction run_action_;
  // Keeps the lists' actions to real choices.
  QObject* choice_only_ = nullptr;
  std::array<QComboBox*, kInputCount> inputs_{};
  QComboBox* gear_list_ = nullptr;
  QComboBox* plot_list_ = nullptr;
  std::array<QPushButton*, 4> buttons_{};
  std::array<ResultBox*, kResultCount> results_{};
  QLabel* warning_ = nullptr;
  QWidget* wait_panel_ = nullptr;
  QLabel* wait_text_ = nullptr;
  QTimer* wait_delay_ = nullptr;
  // The values in the boxes: the inputs they are for, their warning, and
  // whether a run failed after them. Nothing while the boxes hold their
  // initial texts.
  struct ShownValues {
    InputVector inputs;
    QString warning;
    bool run_failed_since = false;
  };
  std::optional<ShownValues> shown_;
  std::unique_ptr<SpreadsheetApplication> spreadsheet_;
  ViewWindows* views_ = nullptr;
};

}  // namespace pavresp
