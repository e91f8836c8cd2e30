/*
 * Turns a dialog description into Qt window flags and child widgets. MakeControls walks the
 * description once, in order: MakeControl builds each widget, then the loop gives it its place,
 * state, accessible name and ID. The order matters twice, as it sets the tab order and tells which
 * label or title belongs to the field or bar after it. The widgets belong to the window, and the
 * returned map only watches them.
 */
#include "ui/qt/qt_dialog_template.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QString>
#include <vector>

#include "i18n/tr.h"
#include "ui/progress_model.h"
#include "ui/qt/app_icon.h"

namespace wzk::ui::qt {
namespace {

// An icon control shows the large icon at its own size, whatever the template's box.
constexpr int LARGE_ICON = 32;

QWidget* MakeControl(const ControlTemplate& c, QWidget& window, const std::function<void(int)>& clicked) {
  const QString text = QString::fromUtf8(Tr(c.text));
  switch (c.kind) {
    case ControlKind::PUSH_BUTTON:
    case ControlKind::DEFAULT_PUSH_BUTTON: {
      auto* button = new QPushButton(text, &window);
      button->setDefault(c.kind == ControlKind::DEFAULT_PUSH_BUTTON);
      const int id = c.id;
      // The lambda keeps its own copies of the callback and the ID, so neither the template nor
      // the caller's function object has to outlive this call.
      QObject::connect(button, &QPushButton::clicked, button, [clicked, id] { clicked(id); });
      return button;
    }
    case ControlKind::GROUP_BOX: {
      auto* box = new QGroupBox(text, &window);
      // A frame around other controls, never in their way.
      box->setAttribute(Qt::WA_TransparentForMouseEvents);
      return box;
    }
    case ControlKind::LABEL: {
      auto* label = new QLabel(text, &window);
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      return label;
    }
    case ControlKind::EDIT: {
      auto* edit = new QLineEdit(text, &window);
      edit->setReadOnly(c.readOnly);
      edit->setFrame(c.border);
      edit->setAlignment((c.align == TextAlign::CENTER ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
      return edit;
    }
    case ControlKind::PROGRESS_BAR: {
      auto* bar = new QProgressBar(&window);
      bar->setTextVisible(false);
      // The range goes in before the position, because QProgressBar ignores a value outside its
      // current range.
      const ProgressModel start;
      bar->setRange(start.low, start.high);
      bar->setValue(start.pos);
      return bar;
    }
    case ControlKind::ICON: {
      auto* icon = new QLabel(&window);
      icon->setPixmap(AppIcon().pixmap(LARGE_ICON, LARGE_ICON));
      icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      return icon;
    }
  }
  // Reached only for a kind without a case above; MakeControls skips such an entry.
  return nullptr;
}

}  // namespace

Qt::WindowFlags DialogFlags(const DialogTemplate& dialog, bool owned) {
  // CustomizeWindowHint turns off the default title bar hints, so only the buttons named here are
  // asked for, and no maximize button is among them.
  Qt::WindowFlags flags = (owned ? Qt::Dialog : Qt::Window) | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (dialog.minimizeBox) flags |= Qt::WindowMinimizeButtonHint;
  return flags;
}

std::map<int, QPointer<QWidget>> MakeControls(const DialogTemplate& dialog, const DialogUnits& units,
                                              QWidget& window, const std::function<void(int id)>& clicked) {
  std::map<int, QPointer<QWidget>> controls;
  std::vector<QGroupBox*> boxes;
  // What a screen reader announces a field or a bar by: the label or group
  // box just before it in the template, as the window system does with the
  // static text before a control.
  QLabel* lastLabel = nullptr;
  QString lastTitle;
  for (const ControlTemplate& c : dialog.controls) {
    QWidget* control = MakeControl(c, window, clicked);
    if (!control) continue;
    QRect place = units.ToPixels(c.x, c.y, c.width, c.height);
    if (c.kind == ControlKind::ICON) place.setSize(QSize(LARGE_ICON, LARGE_ICON));
    if (c.kind == ControlKind::EDIT || c.kind == ControlKind::PROGRESS_BAR) {
      // An edit right after a label becomes its buddy. A bar after a label, or either one after a
      // group box, gets the text as its accessible name with the mnemonic marks removed: "&Total"
      // gives "Total".
      if (lastLabel && c.kind == ControlKind::EDIT)
        lastLabel->setBuddy(control);  // named by the label, and its mnemonic focuses the field
      else if (!lastTitle.isEmpty())
        control->setAccessibleName(QString(lastTitle).remove(QLatin1Char('&')));
    }
    const QString text = QString::fromUtf8(Tr(c.text));
    // Both are reset by a control of another kind, so a label followed by two edits names only the
    // first.
    lastLabel = c.kind == ControlKind::LABEL ? qobject_cast<QLabel*>(control) : nullptr;
    lastTitle = c.kind == ControlKind::LABEL || c.kind == ControlKind::GROUP_BOX ? text : QString();
    if (c.kind == ControlKind::GROUP_BOX) boxes.push_back(qobject_cast<QGroupBox*>(control));
    control->setGeometry(place);
    control->setEnabled(!c.disabled);
    // Without a tab stop the control is passed over by Tab but still takes the focus on a click.
    if (c.kind == ControlKind::PUSH_BUTTON || c.kind == ControlKind::DEFAULT_PUSH_BUTTON ||
        c.kind == ControlKind::EDIT)
      control->setFocusPolicy(c.tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    // A control without an ID is still made and shown, but is not in the map. If two share an ID,
    // the map keeps the later one.
    if (c.id != ID_NONE) {
      control->setObjectName(QStringLiteral("control-%1").arg(c.id));
      controls[c.id] = control;
    }
  }
  // This changes the stacking only, not the tab order. Each call puts its box at the very bottom,
  // so a later box ends up beneath an earlier one.
  for (QGroupBox* box : boxes) box->lower();  // drawn first, under what they frame
  return controls;
}

}  // namespace wzk::ui::qt
