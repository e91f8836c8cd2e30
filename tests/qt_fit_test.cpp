// Every text of the window in every language fits its control as the Qt
// layer lays it out: the template's font and sizes, Qt's own measure of each
// widget (a button's and a group box's size hints, a wrapped label's height
// for its width, a field's text against its frame). The template's sizes
// stay; a text that does not fit is a translation to shorten.
#include <dirent.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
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
#include <string>
#include <vector>

#include "i18n/tr.h"
#include "monitor/device_monitor.h"
#include "ui/dialog_template.h"
#include "ui/qt/dialog_font.h"
#include "ui/qt/dialog_units.h"
#include "ui/qt/qt_dialog_template.h"

namespace {

using wzk::ui::ControlKind;
using wzk::ui::DialogTemplate;
using Translate = std::function<std::string(const char*)>;

// The texts the program puts into the Device field while it runs (the
// version fields show only version strings).
const std::vector<const char*> FIELD_TEXTS{wzk::UNKNOWN_DEVICE};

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
        button.setFont(window.font());
        button.setGeometry(place);
        QStyleOptionButton option;
        option.initFrom(&button);
        option.rect = QRect(QPoint(0, 0), place.size());
        option.text = shown;
        const int room = button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button).width();
        const int need = metrics.horizontalAdvance(QString(shown).remove(QLatin1Char('&')));
        if (need > room) report(text, need, room);
        break;
      }
      case ControlKind::GROUP_BOX: {
        // The title where the style puts it, with the same margin after it as before.
        QGroupBox box(shown, &window);
        box.setFont(window.font());
        box.setGeometry(place);
        QStyleOptionGroupBox option;
        option.initFrom(&box);
        option.rect = QRect(QPoint(0, 0), place.size());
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
        edit.setFont(window.font());
        edit.setGeometry(place);
        // The room QLineEdit gives its text: inside its frame and text margins.
        QStyleOptionFrame option;
        option.initFrom(&edit);
        option.rect = QRect(QPoint(0, 0), place.size());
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

}  // namespace

int main(int argc, char** argv) {
  // Fonts and styles as under any display server; no display is needed to measure.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
