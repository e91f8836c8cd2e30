#pragma once
// One simulated HID interface: what a real one shows to the host (path, IDs,
// whether it opens, written and read reports), plus what tests need to see and
// to break: a record of every transfer, a list of protocol misuse, injected
// faults and a fixed latency per transfer. Safe to use from any thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "device/hid_bus.h"

namespace wzk::sim {

struct Transfer {
  // DROP: the host threw away a late reply (ok) or found none to throw away
  // (one record for the drop). A drop is the reads that follow a failed read
  // with no write between, up to the first that finds nothing: a host reads
  // again without asking only to throw away what came late.
  enum Kind { WRITE, READ, DROP } kind;
  Report report;  // written, delivered or thrown away (unchanged on a failed read)
  bool ok;
  std::thread::id thread;
};

// Faults counted from when the plan is set; indices are 1-based.
struct FaultPlan {
  std::set<std::uint64_t> failWrites{};  // the n-th write fails with writeFailure and reaches nothing
  // What a failed write says; an error of the simulated system's own by default.
  TransferResult writeFailure = TransferResult::Of(TransferStatus::IO_ERROR, 0, "simulated write failure");
  std::set<std::uint64_t> timeoutReads{};  // the n-th read gets no reply (it is lost) and times out
  std::set<std::uint64_t> garbleReads{};  // the n-th read delivers noise in bytes 1-64
  // The n-th read's reply comes lateBy after its request, and never before
  // the read has given up: the read times out and the reply waits in the queue.
  std::set<std::uint64_t> lateReads{};
  std::chrono::milliseconds lateBy{0};
  std::uint64_t vanishAfter = 0;         // unplugged after this many transfers; 0 = never
};

class SimDevice {
 public:
  SimDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId, bool openable = true);
  virtual ~SimDevice() = default;
  SimDevice(const SimDevice&) = delete;
  SimDevice& operator=(const SimDevice&) = delete;

  const std::string& Path() const { return m_path; }
  std::uint16_t VendorId() const { return m_vendorId; }
  std::uint16_t ProductId() const { return m_productId; }
  bool Openable() const { return m_openable; }

  void SetLatency(std::chrono::microseconds perTransfer);
  void SetFaults(FaultPlan plan, std::uint64_t noiseSeed = 1);
  void SetRecording(bool on);

  std::vector<Transfer> Transfers() const;
  void ClearTransfers();
  std::vector<std::string> Misuse() const;
  std::uint64_t Writes() const;  // accepted writes since creation
  std::uint64_t Reads() const;   // successful reads since creation
  int Opens() const { return m_opens; }              // times opened since creation
  int OpenHandles() const { return m_openHandles; }  // ports not yet closed

  // --- used by the bus and its ports ---
  bool Plugged() const { return m_plugged; }
  std::uint64_t Generation() const { return m_generation; }  // changes at every unplug
  void SetPlugged(bool plugged);
  void NoteOpened() { ++m_opens; ++m_openHandles; }
  void NoteClosed() { --m_openHandles; }
  // A port of an unplugged device (or one plugged in again since it was
  // opened) fails GONE; a read with no reply in time TIMED_OUT.
  TransferResult Write(std::uint64_t generation, const Report& report);
  // Waits at most `limit` for the reply, as a port does.
  TransferResult Read(std::uint64_t generation, Report& report, std::chrono::milliseconds limit);

  // For a host that carries the reports itself and decides how each reply
  // travels (the fuzzer): `report` arrives at the device, untimed and
  // unrecorded, and every reply it answers with is moved into `replies`.
  void Deliver(const Report& report, std::vector<Report>& replies);

 protected:
  // Called with the device's lock held for every report that arrives.
  virtual void Receive(const Report& report);
  void QueueReply(const Report& reply);
  void NoteMisuse(std::string what);
  // True while a request of the current exchange is still being served, e.g.
  // between an erase and its write request; another thread must not cut in.
  virtual bool InExchange() const { return false; }
  // The device restarts when it is plugged in again.
  virtual void Reset() {}
  std::unique_lock<std::mutex> Lock() const { return std::unique_lock<std::mutex>(m_mutex); }

 private:
  void Pace(std::chrono::steady_clock::time_point start) const;
  void CheckThread();
  void CountTransfer();
  TransferResult Drop(std::uint64_t generation, Report& report, std::chrono::milliseconds limit);
  // With the lock held: waits until a report is queued, the port's device
  // has gone, or `until`.
  void AwaitReport(std::unique_lock<std::mutex>& lock, std::uint64_t generation,
                   std::chrono::steady_clock::time_point until);

  const std::string m_path;
  const std::uint16_t m_vendorId;
  const std::uint16_t m_productId;
  const bool m_openable;
  std::atomic<bool> m_plugged{false};
  std::atomic<std::uint64_t> m_generation{0};
  std::atomic<int> m_opens{0};
  std::atomic<int> m_openHandles{0};
  std::atomic<int> m_inCall{0};

  mutable std::mutex m_mutex;
  std::condition_variable m_replyQueued;  // a reply queued, or the device unplugged
  std::chrono::microseconds m_latency{0};
  // A read failed and no write or empty read followed: reads are the host
  // dropping late replies; how many it has dropped so far.
  bool m_dropping = false;
  int m_droppedNow = 0;
  bool m_recording = true;
  std::vector<Transfer> m_transfers;
  std::vector<std::string> m_misuse;
  // A reply leaves the controller at `due`; the loader serves requests in
  // order, so no reply is due before the one queued ahead of it.
  struct Reply {
    Report report;
    std::chrono::steady_clock::time_point requested;
    std::chrono::steady_clock::time_point due;
  };
  std::deque<Reply> m_replies;
  std::thread::id m_exchangeOwner;
  FaultPlan m_faults;
  std::uint64_t m_noise = 1;
  std::uint64_t m_planWrites = 0, m_planReads = 0, m_planTransfers = 0;
  std::uint64_t m_writes = 0, m_reads = 0;
};

}  // namespace wzk::sim
