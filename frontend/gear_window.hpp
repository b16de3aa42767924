#pragma once

#include <QWidget>

namespace pavresp {

// The six-wheel main gear to scale, as the slab model loads it: every
// number from the model's own constants.
class GearWindow : public QWidget {
  Q_OBJECT

 public:
  explicit GearWindow(QWidget* parent = nullptr);
};

// The drawing alone, for the window and for tests.
class GearDrawing : public QWidget {
 public:
  explicit GearDrawing(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {760, 520}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The gear's numbers as a sentence list, for the window and a screen reader.
QString gear_summary();

}  // namespace pavresp
