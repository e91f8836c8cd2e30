#pragma once
// A progress bar shown on a surface of its own, over the bar in its window.
//
// On Wayland a compositor keeps the buffer a window gave it last until the
// next one replaces it, so Qt paints every change of the window into another
// buffer, and first copies the whole window into that one (some 400 KB for
// the main window with the title bar Qt draws): on each of an update's steps
// of the bar, a copy larger than all the step paints. On a surface of its
// own, placed over the bar, a step replaces the bar's few kilobytes and
// leaves the window's buffer alone.
//
// The bar stays a widget of its window, which keeps its state, its name for
// a screen reader and its pixels in the window's own picture; the surface
// shows what the window shows there, and lets every click through to it.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>

class QProgressBar;
class QWidget;

namespace wzk::ui::qt {

class BarPictures;

class BarSurface : public QObject {
 public:
  // Whether the window system is one where this helps (Wayland).
  static bool Helps();

  // `bar` lies in `window`. Nothing shows until the first Show().
  BarSurface(QWidget& window, QProgressBar& bar);
  ~BarSurface() override;
  BarSurface(const BarSurface&) = delete;
  BarSurface& operator=(const BarSurface&) = delete;

  // Shows `part` of the bar (in its coordinates) as the window would show it
  // now, and hands it to the display server; the whole bar the first time
  // and after the bar moved or changed size. With `barAlone` only the bar is
  // painted: its look covers `part` with opaque pixels, so nothing beneath
  // it can show; then the bar's `pictures`, if given, show it where they
  // hold that part.
  void Show(QRegion part, bool barAlone, BarPictures* pictures = nullptr);

  // Whenever the bar is painted otherwise (the window system asked, or Qt
  // updates it on its own), the surface shows that part again soon...
  bool eventFilter(QObject* watched, QEvent* event) override;
  // ...unless one of these is about: the bar painted for a picture that is
  // not the window's.
  class Aside {
   public:
    explicit Aside(BarSurface* surface);  // none: nothing to do
    ~Aside();
    Aside(const Aside&) = delete;
    Aside& operator=(const Aside&) = delete;

   private:
    BarSurface* const m_surface;
    const bool m_was;
  };

 private:
  class Surface;
  void ShowPending();

  QPointer<QWidget> m_window;
  QPointer<QProgressBar> m_bar;
  QPointer<Surface> m_surface;  // a child of the window's own, and deleted with it
  QRect m_place;                // the bar's in its window, as the surface last showed it
  QRegion m_pending;            // painted by the window since, to show again
  bool m_painting = false;      // the bar's paints are not the window's
};

}  // namespace wzk::ui::qt
