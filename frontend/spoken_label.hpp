#pragma once

#include <QLabel>
#include <QString>

namespace pavresp {

// Sets a label's text for the eye and for a screen reader, which gets a
// label's text through its description on this platform.
inline void set_spoken_text(QLabel* label, const QString& text) {
  label->setText(text);
  label->setAccessibleDescription(text);
}

}  // namespace pavresp
