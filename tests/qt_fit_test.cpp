// Every text of the window in every language fits its control as the Qt
// layer lays it out: the template's font and sizes, Qt's own measure of each
// widget (a button's and a group box's size hints, a wrapped label's height
// for its width, a field's text against its frame). The template's sizes
// stay; a text that does not fit is a translation to shorten.
#include <dirent.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "i18n/tr.h"
#include "monitor/device_monitor.h"
#include "ui/dialog_template.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/qt_dialog_template.h"
#include "ui/qt/qt_dialog_window.h"
#include "ui/qt/qt_platform.h"
#include "ui/qt/qt_translations.h"
#include "ui/update_firmware_app.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"
#include "support/qt_script.h"
#include "support/shown_texts.h"
#include "support/window_test_timings.h"
#ifdef WZK_WITH_ACCESS_HINT
#include "app/access_hint_linux.h"
#endif

namespace {

using wzk::ui::ControlKind;
using wzk::ui::DialogTemplate;
using Translate = std::function<std::string(const char*)>;

// The texts the program puts into the Device field while it runs (the
// version fields show only version strings).
const std::vector<const char*> FIELD_TEXTS{wzk::UNKNOWN_DEVICE};

// `widget` put where the dialog puts its control, in the dialog's font, and
// the style option it is drawn with there.
template <class Option>
Option Placed(QWidget& widget, const QFont& font, const QRect& place) {
  widget.setFont(font);
  widget.setGeometry(place);
  Option option;
  option.initFrom(&widget);
  option.rect = QRect(QPoint(0, 0), place.size());
  return option;
}

// What does not fit in `dialog` with the texts `tr` gives: one line per text.
std::vector<std::string> Cut(const DialogTemplate& dialog, const Translate& tr) {
  std::vector<std::string> cut;
  QWidget window;
  window.setFont(wzk::ui::qt::DialogFont(dialog.fontName, dialog.fontPoints));
  const auto units = wzk::ui::qt::DialogUnits::ForFont(window.font());
  wzk::ui::qt::MakeControls(dialog, units, window, [](int) {});
  auto report = [&](const std::string& text, int need, int have) {
    cut.push_back("\"" + text + "\" needs " + std::to_string(need) + " px, has " + std::to_string(have));
  };
  for (const auto& c : dialog.controls) {
    if (!*c.text && c.kind != ControlKind::EDIT) continue;
    const QRect place = units.ToPixels(c.x, c.y, c.width, c.height);
    const std::string text = tr(c.text);
    const QString shown = QString::fromStdString(text);
    const QFontMetrics metrics(window.font());
    switch (c.kind) {
      case ControlKind::PUSH_BUTTON:
      case ControlKind::DEFAULT_PUSH_BUTTON: {
        // The room the style leaves the text inside the button's bevel.
        QPushButton button(shown, &window);
        auto option = Placed<QStyleOptionButton>(button, window.font(), place);
        option.text = shown;
        const int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
        const int need = metrics.horizontalAdvance(QString(shown).remove(QLatin1Char('&')));
        if (need > room) report(text, need, room);
        break;
      }
      case ControlKind::GROUP_BOX: {
        // The title where the style puts it, with the same margin after it as before.
        QGroupBox box(shown, &window);
        auto option = Placed<QStyleOptionGroupBox>(box, window.font(), place);
        option.text = shown;
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = Qt::AlignLeft;
        const QRect title = box.style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, &box);
        const int need = title.left() + metrics.horizontalAdvance(shown);
        const int room = place.width() - title.left();
        if (need > room) report(text, need, room);
        break;
      }
      case ControlKind::LABEL: {
        // Wrapped at its width (as the layer makes labels), in no more lines
        // than its height holds: at least one.
        const QRect wrapped = metrics.boundingRect(QRect(0, 0, place.width(), 10000), Qt::TextWordWrap, shown);
        const int lines = qRound(static_cast<double>(wrapped.height()) / metrics.lineSpacing());
        const int room = std::max(1, place.height() / metrics.height());
        if (lines > room) report(text, lines * metrics.height(), room * metrics.height());
        for (const QString& word : shown.split(QLatin1Char(' '), Qt::SkipEmptyParts))
          if (metrics.horizontalAdvance(word) > place.width())
            report(word.toStdString(), metrics.horizontalAdvance(word), place.width());
        break;
      }
      case ControlKind::EDIT: {
        QLineEdit edit(&window);
        // The room QLineEdit gives its text: inside its frame and text margins.
        auto option = Placed<QStyleOptionFrame>(edit, window.font(), place);
        option.lineWidth = edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &edit);
        const int room = edit.style()->subElementRect(QStyle::SE_LineEditContents, &option, &edit).width() - 4;
        for (const char* field : c.id == wzk::ui::ID_DEVICE_FIELD ? FIELD_TEXTS : std::vector<const char*>{}) {
          const std::string value = tr(field);
          const int need = metrics.horizontalAdvance(QString::fromStdString(value));
          if (need > room) report(value, need, room);
        }
        break;
      }
      default:
        break;
    }
  }
  return cut;
}

// The catalogs this build made, by their folders' names, and the pseudo-locale's.
std::vector<std::string> BuiltCatalogs() {
  std::vector<std::string> names;
  if (DIR* dir = opendir(WZK_LOCALE_BUILD_DIR)) {
    while (const dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    closedir(dir);
  }
  return names;
}

void UseLanguage(const std::string& name) {
  setenv("LANGUAGE", name.c_str(), 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  wzk::ChooseLanguage();
}

Translate Catalog() {
  return [](const char* text) { return std::string(wzk::Tr(text)); };
}

class QtFit : public ::testing::Test {
 protected:
  void TearDown() override { UseLanguage(""); }
};

TEST_F(QtFit, EveryTextFitsItsControlInEveryLanguage) {
  const std::vector<std::string> names = BuiltCatalogs();
  ASSERT_GE(names.size(), 13u) << "the twelve catalogs and the pseudo-locale";
  for (const std::string& name : names) {
    if (name == "en@pseudo") continue;
    UseLanguage(name);
    ASSERT_EQ(wzk::ChosenLanguage(), name);
    for (const DialogTemplate* dialog : {&wzk::ui::MainDialogTemplate(), &wzk::ui::AboutDialogTemplate()})
      for (const std::string& line : Cut(*dialog, Catalog())) ADD_FAILURE() << name << ": " << line;
  }
}

// Qt's own texts follow the program's language: a read-only field's context
// menu, which Qt writes itself, from Qt's catalogs as the programs install
// them (Debian's qt6-translations-l10n); English where no catalog is loaded.
TEST_F(QtFit, QtsOwnTextsComeInTheChosenLanguage) {
  struct Case {
    const char* language;  // as the environment asks for it
    bool installed;
    // The items as Qt writes them: the text, a tab, and the shortcut's name
    // (Qt's too: "Strg" is the German name of the Ctrl key).
    const char* copy;
    const char* selectAll;
  };
  const Case cases[] = {
      {"de", true, "&Kopieren\tStrg+C", "Alles auswählen\tStrg+A"},
      {"pt_BR", true, "&Copiar\tCtrl+C", "Selecionar tudo\tCtrl+A"},
      {"zh_TW", true, "複製(&C)\tCtrl+C", "全部選擇\tCtrl+A"},
      {"", false, "&Copy\tCtrl+C", "Select All\tCtrl+A"},
      {"en@pseudo", false, "&Copy\tCtrl+C", "Select All\tCtrl+A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.language);
    UseLanguage(c.language);
    ASSERT_EQ(wzk::ChosenLanguage(), c.language);
    wzk::ui::qt::QtTranslations translations(wzk::ChosenLanguage());
    EXPECT_EQ(translations.Installed(), c.installed);
    QLineEdit field(QStringLiteral("wzk6804"));
    field.setReadOnly(true);
    const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    std::vector<std::string> texts;
    for (const QAction* action : menu->actions())
      if (!action->isSeparator()) texts.push_back(action->text().toStdString());
    EXPECT_THAT(texts, ::testing::ElementsAre(c.copy, c.selectAll));
  }
  // A language Qt has no catalog for is no error: Qt's texts stay English.
  wzk::ui::qt::QtTranslations none("xx");
  EXPECT_FALSE(none.Installed());
  QLineEdit field;
  field.setReadOnly(true);
  const std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
  EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("&Copy\tCtrl+C"));
}

// The pseudo-locale: every text of the windows comes from the catalog (none
// escapes it), and those a third longer than English cannot hold are said:
// the controls that leave a translation less room than that.
TEST_F(QtFit, ThePseudoLocaleReachesEveryTextAndShowsTheTightControls) {
  UseLanguage("en@pseudo");
  ASSERT_EQ(wzk::ChosenLanguage(), "en@pseudo");
  for (const DialogTemplate* dialog : {&wzk::ui::MainDialogTemplate(), &wzk::ui::AboutDialogTemplate()}) {
    EXPECT_EQ(wzk::Tr(dialog->caption)[0], '[') << dialog->caption;
    for (const auto& c : dialog->controls)
      if (*c.text) {
        EXPECT_EQ(wzk::Tr(c.text)[0], '[') << c.text << " escapes the catalogs";
      }
    for (const char* field : FIELD_TEXTS) EXPECT_EQ(wzk::Tr(field)[0], '[') << field << " escapes the catalogs";
    for (const std::string& line : Cut(*dialog, Catalog()))
      std::printf("a third longer does not fit: %s\n", line.c_str());
  }
}

TEST_F(QtFit, EnglishFits) {
  UseLanguage("");
  for (const DialogTemplate* dialog : {&wzk::ui::MainDialogTemplate(), &wzk::ui::AboutDialogTemplate()})
    for (const std::string& line : Cut(*dialog, Catalog())) ADD_FAILURE() << line;
}

// The check catches a translation made too long, in each kind of control.
TEST_F(QtFit, ATranslationMadeTooLongIsCaught) {
  UseLanguage("");
  const std::vector<std::pair<std::string, std::string>> tooLong{
      {"Update", "Firmware jetzt aktualisieren"},
      {"File Information:", "Informationen über die Firmware-Datei, die das Programm mitbringt:"},
      {"Device Version:", "Firmwareversion des Geräts:"},
      {"Unknown Device !", "Unbekanntes Gerät an der USB-Schnittstelle !"},
  };
  for (const auto& [english, translation] : tooLong) {
    const Translate longer = [&](const char* text) {
      return english == text ? translation : std::string(wzk::Tr(text));
    };
    const std::vector<std::string> cut = Cut(wzk::ui::MainDialogTemplate(), longer);
    ASSERT_EQ(cut.size(), 1u) << english;
    EXPECT_EQ(cut[0].rfind("\"" + translation + "\"", 0), 0u) << cut[0];
  }
}


// The lines under the controls as the Qt layer lays them out: each text given
// to the real window, its label's place read back, and the text wrapped there
// in the label's font as the label wraps it. One line per text that would be
// cut: wrapped to more height than the label has, or with a word wider than it.
std::vector<std::string> CutUnderTheControls(const std::vector<std::string>& texts) {
  std::vector<std::string> cut;
  wzk::ui::qt::QtDialogWindow window(wzk::ui::MainDialogTemplate(), nullptr);
  for (const std::string& text : texts) {
    // The fixed notice, and the advice under it, each with the other shown too.
    window.SetFixedNotice(text);
    window.SetNotice(text);
    for (const char* name : {"fixed-notice", "notice"}) {
      const auto* label = window.Widget()->findChild<QLabel*>(QString::fromLatin1(name));
      if (!label || label->isHidden()) {
        cut.push_back(std::string("no ") + name + " line for \"" + text + "\"");
        continue;
      }
      const QRect need = QFontMetrics(label->font())
                             .boundingRect(QRect(0, 0, label->width(), 100000),
                                           Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label->text());
      if (need.width() > label->width() || need.height() > label->height())
        cut.push_back("\"" + text + "\" needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) +
                      " px, has " + std::to_string(label->width()) + "x" + std::to_string(label->height()));
    }
  }
  return cut;
}

TEST_F(QtFit, TheLinesUnderTheControlsFitInEveryLanguage) {
  for (const std::string& name : BuiltCatalogs()) {
    UseLanguage(name);
    ASSERT_EQ(wzk::ChosenLanguage(), name);
    for (const std::string& line : CutUnderTheControls(wzk::testing::LinesUnderTheControls(true))) {
      if (name == "en@pseudo")
        std::printf("a third longer does not fit: %s\n", line.c_str());
      else
        ADD_FAILURE() << name << ": " << line;
    }
  }
  UseLanguage("");
  for (const std::string& line : CutUnderTheControls(wzk::testing::LinesUnderTheControls(true)))
    ADD_FAILURE() << line;
}

// A line with a word longer than the window is wide is cut however the window grows.
TEST_F(QtFit, ALineMadeTooLongIsCaught) {
  UseLanguage("");
  const std::string word = "Firmwareaktualisierungsvorgangsunterbrechungswiederherstellungsanleitungsseite";
  const std::vector<std::string> cut = CutUnderTheControls({"Siehe " + word + " bitte.", "Kurz genug."});
  ASSERT_EQ(cut.size(), 2u) << "both lines that show it";
  for (const std::string& line : cut) EXPECT_EQ(line.rfind("\"Siehe " + word, 0), 0u) << line;
}

// Every outcome's message box and line in the pseudo-locale: through the catalogs.
TEST_F(QtFit, ThePseudoLocaleReachesEveryOutcome) {
  UseLanguage("en@pseudo");
  ASSERT_EQ(wzk::ChosenLanguage(), "en@pseudo");
  for (const wzk::UpdateOutcome& outcome : wzk::testing::EveryOutcome()) {
    const char* step = wzk::StepName(outcome.step);
    for (const std::string& shown : {wzk::LocalOutcomeText(outcome), std::string(wzk::LocalOutcomeCaption(outcome)),
                                     wzk::LocalRecoveryText(outcome)})
      for (const std::string& line : wzk::testing::EscapedLines(shown))
        ADD_FAILURE() << step << ": \"" << line << "\" escapes the catalogs";
  }
}

// The Qt windows run in the pseudo-locale through what an owner sees: the
// window with the notice, nothing found, other firmware, the advice of the
// Linux window, a refused newer firmware, a failed run and its line, a
// verified run, the context menu and the About box. Every text any of their
// windows shows on the way came through a catalog.
class QtPseudoRun : public QtFit {
 protected:
  // The windows are shown and painted here: in the plain style, as the window
  // tests draw them (support/qt_script.h says why), and the measuring tests'
  // style back afterwards.
  void SetUp() override {
    m_style = QApplication::style()->name();
    wzk::ui::testing::UsePlainStyle();
  }
  void TearDown() override {
    QApplication::setStyle(m_style);
    QtFit::TearDown();
  }
  QString m_style;
  using Texts = std::set<std::string>;
  // Every text the application's windows show now: captions, the controls'
  // texts, a message box's and its button's, an open menu's items, and what
  // a screen reader says of each control.
  static Texts Shown() {
    Texts texts;
    auto add = [&](const QString& text) {
      if (!text.isEmpty()) texts.insert(text.toStdString());
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
      if (!top->isVisible()) continue;
      add(top->windowTitle());
      if (auto* menu = qobject_cast<QMenu*>(top))
        for (const QAction* action : menu->actions()) add(action->text());
      for (QWidget* child : top->findChildren<QWidget*>()) {
        if (!child->isVisibleTo(top)) continue;
        // What a screen reader says of it: its name (a field's is its label's) and description.
        if (QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(child)) {
          add(spoken->text(QAccessible::Name));
          add(spoken->text(QAccessible::Description));
        }
        if (auto* label = qobject_cast<QLabel*>(child)) add(label->text());
        if (auto* edit = qobject_cast<QLineEdit*>(child)) add(edit->text());
        if (auto* button = qobject_cast<QAbstractButton*>(child)) add(button->text());
        if (auto* box = qobject_cast<QGroupBox*>(child)) add(box->title());
      }
    }
    return texts;
  }
  // A step's look: what shows now, kept for the checks at the end.
  void Look(wzk::ui::testing::QtScript& script, const std::string& what, std::function<bool()> until) {
    script.Then(what, [this, what, until] {
      if (!until()) return false;
      for (const std::string& text : Shown()) seen[text] = what;
      return true;
    }, std::chrono::seconds(10));
  }
  static QWidget* Main() { return wzk::ui::testing::TopLevel(QString::fromUtf8(wzk::Tr(wzk::ui::MainDialogTemplate().caption))); }
  static QString Device() {
    auto* field = Main() ? Main()->findChild<QLineEdit*>(QStringLiteral("control-%1").arg(wzk::ui::ID_DEVICE_FIELD)) : nullptr;
    return field ? field->text() : QString();
  }
  static bool Updatable() {
    auto* button = Main() ? Main()->findChild<QPushButton*>(QStringLiteral("control-%1").arg(wzk::ui::ID_UPDATE_BUTTON)) : nullptr;
    return button && button->isEnabled();
  }
  static QString Lines() {
    auto* fixed = Main() ? Main()->findChild<QLabel*>(QStringLiteral("fixed-notice")) : nullptr;
    return fixed && fixed->isVisible() ? fixed->text() : QString();
  }
  static bool Advice() {
    auto* notice = Main() ? Main()->findChild<QLabel*>(QStringLiteral("notice")) : nullptr;
    return notice && notice->isVisible();
  }
  std::map<std::string, std::string> seen;  // every text shown, and at which step
};

TEST_F(QtPseudoRun, NoTextAnyWindowShowsEscapesTheCatalogs) {
  using namespace std::chrono_literals;
  using wzk::Tr;
  UseLanguage("en@pseudo");
  ASSERT_EQ(wzk::ChosenLanguage(), "en@pseudo");
  wzk::sim::SimBus bus;
  wzk::testing::FastReads reads{bus};
  wzk::ui::qt::QtDialogWindow* mainWindow = nullptr;
  wzk::ui::qt::QtPlatform platform([&](wzk::ui::qt::QtDialogWindow& window) {
    if (window.TemplateId() == wzk::ui::ID_MAIN_DIALOG) mainWindow = &window;
  });
  auto other = std::make_shared<wzk::sim::SimOtherFirmware>();
  auto newer = std::make_shared<wzk::sim::SimLoader>(0x0300);
  auto failing = std::make_shared<wzk::sim::SimLoader>(0x0221);
  auto older = std::make_shared<wzk::sim::SimLoader>(0x0221);
  auto messageBox = [] { return wzk::ui::testing::ShownMessageBox() != nullptr; };
  auto answer = [](wzk::ui::testing::QtScript& script) {
    script.Do("OK", [] { wzk::ui::testing::ShownMessageBox()->button(QMessageBox::Ok)->click(); });
    script.Then("the box gone", [] { return !wzk::ui::testing::ShownMessageBox(); });
  };
  const auto unplug = [&bus](const std::shared_ptr<wzk::sim::SimDevice>& device) { bus.Unplug(*device); };

  wzk::ui::testing::QtScript script;
  // Each step waits for the window's state, not for a text: a text that
  // escaped the catalogs is then seen and said rather than waited for.
  Look(script, "opened", [] { return Main() && Lines().count(QLatin1Char('\n')) == 1; });
  script.Do("plug other firmware", [&] { bus.Plug(other); });
  Look(script, "other firmware", [] { return !Device().isEmpty(); });
  script.Do("unplug it", [&] { unplug(other); });
  script.Then("gone", [] { return Device().isEmpty(); });
#ifdef WZK_WITH_ACCESS_HINT
  script.Do("the controller's node refused", [&] {
    mainWindow->SetNotice(wzk::AccessHint({.number = 1, .found = false, .refused = {"/dev/hidraw3"}}, ""));
  });
  Look(script, "the advice", [] { return Advice(); });
  script.Do("the advice gone", [&] { mainWindow->SetNotice(""); });
#endif
  script.Do("plug newer firmware", [&] { bus.Plug(newer); });
  script.Then("identified", [] { return Updatable(); });
  script.Do("Update", [&] { wzk::ui::testing::Later([&] { mainWindow->ClickButton(wzk::ui::ID_UPDATE_BUTTON); }); });
  Look(script, "refused", messageBox);
  answer(script);
  Look(script, "nothing written", [] { return Lines().count(QLatin1Char('\n')) == 1; });
  script.Do("a controller whose writes fail", [&] {
    unplug(newer);
    bus.Plug(failing);
  });
  script.Then("identified", [] { return Updatable() && Device() == "wzk6804"; });
  script.Do("Update", [&] {
    failing->SetFaults({.failWrites = {30, 31, 32, 33, 34, 35}});
    wzk::ui::testing::Later([&] { mainWindow->ClickButton(wzk::ui::ID_UPDATE_BUTTON); });
  });
  Look(script, "failed", messageBox);
  answer(script);
  // The stand-in's notice and, under it, the line on what the run left.
  Look(script, "what the failed run left", [] { return Lines().count(QLatin1Char('\n')) == 1; });
  script.Do("the controller again", [&] {
    unplug(failing);
    bus.Plug(older);
  });
  script.Then("identified", [] { return Updatable(); });
  script.Do("Update", [&] { wzk::ui::testing::Later([&] { mainWindow->ClickButton(wzk::ui::ID_UPDATE_BUTTON); }); });
  Look(script, "verified", messageBox);
  answer(script);
  script.Do("the context menu", [] {
    wzk::ui::testing::Later([] {
      QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(10, 10), Main()->mapToGlobal(QPoint(10, 10)));
      QApplication::sendEvent(Main(), &event);
    });
  });
  Look(script, "the context menu", [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr; });
  script.Do("choose About", [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    menu->setActiveAction(menu->actions().front());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
  });
  Look(script, "the About box", [] {
    return wzk::ui::testing::TopLevel(QString::fromUtf8(Tr(wzk::ui::AboutDialogTemplate().caption))) != nullptr;
  });
  script.Do("close it", [] {
    wzk::ui::testing::TopLevel(QString::fromUtf8(Tr(wzk::ui::AboutDialogTemplate().caption)))->close();
  });
  script.Then("the About box gone", [] {
    return !wzk::ui::testing::TopLevel(QString::fromUtf8(Tr(wzk::ui::AboutDialogTemplate().caption)));
  });
  script.Do("close", [] { Main()->close(); });
  script.EndsTheWindow(2s);
  script.Run([&] {
    wzk::ui::CUpdateFirmwareApp app(platform, reads, wzk::CarriedFirmware(), wzk::testing::FAST);
    app.SetNotice(wzk::STANDIN_NOTICE);
    EXPECT_FALSE(app.InitInstance());
  });

  for (const auto& [text, step] : seen)
    for (const std::string& line : wzk::testing::EscapedLines(text))
      ADD_FAILURE() << step << ": \"" << line << "\" escapes the catalogs";
  // The run reached what it is there to look at.
  wzk::testing::ExpectThePseudoRunReachedItsTexts(seen);
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts and styles as under any display server; no display is needed to measure.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
