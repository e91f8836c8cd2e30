/*
 * Plays the device side of a firmware update in memory. Receive either collects a report as
 * enciphered block data or dispatches it as a command, and answers leave through Reply. A block is
 * rewritten in a fixed order: an erase opens it, 16 data reports fill m_received, and a write
 * request deciphers them into m_flash. Departures from that order are noted and the simulation
 * carries on.
 */
#include "sim/sim_loader.h"

#include <algorithm>

#include "device/report.h"
#include "sim/loader_cipher.h"

namespace wzk::sim {

static_assert(VERSION_STAMP_OFFSET + 4 <= IMAGE_SIZE, "the firmware's version stamp lies in the application area");

SimLoader::SimLoader(std::uint32_t version, std::string path)
    : SimDevice(std::move(path), VENDOR_ID, PRODUCT_ID) {
  m_flash.fill(0xFF);
  m_flash[VERSION_STAMP_OFFSET] = VERSION_STAMP_TAG[0];
  m_flash[VERSION_STAMP_OFFSET + 1] = VERSION_STAMP_TAG[1];
  // High byte first and cut to 16 bits: version 0x0107 is stored as 01 07, the order
  // StampedVersion reads back.
  m_flash[VERSION_STAMP_OFFSET + 2] = static_cast<std::uint8_t>(version >> 8);
  m_flash[VERSION_STAMP_OFFSET + 3] = static_cast<std::uint8_t>(version);
}

std::vector<std::uint8_t> SimLoader::Flash() const {
  auto lock = Lock();
  return {m_flash.begin(), m_flash.end()};
}

int SimLoader::Erases(std::uint32_t block) const {
  auto lock = Lock();
  return m_erases.at(block);
}

int SimLoader::Programs(std::uint32_t block) const {
  auto lock = Lock();
  return m_programs.at(block);
}

// Drops only a half-sent block. Flash and counters stay, so a block erased but not yet written
// remains all 0xFF.
void SimLoader::Reset() {
  m_receiving = false;
  m_received.clear();
}

void SimLoader::Receive(const Report& report) {
  const std::optional<Command> command = RequestCommand(report);
  // Data is taken only until the block is full, so a 17th data report falls through and is noted
  // as misuse below. A command that comes early is noted but still carried out; an early write
  // then fails Program's size check.
  if (m_receiving && m_received.size() < BLOCK_SIZE) {
    if (!command) {
      const auto data = RequestData(report);
      m_received.insert(m_received.end(), data.begin(), data.end());
      return;
    }
    NoteMisuse("a command arrived after " + std::to_string(m_received.size() / CHUNK_SIZE) +
               " of 16 data reports");
  }
  if (!command) {
    NoteMisuse("a data report outside an erase/write pair");
    return;
  }
  const Command code = *command;
  switch (code) {
    case CMD_VERSION_READ:
      Reply(code, StampedVersion());
      break;
    case CMD_KEEP_ALIVE:
      break;
    case CMD_ROM_ERASE:
      Erase(report);
      Reply(code);
      break;
    case CMD_ROM_WRITE:
      Program();
      Reply(code);
      break;
    case CMD_CHECKSUM_READ:
      Reply(code, Checksum(report));
      break;
  }
}

void SimLoader::Reply(Command code, std::uint32_t value) {
  Report reply{};
  SetCommand(reply, code);
  if (code == CMD_VERSION_READ) {
    SetReplyMarker(reply, LOADER_REPLY_MARKER);
    SetReplyVersion(reply, value);
  } else if (code == CMD_CHECKSUM_READ) {
    SetReplyChecksum(reply, value);
  }
  QueueReply(reply);
}

void SimLoader::Erase(const Report& report) {
  if (m_receiving) NoteMisuse("an erase arrived before the previous block was written");
  const std::uint32_t address = RequestAddress(report);
  const std::uint32_t index = RequestBlockIndex(report);
  // A refused erase leaves the flash alone but also abandons any block being received, so data
  // reports after it count as misuse.
  if (index >= BLOCK_COUNT || address != BlockAddress(index)) {
    NoteMisuse("an erase whose address and block index disagree");
    m_receiving = false;
    return;
  }
  std::fill_n(m_flash.begin() + index * BLOCK_SIZE, BLOCK_SIZE, std::uint8_t{0xFF});
  ++m_erases[index];
  m_block = index;
  m_receiving = true;
  m_received.clear();
}

void SimLoader::Program() {
  if (!m_receiving) {
    NoteMisuse("a write request without an erase");
    return;
  }
  // Cleared before the size check: a short block cannot be topped up later, it needs a new erase.
  m_receiving = false;
  if (m_received.size() != BLOCK_SIZE) {
    NoteMisuse("a write request after " + std::to_string(m_received.size() / CHUNK_SIZE) +
               " data reports instead of 16");
    return;
  }
  const std::uint32_t base = m_block * BLOCK_SIZE;
  // The key byte goes by absolute flash address, not by position within the block.
  for (std::uint32_t i = 0; i < BLOCK_SIZE; ++i)
    m_flash[base + i] = m_received[i] ^ LoaderKeyByte(APP_AREA_START + base + i);
  ++m_programs[m_block];
}

std::uint32_t SimLoader::Checksum(const Report& report) {
  const std::uint32_t address = RequestAddress(report);
  const std::uint32_t count = RequestBlockCount(report);
  // The first test must stay first: the subtraction is unsigned, so a lower address would wrap
  // round to a large offset.
  if (address < APP_AREA_START || (address - APP_AREA_START) % BLOCK_SIZE != 0 ||
      address - APP_AREA_START + count * BLOCK_SIZE > IMAGE_SIZE) {
    NoteMisuse("a checksum request outside the application area");
    return 0;
  }
  const auto from = m_flash.begin() + (address - APP_AREA_START);
  return LoaderChecksum(std::span<const std::uint8_t>(from, count * BLOCK_SIZE));
}

std::uint32_t SimLoader::StampedVersion() const {
  const auto* stamp = &m_flash[VERSION_STAMP_OFFSET];
  if (stamp[0] != VERSION_STAMP_TAG[0] || stamp[1] != VERSION_STAMP_TAG[1]) return 0;
  return static_cast<std::uint32_t>(stamp[2]) << 8 | stamp[3];
}

SimOtherFirmware::SimOtherFirmware(std::string path)
    : SimDevice(std::move(path), VENDOR_ID, PRODUCT_ID) {}

void SimOtherFirmware::Receive(const Report& report) {
  if (RequestCommand(report) != CMD_VERSION_READ) return;
  Report reply{};
  SetCommand(reply, CMD_VERSION_READ);
  SetReplyMarker(reply, 0x0015);  // not the loader's marker
  SetReplyVersion(reply, 0x0107);
  QueueReply(reply);
}

}  // namespace wzk::sim
