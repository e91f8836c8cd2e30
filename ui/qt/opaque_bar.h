#pragma once
// A progress bar repainted alone where its own look hides what lies beneath.
//
// Qt paints a widget that does not say it covers all of its pixels over what
// lies beneath it: for each strip of the window's bar, the group box and the
// window's background there first, which costs about as much again as the
// strip. Where the bar's style covers the strip with opaque pixels (all of
// the bar but its rounded ends, in Fusion) nothing beneath can show, and the
// bar is painted there alone (Qt::WA_OpaquePaintEvent for that repaint).
//
// What it is worth (window_bench, three rounds alternated with the plain
// repaint and the build before, on three cores kept for it, 2026-12-18;
// docs/performance.md): a step of the bar 20 ms after the last takes 288, 344
// and 475 µs of CPU time (offscreen, Xvfb, weston) where the plain repaint
// takes 549, 603 and 750; the window adds 18, 22 and 30 ms of CPU time to an
// update where it added 32, 39 and 43; and the update takes 1.012, 1.018 and
// 1.024 of the bare loop's time (medians) where the plain repaint took 1.025,
// 1.029 and 1.032, every round of it under weston above 1.03.

#include <QPointer>
#include <QRect>
#include <QRegion>

class QProgressBar;
class QStyle;

namespace wzk::ui::qt {

class OpaqueBar {
 public:
  // Paints `part` of `bar` (in its coordinates) again, now.
  void Repaint(QProgressBar& bar, const QRect& part);

 private:
  // All that a style draws a bar's groove from; it lies under all the rest
  // of the bar, whatever its value, so what is opaque at one value is at
  // the others.
  struct Look {
    QPointer<QProgressBar> bar;
    QPointer<QStyle> style;
    QRect rect;
    qreal pixelRatio = 0;
    qint64 palette = 0;
    int state = 0;
    int direction = 0;
    bool operator==(const Look& other) const;
  };
  static Look LookOf(QProgressBar& bar);
  // Where the bar as it looks now leaves no pixel that lets anything beneath
  // show.
  const QRegion& OpaquePart(QProgressBar& bar);

  Look m_look;        // of the bar found last
  QRegion m_opaque;   // its opaque part
};

}  // namespace wzk::ui::qt
