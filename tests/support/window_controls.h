// Finding the window's controls by their designer names, for the window tests.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QWidget>
#include <QtGlobal>
#include <functional>
#include <memory>

#include "ui/MainUnit.h"
#include "ui/ResultModel.h"

namespace orvalen::test {

class WindowControls {
 public:
  virtual ~WindowControls() = default;

 protected:
  virtual QWidget* Root() const = 0;

  template <typename T>
  T* Find(const char* name) const {
    T* found = Root()->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qWarning("no control %s", name);
    return found;
  }
  QToolButton* Button(const char* name) const { return Find<QToolButton>(name); }
  QAction* Item(const char* name) const { return Find<QAction>(name); }
  QComboBox* Box(const char* name) const { return Find<QComboBox>(name); }
  QString Status() const { return Find<QStatusBar>("StatusBar")->currentMessage(); }
};

// Runs action once, from the window's event loop, as soon as rows reach the list.
inline void RunOnFirstRows(TMainForm* form, std::function<void()> action) {
  auto done = std::make_shared<bool>(false);
  QObject::connect(&form->ResultRows(), &QAbstractItemModel::rowsInserted, form,
                   [done, form, action = std::move(action)] {
                     if (*done) return;
                     *done = true;
                     QTimer::singleShot(0, form, action);
                   });
}

}  // namespace orvalen::test
