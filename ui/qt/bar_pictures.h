#pragma once
// A progress bar's own pictures, drawn by its style for each of its values
// all at once, so that a step of an update copies the few pixels that
// changed rather than running the style again.
//
// An update's steps come some 20 ms apart, with the UI thread asleep in its
// transfers between them; by the next step the style's drawing code and data
// have left the processor's caches, and fetching them again costs a step more
// than the drawing itself (some 150 µs for a strip of the bar, against 20 to
// 30 µs when the style has just run). Drawn one after the other, the strips
// of all the values cost about what ten steps' drawing would.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <vector>

class QPaintDevice;
class QProgressBar;
class QStyle;

namespace wzk::ui::qt {

// All that a style draws a progress bar from but its value and range: what
// is drawn for the bar's look once and kept stands while this stays the same.
struct BarLook {
  QPointer<QProgressBar> bar;
  QPointer<QStyle> style;
  QRect rect;
  qreal pixelRatio = 0;
  qint64 palette = 0;
  int state = 0;
  int direction = 0;
  static BarLook Of(QProgressBar& bar);
  bool operator==(const BarLook& other) const;
};

// Where `bar` looks different now from when it showed `value` of the range
// `low` to `high`: for a left-to-right bar without text that only grew, a
// strip about the end of its fill; otherwise the whole bar.
QRect GrownPart(const QProgressBar& bar, int low, int high, int value);

class BarPictures {
 public:
  // Bars with more values than this are left to their style: their pictures
  // would take more memory than the steps they save are worth.
  static constexpr int MAX_VALUES = 1024;

  // Puts `part` of the bar (in its coordinates) as its style draws it now,
  // alone on transparent pixels, into `to` at `at` (in `to`'s coordinates).
  // The pictures hold, for each value, the part a step up to it changes
  // (GrownPart), and are drawn again whenever anything else the style draws
  // the bar from has changed. False, with nothing copied, where they do not
  // hold `part` or cannot stand for the style's drawing: a bar that is not a
  // left-to-right one without text, too many values, a scale of the screen
  // that is not a whole number of pixels, a target that is not a 32-bit
  // image at the same scale. A target without alpha takes only parts the
  // bar covers with opaque pixels.
  bool Copy(QProgressBar& bar, const QRegion& part, QPaintDevice* to, QPoint at);

 private:
  // All that the style draws a bar from, but its value.
  struct Look {
    BarLook bar;
    int low = 0, high = 0;
    bool simple = false;
    bool operator==(const Look& other) const;
  };
  static Look LookOf(QProgressBar& bar);
  void Draw(QProgressBar& bar);

  Look m_look;
  QImage m_sheet;              // the strips side by side, from the value above the lowest up
  std::vector<QRect> m_strips;  // each one's place in the bar
  std::vector<int> m_at;        // and in the sheet, across
};

}  // namespace wzk::ui::qt
