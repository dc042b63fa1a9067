// Finding the window's controls by their designer names, for the window tests.
#pragma once

#include <QAction>
#include <QComboBox>
#include <QStatusBar>
#include <QToolButton>
#include <QWidget>
#include <QtGlobal>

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

}  // namespace orvalen::test
