#include "update/run_update.h"

#include <cstdio>

#include "device/identification.h"

namespace wzk {

std::uint32_t g_checksumTotal = 0;

std::string SuccessText(std::uint32_t checksumTotal, std::uint32_t release) {
  char text[80];
  std::snprintf(text, sizeof text, "Update and Verify OK!\nCheckSum:0x%08X\nRelease:0x%04X",
                static_cast<unsigned>(checksumTotal), static_cast<unsigned>(release));
  return text;
}

namespace {

// Holds the guard for the run; Release() before the outcome is shown, so that
// what was held back does not wait for the user to dismiss a message box.
class HeldGuard {
 public:
  explicit HeldGuard(RunGuard* guard) : m_guard(guard) {
    if (m_guard) m_guard->Hold();
  }
  HeldGuard(const HeldGuard&) = delete;
  HeldGuard& operator=(const HeldGuard&) = delete;
  ~HeldGuard() { Release(); }
  void Release() {
    if (m_guard) m_guard->Release();
    m_guard = nullptr;
  }

 private:
  RunGuard* m_guard;
};

bool Fail(UpdateView& view, HeldGuard& guard, const char* text) {
  guard.Release();
  view.EndWaitCursor();
  view.ShowMessage(text, CAPTION_ERROR);
  return false;
}

// One request that the loader answers; the reply's content is not examined.
bool Request(DeviceLink& link) {
  if (!link.WriteReport()) return false;
  link.ReadReport();
  return true;
}

}  // namespace

bool RunUpdate(DeviceLink& link, const FirmwarePackage& package, UpdateView& view, UpdateRun& run,
               RunGuard* runGuard) {
  HeldGuard guard(runGuard);
  run = UpdateRun{};
  view.BeginWaitCursor();

  if (!QueryVersion(link)) return Fail(view, guard, MSG_VERSION_READ_ERROR);
  view.SetProgressRange(0, PROGRESS_STEPS);
  view.SetProgressStep(1);
  view.SetProgressPos(0);

  // Writing an older image over newer firmware is a downgrade: only on purpose.
  if (g_deviceVersion > FILE_VERSION && !view.ShiftDownAtClick())
    return Fail(view, guard, MSG_VERSION_TOO_HIGH);

  g_checksumTotal = 0;
  Report& out = link.Output();
  for (run.blockIndex = 0; run.blockIndex < BLOCK_COUNT; ++run.blockIndex) {
    const std::uint8_t block = run.blockIndex;
    run.blockAddress = BlockAddress(block);

    SetCommand(out, CMD_ROM_ERASE);
    SetAddress(out, run.blockAddress);
    SetBlockIndex(out, block);
    if (!Request(link)) return Fail(view, guard, MSG_ERASE_ERROR);

    for (run.chunkIndex = 0; run.chunkIndex < CHUNKS_PER_BLOCK; ++run.chunkIndex) {
      SetData(out, package.Chunk(block, run.chunkIndex));
      if (!link.WriteReport()) return Fail(view, guard, MSG_DATA_ERROR);
    }

    SetCommand(out, CMD_ROM_WRITE);  // bytes 5-64 still hold the last chunk's tail
    if (!Request(link)) return Fail(view, guard, MSG_WRITE_ERROR);

    SetCommand(out, CMD_CHECKSUM_READ);
    SetAddress(out, run.blockAddress);
    SetBlockCount(out, 1);
    if (!link.WriteReport()) return Fail(view, guard, MSG_CHECKSUM_READ_ERROR);
    run.expectedChecksum = package.Expected(block);
    // Without a fresh reply the input buffer holds an older one, which could
    // pass for this block's checksum: an unread checksum verifies nothing.
    if (!link.ReadReport()) return Fail(view, guard, MSG_CHECKSUM_ERROR);
    run.deviceChecksum = ReplyChecksum(link.Input());
    g_checksumTotal += run.deviceChecksum;
    if (run.deviceChecksum != run.expectedChecksum) return Fail(view, guard, MSG_CHECKSUM_ERROR);
    view.StepProgress();
  }

  if (!QueryVersion(link)) return Fail(view, guard, MSG_FIRMWARE_VERSION_ERROR);
  view.SetDeviceVersionText(VersionText(g_deviceVersion));
  view.StepProgress();
  guard.Release();
  view.EndWaitCursor();
  view.ShowMessage(SuccessText(g_checksumTotal, g_deviceVersion), CAPTION_OK);
  return true;
}

}  // namespace wzk
