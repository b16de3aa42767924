#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

// Answers every modal message box that opens while it lives, as a user
// pressing OK would, and keeps the texts in the order shown.
class MessageCatcher : public QObject {
 public:
  MessageCatcher() {
    connect(&poll_, &QTimer::timeout, this, [this] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        texts << box->text();
        box->accept();
      }
    });
    poll_.start(5);
  }

  QStringList texts;

 private:
  QTimer poll_;
};
