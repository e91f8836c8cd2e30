#pragma once
// The main window's end-session gate, answered by the shutdown block: the
// window hands on its handle and WM_QUERYENDSESSION, the block says no while
// a run writes the controller. Here, where the program puts its parts
// together, so that neither the window nor the block knows the other.

#include <windows.h>

#include "system/shutdown_block_windows.h"
#include "ui/win32/end_session_gate.h"

namespace wzk {

class ShutdownGate final : public ui::win32::EndSessionGate {
 public:
  explicit ShutdownGate(ShutdownBlock& block) : m_block(block) {}
  void SetWindow(HWND window) override { m_block.SetWindow(window); }
  bool MayEndSession() override { return m_block.MayEndSession(); }

 private:
  ShutdownBlock& m_block;
};

}  // namespace wzk
