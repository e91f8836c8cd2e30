// The simulated loader must make protocol misuse visible, or the tests that
// rely on it prove nothing.
#include <gtest/gtest.h>

#include "device/device_link.h"
#include "sim/sim_bus.h"
#include "sim/sim_loader.h"

namespace wzk::sim {
namespace {

using namespace std::chrono_literals;

// Each case builds its own Host, so misuse noted in one case can't satisfy another. The link is
// made from the bus, so the bus must be declared before it and outlives it on destruction.
struct Host {
  SimBus bus;
  std::shared_ptr<SimLoader> loader = std::make_shared<SimLoader>(0x0223);
  DeviceLink link{bus};
  Host() {
    bus.Plug(loader);
    EXPECT_TRUE(link.FindDevice());
  }
  // A missing reply fails the read within a millisecond.
  bool Read() { return link.ReadReport(1ms); }
  // Writes the request and leaves its reply alone. The caller decides whether to call Read(),
  // which is how some cases leave a reply pending on purpose.
  void Command(Command code) {
    SetCommand(link.Output(), code);
    EXPECT_TRUE(link.WriteReport());
  }
  // Address and index are separate arguments so that a case can make them disagree, as with
  // BlockAddress(3) and index 4.
  void Erase(std::uint32_t address, std::uint8_t index) {
    SetCommand(link.Output(), CMD_ROM_ERASE);
    SetAddress(link.Output(), address);
    SetBlockIndex(link.Output(), index);
    EXPECT_TRUE(link.WriteReport());
  }
  void ChecksumRequest(std::uint32_t address, std::uint8_t count) {
    SetCommand(link.Output(), CMD_CHECKSUM_READ);
    SetAddress(link.Output(), address);
    SetBlockCount(link.Output(), count);
    EXPECT_TRUE(link.WriteReport());
  }
  void Data(int reports) {
    std::array<std::uint8_t, CHUNK_SIZE> chunk{};
    for (int i = 0; i < reports; ++i) {
      SetData(link.Output(), chunk);
      EXPECT_TRUE(link.WriteReport());
    }
  }
};

TEST(SimLoaderTest, ProtocolMisuseIsRecorded) {
  // Each entry pairs a misuse with the exact text the loader must note for it, since the check
  // below compares whole strings.
  const struct { const char* name; std::function<void(Host&)> misuse; const char* noted; } cases[] = {
      {"data report with no erase", [](Host& h) { h.Data(1); }, "a data report outside an erase/write pair"},
      {"fifteen data reports", [](Host& h) {
         // The erase reply is read first, so the missing sixteenth data report is what the write
         // request runs into.
         h.Erase(BlockAddress(2), 2); h.Read(); h.Data(15); h.Command(CMD_ROM_WRITE);
       }, "a command arrived after 15 of 16 data reports"},
      {"write without erase", [](Host& h) { h.Command(CMD_ROM_WRITE); }, "a write request without an erase"},
      {"erase address and index disagree", [](Host& h) { h.Erase(BlockAddress(3), 4); },
       "an erase whose address and block index disagree"},
      {"checksum past the area's end", [](Host& h) { h.ChecksumRequest(BlockAddress(55), 2); },
       "a checksum request outside the application area"},
      {"read nothing asked for", [](Host& h) { h.Read(); }, "a reply was read that nothing asked for"},
      {"reply left unread", [](Host& h) { h.Command(CMD_VERSION_READ); h.Command(CMD_KEEP_ALIVE); },
       "a request was written while a reply was still unread"},
      {"another thread cuts in", [](Host& h) {
         h.Command(CMD_VERSION_READ);
         // Joined at once, so the two writes don't overlap in time. What is wrong is that the
         // version reply still belongs to the first thread's exchange.
         std::thread([&] { h.Command(CMD_KEEP_ALIVE); }).join();
       }, "another thread cut into an exchange in progress"},
      {"two threads at once", [](Host& h) {
         // The delay keeps a transfer going long enough for the other thread's to overlap it.
         h.loader->SetLatency(20ms);
         // Its own handle and report: only the device is shared, as between two programs.
         std::thread other([&] {
           const std::unique_ptr<HidPort> port = h.bus.Open(*h.bus.InterfacePath(0));
           Report keepAlive{};
           SetCommand(keepAlive, CMD_KEEP_ALIVE);
           EXPECT_TRUE(port && port->Write(keepAlive).Done());
         });
         h.Command(CMD_KEEP_ALIVE);
         other.join();
       }, "two threads transferring at once"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    c.misuse(host);
    const auto noted = host.loader->Misuse();
    // One misuse may leave more than one note, so the expected text may stand anywhere in the
    // list.
    EXPECT_NE(std::find(noted.begin(), noted.end(), c.noted), noted.end())
        << (noted.empty() ? "nothing noted" : noted.front());
  }
}

// A complete exchange for block 55, with each reply read before the next request. A checksum count
// of 1 there stays inside the area, where the count of 2 in the table above runs past it.
TEST(SimLoaderTest, ProperExchangesAreNotMisuse) {
  Host h;
  h.Command(CMD_VERSION_READ);
  ASSERT_TRUE(h.Read());
  EXPECT_EQ(ReplyVersion(h.link.Input()), 0x0223u);
  h.Erase(BlockAddress(55), 55);
  ASSERT_TRUE(h.Read());
  h.Data(16);
  h.Command(CMD_ROM_WRITE);
  ASSERT_TRUE(h.Read());
  h.ChecksumRequest(BlockAddress(55), 1);
  ASSERT_TRUE(h.Read());
  std::thread([&] { h.Command(CMD_KEEP_ALIVE); }).join();  // a hand-over between exchanges is fine
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(h.loader->Misuse().empty()) << h.loader->Misuse().front();
  EXPECT_EQ(h.loader->Erases(55), 1);
  EXPECT_EQ(h.loader->Programs(55), 1);
}

}  // namespace
}  // namespace wzk::sim
