#include "programmer/ftdi.h"

#include <algorithm>
#include <cstdio>

#include "hardware/adapterpins.h"
#include "hardware/delay.h"
#include "hardware/lines.h"
#include "hardware/serial.h"
#include "platform/console/console.h"
#include "platform/console/cp437.h"
#include "platform/console/streams.h"
#include "platform/process/shutdown.h"

namespace {

// The baud rate given to libftdi: 4 x 8000 = 32000 Bd, 3 MHz over 93.75,
// which the FT232R's divisor holds exactly (and the H chips' 12 MHz over
// 375): a byte every 1.953 us, 512 000 a second each way. Full-speed USB
// carries about 19 packets of 64 bytes a millisecond, shared by the bytes
// out and the samples back: this rate leaves it a sixth to spare, so that
// the adapter's buffers neither run dry nor fill while the stream goes on.
// The half bit the circuit needs (1 us) is one byte.
constexpr int BAUD = 8000;
// The latency timer: a packet of samples not yet full goes up after 1 ms
// (the least it takes), the cost of a round trip at the end of a stream.
constexpr uint8_t LATENCY_MS = 1;
// The transfers: bytes out in blocks of 4 KiB (8 ms of the adapter's
// clock), at most four under way; samples in through two transfers of 32
// packets, always one waiting at the bus while samples are due, so that
// the chip's 256-byte buffer of samples never fills.
constexpr size_t CHUNK = 4096;
constexpr uint64_t MAXOUT = 4 * CHUNK;
constexpr unsigned INPACKETS = 32;
constexpr unsigned INFLIGHT = 2;
// IN transfers that end with no sample while every byte sent has reached
// the chip: the chip clocks its 128 bytes in a quarter of a millisecond,
// so 500 of them (half a second at the 1 ms latency timer) mean samples
// lost.
constexpr unsigned STALLED = 500;
// The status of a run whose port or circuit failed.
constexpr int PORTFAILED = 3;

std::vector<FtdiProgrammer*> OPEN;

void closeall() {
  for (FtdiProgrammer* p : OPEN) p->close();
}

}  // namespace

FtdiProgrammer::FtdiProgrammer(std::unique_ptr<platform::FtdiLink> link, double bytens)
    : link_(std::move(link)), stream_(bytens) {
  OPEN.push_back(this);
  platform::atshutdown(platform::Hook::LinesIdle, closeall);
}

FtdiProgrammer::~FtdiProgrammer() {
  close();
  std::erase(OPEN, this);
}

std::string FtdiProgrammer::name() const {
  const platform::FtdiDevice& d = device();
  return d.serial.empty() ? "ftdi:usb:" + d.path : "ftdi:" + d.serial;
}

std::unique_ptr<FtdiProgrammer> FtdiProgrammer::start(std::unique_ptr<platform::FtdiLink> link, std::string& reason) {
  platform::BitbangRate rate = platform::bitbangrate(BAUD, link->device().highspeed);
  platform::FtdiLink& l = *link;
  // Bit-bang with the voltage's two pins still inputs (the latch's value
  // at the mode change is not documented: peers see the pins go low), and
  // the buffers emptied of what UART mode left (the first samples are
  // wrong without it, peers report).
  if (!l.setlatency(LATENCY_MS) || !l.setbitmode(ADAPTERSAFEMASK, platform::BITMODE_SYNCBB) ||
      !l.setbaudrate(BAUD) || !l.purge()) {
    reason = "no acepta el modo bit-bang: " + l.failure();
    return nullptr;
  }
  std::unique_ptr<FtdiProgrammer> p(new FtdiProgrammer(std::move(link), rate.bytens));
  // The idle byte into the latch, clocked; then every line an output, at
  // the level the latch already holds.
  p->stream_.change(Levels{}, false);
  if (!p->waitfor(0)) {
    reason = p->link_->failure();
    return nullptr;
  }
  if (!p->link_->setbitmode(ADAPTERMASK, platform::BITMODE_SYNCBB)) {
    reason = "no acepta el modo bit-bang: " + p->link_->failure();
    return nullptr;
  }
  return p;
}

// ---- The bus ----

void FtdiProgrammer::push(bool all) {
  std::vector<byte>& made = stream_.pending();
  size_t at = 0;
  while (made.size() - at >= (all ? 1 : CHUNK)) {
    while (outbytes_ >= MAXOUT) service(true);
    size_t n = std::min(CHUNK, made.size() - at);
    if (!link_->submitout(made.data() + at, n)) fail(link_->failure());
    history_.insert(history_.end(), made.begin() + long(at), made.begin() + long(at + n));
    outflight_.push_back(n);
    outbytes_ += n;
    submitted_ += n;
    figures_.bytesout += n;
    ++figures_.transfersout;
    at += n;
    service(false);
  }
  made.erase(made.begin(), made.begin() + long(at));
  service(false);
}

void FtdiProgrammer::service(bool block) {
  // Samples due: a transfer waiting for them at the bus.
  while (inflight_ < INFLIGHT && received_ < submitted_) {
    if (!link_->submitin(size_t(INPACKETS) * link_->packetsize())) fail(link_->failure());
    ++inflight_;
    ++figures_.transfersin;
  }
  std::vector<platform::UsbDone> done;
  if (!link_->collect(done, block)) fail(link_->failure());
  const unsigned packet = link_->packetsize();
  for (const platform::UsbDone& d : done) {
    if (!d.ok) fail(link_->failure());
    if (!d.in) {
      outbytes_ -= outflight_.front();
      outflight_.pop_front();
      continue;
    }
    --inflight_;
    size_t before = received_;
    // Each packet's two status bytes, then its samples.
    for (size_t p = 0; p < d.data.size(); p += packet)
      for (size_t k = p + 2; k < std::min(d.data.size(), p + packet); ++k) sample(d.data[k]);
    idle_ = received_ > before || outbytes_ > 0 ? 0 : idle_ + 1;
    if (received_ < submitted_ && idle_ >= STALLED)
      fail(platform::format("se perdieron muestras: %llu de %llu bytes enviados volvieron"_cp,
                            (unsigned long long)received_, (unsigned long long)submitted_));
  }
  while (inflight_ < INFLIGHT && received_ < submitted_) {
    if (!link_->submitin(size_t(INPACKETS) * packet)) fail(link_->failure());
    ++inflight_;
    ++figures_.transfersin;
  }
}

// Sample j shows the pins as byte j-1 left them: what the adapter drives
// must read back as sent, or a sample was lost (or came twice) on the way.
void FtdiProgrammer::sample(byte b) {
  uint64_t j = received_++;
  ++figures_.samplesin;
  if (j >= submitted_)
    fail(platform::format("llegaron más muestras que bytes enviados (%llu): se perdió la sincronía con el adaptador"_cp,
                          (unsigned long long)submitted_));
  if (j >= 1 && j - 1 >= histbase_) {
    byte sent = history_[size_t(j - 1 - histbase_)];
    if ((sent ^ b) & ADAPTERMASK)
      fail(platform::format("la muestra %llu lee %02X en las patas que el adaptador maneja, no %02X: se perdió la "
                            "sincronía con el adaptador, o una de sus patas está en corto"_cp,
                            (unsigned long long)j, b & ADAPTERMASK, sent & ADAPTERMASK));
  }
  // Byte j is the next sample's to hold.
  while (histbase_ < j && !history_.empty()) {
    history_.pop_front();
    ++histbase_;
  }
  bit line = adapterdatain(b);
  if (!raw_.empty() && raw_.count(j)) rawgot_.push_back({j, line});
  if (wants_.empty()) return;
  Want& w = wants_.front();
  if (w.index[w.got] != j) return;
  w.bits[w.got++] = line;
  if (w.got < w.count) return;
  word value = 0;
  for (int i = 0; i < 14; ++i) value = word(value | (w.bits[w.first + i] << i));
  answered(*w.reading, value);
  wants_.pop_front();
}

bool FtdiProgrammer::waitfor(uint64_t index) {
  if (broken_) return false;
  if (stream_.made() <= index) stream_.reach(index);
  // A round trip costs the adapter nothing while it has a millisecond of
  // bytes still to clock after the sample waited for.
  if (received_ <= index) ++figures_.waits;
  if (received_ <= index && stream_.made() - 1 - index < stream_.bytesfor(1e6)) ++figures_.blocking;
  push(true);
  while (received_ <= index) {
    service(true);
    if (broken_) return false;
  }
  return true;
}

// While the run goes on, a failure ends it (the shutdown then resets the
// mode, whose pull-ups take the voltage off); while closing, it ends the
// closing's streaming.
struct FtdiProgrammer::Broken {};

[[noreturn]] void FtdiProgrammer::fail(const std::string& cause) {
  failing(cause);
  if (closing_) throw Broken{};
  platform::exitprogram(PORTFAILED);
}

bool FtdiProgrammer::failing(const std::string& cause) {
  if (!broken_) platform::error("%s: %s", name().c_str(), cause.c_str());
  broken_ = true;
  return false;
}

// ---- Frames ----

void FtdiProgrammer::frame(const Frame& f, Reading* reading) {
  uint64_t samples[Frame::MAXSTEPS];
  stream_.frame(f, samples);
  if (reading) {
    Want w;
    w.reading = reading;
    w.count = f.samples;
    w.first = f.firstbit;
    std::copy(samples, samples + f.samples, w.index);
    wants_.push_back(w);
  }
  push(false);
}

void FtdiProgrammer::enter(const Entry& entry) {
  platform::checksignals();
  stream_.setpace(entry.deadlines ? paceof(*entry.deadlines) : Pace{});
  // The voltage off no sooner than the next clock edge could come, then
  // clock and data low and driven, settled; the voltage's rise is the edge
  // the waits after the entry count from.
  Levels l = stream_.levels();
  l.vpp = 0;
  stream_.change(l, true);
  stream_.change(Levels{}, false);
  stream_.waitfromchange(VPPSETTLE * DELAYUNITNS);
  l = Levels{};
  l.vpp = 1;
  stream_.change(l, true);
  stream_.waitfromedge(VPPSETTLE * DELAYUNITNS);
  push(false);
}

void FtdiProgrammer::leave() {
  platform::checksignals();
  if (closed_ || broken_) return;
  Levels l = stream_.levels();
  if (l.vpp) {
    l.vpp = 0;
    stream_.change(l, true);
  }
  if (!(stream_.levels() == Levels{})) stream_.change(Levels{}, true);
  push(true);
}

void FtdiProgrammer::command(byte command) {
  platform::checksignals();
  frame(commandframe(stream_.levels(), command, stream_.pace()));
}

void FtdiProgrammer::command(byte command, word data) {
  platform::checksignals();
  frame(commandframe(stream_.levels(), command, stream_.pace()));
  frame(dataframe(stream_.levels(), data, stream_.pace()));
}

void FtdiProgrammer::read(byte command, Reading& reading) {
  platform::checksignals();
  asked(reading);
  frame(commandframe(stream_.levels(), command, stream_.pace()));
  frame(readframe(stream_.levels(), stream_.pace()), &reading);
}

void FtdiProgrammer::wait(unsigned us) { stream_.waitfromedge(us * 1000.0); }

void FtdiProgrammer::flush() {
  platform::checksignals();
  if (wants_.empty()) push(true);
  else waitfor(wants_.back().index[wants_.back().count - 1]);
}

void FtdiProgrammer::await(Reading& reading) {
  platform::checksignals();
  for (const Want& w : wants_)
    if (w.reading == &reading) {
      waitfor(w.index[w.count - 1]);
      return;
    }
}

uint64_t FtdiProgrammer::readafter(double ns) {
  uint64_t index = stream_.lastchange() + std::max<uint64_t>(1, stream_.bytesfor(ns));
  stream_.reach(index);
  raw_.insert(index);
  return index;
}

bit FtdiProgrammer::sampled(uint64_t index) {
  waitfor(index);
  raw_.erase(index);
  for (auto& [j, line] : rawgot_)
    if (j == index) {
      bit b = line;
      std::erase_if(rawgot_, [index](const std::pair<uint64_t, bit>& g) { return g.first == index; });
      return b;
    }
  return 0;
}

// The probe of the parallel port's (hardware/lines.h), with its wait of
// 10 delay units before each read: the data line driven high reads low
// (D1), released it reads high.
bool FtdiProgrammer::answers() {
  platform::checksignals();
  Levels l = stream_.levels();
  l.drives = 1;
  l.data = 1;
  stream_.change(l, false);
  uint64_t driven = readafter(10 * DELAYUNITNS);
  l.drives = 0;
  stream_.change(l, false);
  uint64_t released = readafter(10 * DELAYUNITNS);
  bit a = sampled(driven);
  bit b = sampled(released);
  return a == 0 && b == 1;
}

LineReads FtdiProgrammer::readline() {
  platform::checksignals();
  Levels l = stream_.levels();
  l.drives = 1;
  l.data = 1;
  stream_.change(l, false);
  uint64_t high = readafter(10 * DELAYUNITNS);
  l.data = 0;
  stream_.change(l, false);
  uint64_t low = readafter(10 * DELAYUNITNS);
  l.drives = 0;
  l.data = 1;
  stream_.change(l, false);
  uint64_t released = readafter(10 * DELAYUNITNS);
  LineReads r;
  r.drivenhigh = sampled(high);
  r.drivenlow = sampled(low);
  r.released = sampled(released);
  leave();
  return r;
}

void FtdiProgrammer::setlines(const Levels& levels) {
  platform::checksignals();
  if (closed_ || broken_) return;
  stream_.change(levels, true);
  push(true);
}

bit FtdiProgrammer::datain() {
  platform::checksignals();
  if (closed_ || broken_) return 0;
  return sampled(readafter(10 * DELAYUNITNS));
}

void FtdiProgrammer::close() {
  if (closed_) return;
  closing_ = true;
  if (!broken_) {
    // Everything queued, then the voltage off and the lines idle, all of
    // it clocked out before the mode changes: a request is obeyed at once,
    // whatever the chip still holds.
    Levels l = stream_.levels();
    if (l.vpp) {
      l.vpp = 0;
      stream_.change(l, true);
    }
    stream_.change(Levels{}, true);
    try {
      waitfor(stream_.made() - 1);
    } catch (const Broken&) {
    }
  }
  link_->close();
  closed_ = true;
  Figures& all = closedfigures();
  all.bytesout += figures_.bytesout;
  all.samplesin += figures_.samplesin;
  all.transfersout += figures_.transfersout;
  all.transfersin += figures_.transfersin;
  all.waits += figures_.waits;
  all.blocking += figures_.blocking;
}

FtdiProgrammer::Figures& FtdiProgrammer::closedfigures() {
  static Figures all;
  return all;
}

// ---- Opening ----

bool isadapter(const std::string& port) { return port == "ftdi" || port.rfind("ftdi:", 0) == 0; }

namespace {

std::string listed(const platform::FtdiDevice& d) {
  std::string id = d.serial.empty() ? "ftdi:usb:" + d.path : "ftdi:" + d.serial;
  return platform::format("  %-22s %s, %s, usb %s", id.c_str(), d.chip, d.description.empty() ? "?" : d.description.c_str(),
                          d.path.c_str());
}

}  // namespace

std::unique_ptr<FtdiProgrammer> openadapter(const std::string& port, std::string& reason, int& status) {
  status = PORTFAILED;
  std::vector<platform::FtdiDevice> all;
  if (!platform::USB.list || !platform::USB.list(all, reason)) {
    if (reason.empty()) reason = "este PC no tiene bus USB"_cp;
    return nullptr;
  }
  std::string serial, path;
  if (port.rfind("ftdi:usb:", 0) == 0) path = port.substr(9);
  else if (port.rfind("ftdi:", 0) == 0) serial = port.substr(5);
  std::vector<platform::FtdiDevice> fit;
  for (const platform::FtdiDevice& d : all)
    if (d.syncbb && (path.empty() || d.path == path) && (serial.empty() || d.serial == serial)) fit.push_back(d);
  if (fit.empty()) {
    reason = path.empty() && serial.empty()
                 ? "no se encontró ningún adaptador FTDI con bit-bang síncrono (FT232R, FT245R, FT2232C/D/H, FT232H)"_cp
                 : "no se encontró el adaptador "_cp + port;
    for (const platform::FtdiDevice& d : all)
      if (!d.syncbb) reason += "\n" + listed(d) + ": no tiene bit-bang síncrono"_cp;
    return nullptr;
  }
  if (fit.size() > 1) {
    status = 2;
    reason = port + ": hay " + std::to_string(fit.size()) + " adaptadores; elija uno con -p ftdi:SERIE o -p ftdi:usb:LUGAR:";
    for (const platform::FtdiDevice& d : fit) reason += "\n" + listed(d);
    return nullptr;
  }
  std::string why;
  std::unique_ptr<platform::FtdiLink> link = platform::USB.open(fit[0], why);
  std::string name = fit[0].serial.empty() ? "ftdi:usb:" + fit[0].path : "ftdi:" + fit[0].serial;
  if (!link) {
    reason = "No se puede abrir " + name + ": " + why;
    return nullptr;
  }
  std::unique_ptr<FtdiProgrammer> p = FtdiProgrammer::start(std::move(link), why);
  if (!p) reason = "No se puede usar " + name + ": " + why;
  return p;
}

