#include "ui/qt/loop_wake.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <utility>

namespace wzk::ui::qt {
namespace {

QEvent::Type WakeEvent() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

}  // namespace

// Gets nothing but the wake events (its own type, posted to it alone).
class LoopWake::Target : public QObject {
 public:
  explicit Target(std::function<void()> woken) : m_woken(std::move(woken)) {}

 protected:
  void customEvent(QEvent*) override { m_woken(); }  // the event itself is not read

 private:
  const std::function<void()> m_woken;
};

LoopWake::LoopWake(std::function<void()> woken) : m_target(std::make_unique<Target>(std::move(woken))) {
  WakeEvent();  // registered here, on the UI thread, not by the first waker
}

LoopWake::~LoopWake() = default;  // and with the target, the events posted to it

bool LoopWake::Signal() {
  QCoreApplication::postEvent(m_target.get(), new QEvent(WakeEvent()));
  return true;
}

}  // namespace wzk::ui::qt
