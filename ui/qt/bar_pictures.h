#pragma once
// A progress bar's own pictures, one for each of its values, drawn by its
// style all at once, so that a step of an update copies the few pixels that
// changed rather than running the style again.
//
// An update's steps come some 20 ms apart, with the UI thread asleep in its
// transfers between them; by the next step, the style's drawing code and
// data have left the processor's caches, and fetching them again costs a
// step more than the drawing (some 150 µs for a strip of the bar, against
// 20 to 30 µs when the style has just run). Drawn one after the other, the
// pictures of all the values cost about what two steps' drawing would.

#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <vector>

class QPaintDevice;
class QProgressBar;
class QStyle;

namespace wzk::ui::qt {

class BarPictures {
 public:
  // Bars with more values than this are left to their style: their pictures
  // would take more memory than the steps they save are worth.
  static constexpr int MAX_VALUES = 1024;

  // The bar as its style draws it now, alone on transparent pixels, made
  // again whenever anything it is drawn from has changed; null where a
  // picture cannot stand for the style's drawing (no range, too many
  // values, a scale of the screen that is not a whole number of pixels).
  const QImage* Of(QProgressBar& bar);

 private:
  // All that the style draws a bar from, but its value.
  struct Look {
    QPointer<QProgressBar> bar;
    QPointer<QStyle> style;
    QRect rect;
    qreal pixelRatio = 0;
    qint64 palette = 0;
    int state = 0;
    int direction = 0;
    int orientation = 0;
    int low = 0, high = 0;
    bool textVisible = false, inverted = false, bottomToTop = false;
    bool operator==(const Look& other) const;
  };
  static Look LookOf(QProgressBar& bar);

  Look m_look;
  std::vector<QImage> m_pictures;  // from the lowest value up
};

// Copies `part` of `from` (in its logical pixels) into `to` at `at` (in
// `to`'s logical pixels), replacing what was there. False, with nothing
// copied, unless both are 32-bit images at the same whole-number scale and
// the part fits in both.
bool CopyPixels(const QImage& from, const QRegion& part, QPaintDevice* to, QPoint at);

}  // namespace wzk::ui::qt
