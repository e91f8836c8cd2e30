/*
 * Serves the host's writes and reads against a queue of replies and applies the planned faults,
 * timing and records on the way. Write hands the report to Receive, where a derived device may
 * answer with QueueReply; Read takes the front of that queue, and after a failed read further
 * reads go to Drop until one finds nothing or a write comes. State changes happen under the
 * device's lock, while the sleeps that give a transfer its length come after it is released, so
 * the device can be unplugged meanwhile.
 */
#include "sim/sim_device.h"

#include <algorithm>
#include <utility>

namespace wzk::sim {

SimDevice::SimDevice(std::string path, std::uint16_t vendorId, std::uint16_t productId, bool openable)
    : m_path(std::move(path)), m_vendorId(vendorId), m_productId(productId), m_openable(openable) {}

void SimDevice::SetLatency(std::chrono::microseconds perTransfer) {
  auto lock = Lock();
  m_latency = perTransfer;
}

void SimDevice::SetFaults(FaultPlan plan, std::uint64_t noiseSeed) {
  auto lock = Lock();
  m_faults = std::move(plan);
  // The noise generator shifts and XORs its own state, so from 0 it would yield only zeros.
  // Setting the lowest bit rules that out: seed 0 becomes 1, and 6 and 7 give the same noise.
  m_noise = noiseSeed | 1;
  m_planWrites = m_planReads = m_planTransfers = 0;
}

void SimDevice::SetRecording(bool on) {
  auto lock = Lock();
  m_recording = on;
}

std::vector<Transfer> SimDevice::Transfers() const {
  auto lock = Lock();
  return m_transfers;
}

void SimDevice::ClearTransfers() {
  auto lock = Lock();
  m_transfers.clear();
}

std::vector<std::string> SimDevice::Misuse() const {
  auto lock = Lock();
  return m_misuse;
}

std::uint64_t SimDevice::Writes() const {
  auto lock = Lock();
  return m_writes;
}

std::uint64_t SimDevice::Reads() const {
  auto lock = Lock();
  return m_reads;
}

void SimDevice::SetPlugged(bool plugged) {
  auto lock = Lock();
  if (plugged == m_plugged) return;
  if (plugged) {
    m_replies.clear();
    m_dropping = false;
    // Runs with the lock held, so an override of Reset must not call Lock.
    Reset();
  } else {
    ++m_generation;  // every handle opened before is dead from now on
  }
  m_plugged = plugged;
  m_replyQueued.notify_all();  // a read waiting for a report finds the device gone
}

void SimDevice::Receive(const Report&) {}

void SimDevice::QueueReply(const Report& reply) {
  const auto now = std::chrono::steady_clock::now();
  // Normally due at once, but never before the reply ahead: if that one was put off by 300 ms,
  // this one waits as long.
  m_replies.push_back({reply, now, m_replies.empty() ? now : std::max(now, m_replies.back().due)});
  m_replyQueued.notify_all();
}

void SimDevice::AwaitReport(std::unique_lock<std::mutex>& lock, std::uint64_t generation,
                            std::chrono::steady_clock::time_point until) {
  // The generation is checked as well as m_plugged, because the device may be pulled out and
  // plugged in again before this thread wakes.
  m_replyQueued.wait_until(lock, until,
                           [&] { return !m_replies.empty() || !m_plugged || generation != m_generation; });
}

void SimDevice::NoteMisuse(std::string what) { m_misuse.push_back(std::move(what)); }

// Judges the state the previous transfer left behind, so it must run before Receive or a read
// changes the queue. CountTransfer then names the new owner if the exchange is still open.
void SimDevice::CheckThread() {
  const bool open = !m_replies.empty() || InExchange();
  if (open && m_exchangeOwner != std::this_thread::get_id())
    NoteMisuse("another thread cut into an exchange in progress");
}

void SimDevice::CountTransfer() {
  ++m_planTransfers;
  // Failed transfers count too, but not dropping reads or those on a dead handle. With vanishAfter
  // 3 the third transfer still has its effect, and a success is still reported; the fourth finds
  // the device gone.
  if (m_faults.vanishAfter != 0 && m_planTransfers == m_faults.vanishAfter) {
    m_plugged = false;
    ++m_generation;
  }
  if (!m_replies.empty() || InExchange()) m_exchangeOwner = std::this_thread::get_id();
}

void SimDevice::Pace(std::chrono::steady_clock::time_point start) const {
  std::chrono::microseconds latency;
  {
    auto lock = Lock();
    latency = m_latency;
  }
  // Measured from the start of the transfer, so work already done counts: at a latency of 1000 us,
  // 200 us of work leaves 800 us to sleep.
  if (latency.count() > 0) std::this_thread::sleep_until(start + latency);
}

namespace {

TransferResult Gone() { return TransferResult::Of(TransferStatus::GONE); }
TransferResult TimedOut() { return TransferResult::Of(TransferStatus::TIMED_OUT); }

}  // namespace

TransferResult SimDevice::Write(std::uint64_t generation, const Report& report) {
  const auto start = std::chrono::steady_clock::now();
  if (m_inCall.fetch_add(1) > 0) {
    auto lock = Lock();
    NoteMisuse("two threads transferring at once");
  }
  bool ok = false;
  TransferResult result = Gone();
  {
    auto lock = Lock();
    m_dropping = false;
    if (m_plugged && generation == m_generation) {
      ++m_planWrites;
      // The count includes failed writes, so with failWrites {2} a retry of the second write is
      // number 3 and goes through.
      if (m_faults.failWrites.count(m_planWrites) == 0) {
        CheckThread();
        if (!m_replies.empty()) NoteMisuse("a request was written while a reply was still unread");
        Receive(report);
        ++m_writes;
        ok = true;
        result = TransferResult::Ok();
      } else {
        result = m_faults.writeFailure;
      }
      CountTransfer();
    }
    if (m_recording) m_transfers.push_back({Transfer::WRITE, report, ok, std::this_thread::get_id()});
  }
  // m_inCall is lowered only after this sleep, so a second thread that starts during the paced
  // time is noted as misuse too.
  Pace(start);
  m_inCall.fetch_sub(1);
  return result;
}

// Goes past the plug state, the fault plan and the misuse checks of Write. Replies are appended in
// queue order, and what the vector already held stays.
void SimDevice::Deliver(const Report& report, std::vector<Report>& replies) {
  auto lock = Lock();
  Receive(report);
  for (const Reply& reply : m_replies) replies.push_back(reply.report);
  m_replies.clear();
}

TransferResult SimDevice::Read(std::uint64_t generation, Report& report, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  if (m_inCall.fetch_add(1) > 0) {
    auto lock = Lock();
    NoteMisuse("two threads transferring at once");
  }
  {
    auto lock = Lock();
    if (m_dropping) {
      // Drop takes the same lock itself, and the mutex is not recursive.
      lock.unlock();
      TransferResult dropped = Drop(generation, report, limit);
      m_inCall.fetch_sub(1);
      return dropped;
    }
  }
  bool ok = false;
  bool plugged = false;
  bool late = false;
  std::chrono::steady_clock::time_point until = start;  // when the read returns
  {
    auto lock = Lock();
    until = start + limit;  // unless a reply comes sooner
    if (m_plugged && generation == m_generation) {
      plugged = true;
      ++m_planReads;
      CheckThread();
      // With no request waiting, only a report the device sends by itself can come.
      if (m_replies.empty()) AwaitReport(lock, generation, until);
      if (!m_plugged || generation != m_generation) {
        plugged = false;  // pulled out while it waited: fails at once
        until = std::chrono::steady_clock::now();
      } else if (m_replies.empty()) {
        NoteMisuse("a reply was read that nothing asked for");
      } else if (m_faults.timeoutReads.count(m_planReads) != 0) {
        // `until` stays at start + limit, so the host waits out its whole limit as for a reply
        // that never came.
        m_replies.pop_front();  // lost on the way
      } else if (m_faults.lateReads.count(m_planReads) != 0) {
        late = true;  // due once this read has given up, below
      } else if (m_replies.front().due <= until) {
        // A reply due after `until` meets none of these branches: it stays queued, the read times
        // out, and a later read may drop it.
        Report reply = m_replies.front().report;
        until = std::max(m_replies.front().due, start + m_latency);
        m_replies.pop_front();
        if (m_faults.garbleReads.count(m_planReads) != 0) {
          for (std::size_t i = 1; i < reply.size(); ++i) {
            m_noise ^= m_noise << 13;
            m_noise ^= m_noise >> 7;
            m_noise ^= m_noise << 17;
            reply[i] = static_cast<std::uint8_t>(m_noise >> 24);
          }
        }
        report = reply;
        ++m_reads;
        ok = true;
      }
      CountTransfer();
    } else {
      until = start + m_latency;  // a dead handle fails at once
    }
    if (m_recording) m_transfers.push_back({Transfer::READ, report, ok, std::this_thread::get_id()});
    if (!ok) {
      m_dropping = true;
      m_droppedNow = 0;
    }
  }
  std::this_thread::sleep_until(until);
  if (late) {
    // The reply comes lateBy after its request, and not before this read
    // has given up (measured, not planned: a timed wait may end early).
    // Replies queued behind it are not due before it.
    auto lock = Lock();
    if (!m_replies.empty()) {
      // With lateBy 300 ms, a reply requested at 0 and given up on at 100 ms becomes due at 300
      // ms, and one behind it that was due at 50 ms moves to 300 ms too. The queue may have been
      // emptied during the sleep, hence the check above.
      auto due = std::max(m_replies.front().requested + m_faults.lateBy, std::chrono::steady_clock::now());
      for (auto& waiting : m_replies) due = waiting.due = std::max(waiting.due, due);
    }
  }
  m_inCall.fetch_sub(1);
  if (ok) return TransferResult::Ok();
  // Pulled out while the read waited reads as gone, as a hung-up node does.
  return plugged && m_plugged && generation == m_generation ? TimedOut() : Gone();
}

// A read while dropping: it takes the first reply due within `limit`, and
// is not counted as a read of the fault plan, nor paced by the latency.
TransferResult SimDevice::Drop(std::uint64_t generation, Report& report, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  bool ok = false;
  bool plugged = false;
  std::chrono::steady_clock::time_point until = start;
  {
    auto lock = Lock();
    if (m_plugged && generation == m_generation) {
      plugged = true;
      until = start + limit;
      if (m_replies.empty()) AwaitReport(lock, generation, until);
      plugged = m_plugged && generation == m_generation;
      if (!plugged) until = std::chrono::steady_clock::now();
      // A reply due in 200 ms is not taken within a limit of 100 ms. The drop then ends with the
      // reply still queued, and the next write is noted as misuse.
      if (plugged && !m_replies.empty() && m_replies.front().due <= until) {
        until = std::max(m_replies.front().due, start);
        report = m_replies.front().report;
        if (m_recording) m_transfers.push_back({Transfer::DROP, report, true, std::this_thread::get_id()});
        m_replies.pop_front();
        ++m_droppedNow;
        ok = true;
      }
    }
    if (!ok) {
      // Only a drop that found nothing at all leaves a failed record: after two late replies there
      // are two DROP records, and the empty read that ends the drop adds none.
      if (m_droppedNow == 0 && m_recording)
        m_transfers.push_back({Transfer::DROP, Report{}, false, std::this_thread::get_id()});
      m_dropping = false;  // nothing more came: the drop is over
    }
  }
  std::this_thread::sleep_until(until);
  if (ok) return TransferResult::Ok();
  return plugged ? TimedOut() : Gone();
}

}  // namespace wzk::sim
