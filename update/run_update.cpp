#include "update/run_update.h"

#include "device/identification.h"

namespace wzk {

std::uint32_t g_checksumTotal = 0;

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

// Ends the run: the outcome is shown once what the run held is let go, so that
// nothing waits for the user to dismiss a message box.
UpdateOutcome End(UpdateView& view, HeldGuard& guard, UpdateOutcome& outcome, UpdateStep step,
                  const UpdateRun& run, const DeviceLink& link) {
  outcome.step = step;
  // A failed step ends the run right after its transfer: the link's latest is the one.
  outcome.cause = EndedByTransfer(step) ? link.LastTransfer() : TransferResult::Ok();
  outcome.blockReached = run.blockIndex;
  outcome.versionAfter = g_deviceVersion;
  guard.Release();
  view.EndWaitCursor();
  view.ShowOutcome(outcome);
  return outcome;
}

// One request that the loader answers; the reply's content is not examined.
bool Request(DeviceLink& link) {
  if (!link.WriteReport()) return false;
  link.ReadReport();
  return true;
}

}  // namespace

UpdateOutcome RunUpdate(DeviceLink& link, const FirmwarePackage& package, UpdateView& view, UpdateRun& run,
                        RunGuard* runGuard) {
  HeldGuard guard(runGuard);
  run = UpdateRun{};
  UpdateOutcome outcome;
  const auto fail = [&](UpdateStep step) { return End(view, guard, outcome, step, run, link); };
  view.BeginWaitCursor();

  const bool versionWritten = QueryVersion(link);
  outcome.versionBefore = g_deviceVersion;
  if (!versionWritten) return fail(UpdateStep::VERSION_READ);
  UpdateProgress progress{0, PROGRESS_STEPS};
  view.ShowProgress(progress);

  // Writing an older image over newer firmware is a downgrade: only on purpose.
  if (g_deviceVersion > FILE_VERSION && !view.ShiftDownAtClick()) return fail(UpdateStep::VERSION_GUARD);

  g_checksumTotal = 0;
  Report& out = link.Output();
  for (run.blockIndex = 0; run.blockIndex < BLOCK_COUNT; ++run.blockIndex) {
    const std::uint8_t block = run.blockIndex;
    run.blockAddress = BlockAddress(block);

    SetCommand(out, CMD_ROM_ERASE);
    SetAddress(out, run.blockAddress);
    SetBlockIndex(out, block);
    if (!Request(link)) return fail(UpdateStep::ERASE);

    for (run.chunkIndex = 0; run.chunkIndex < CHUNKS_PER_BLOCK; ++run.chunkIndex) {
      SetData(out, package.Chunk(block, run.chunkIndex));
      if (!link.WriteReport()) return fail(UpdateStep::DATA);
    }

    SetCommand(out, CMD_ROM_WRITE);  // bytes 5-64 still hold the last chunk's tail
    if (!Request(link)) return fail(UpdateStep::WRITE);

    SetCommand(out, CMD_CHECKSUM_READ);
    SetAddress(out, run.blockAddress);
    SetBlockCount(out, 1);
    if (!link.WriteReport()) return fail(UpdateStep::CHECKSUM_READ);
    run.expectedChecksum = package.Expected(block);
    // Without a fresh reply the input buffer holds an older one, which could
    // pass for this block's checksum: an unread checksum verifies nothing.
    if (!link.ReadReport()) return fail(UpdateStep::CHECKSUM_UNANSWERED);
    run.deviceChecksum = ReplyChecksum(link.Input());
    g_checksumTotal += run.deviceChecksum;
    outcome.checksumTotal = g_checksumTotal;
    if (run.deviceChecksum != run.expectedChecksum) return fail(UpdateStep::CHECKSUM_MISMATCH);
    ++progress.done;
    view.ShowProgress(progress);
  }

  if (!QueryVersion(link, &outcome.newVersionReported)) return fail(UpdateStep::FINAL_VERSION);
  view.SetDeviceVersionText(VersionText(g_deviceVersion));
  ++progress.done;
  view.ShowProgress(progress);
  return End(view, guard, outcome, UpdateStep::VERIFIED, run, link);
}

}  // namespace wzk
