/*
 * Holds operations back in queue_ and passes them to the programmer below in the order they were
 * given. queue() logs an operation and send() carries out the waiting ones; send() runs on a
 * flush, on a full batch, and before leave(), answers() and readline() are passed on, so that
 * these find the earlier operations done.
 */
#include "support/queued.h"

void QueueingProgrammer::queue(Event e, Reading* reading, Entry entry) {
  if (e.kind == Event::Enter) counter_ = 0;
  // Noted before the command takes effect: enter, increment, increment, read are logged with 0, 0,
  // 1 and 2.
  e.address = counter_;
  if (e.kind == Event::Command && e.command == icsp::INCREMENTADDRESS) ++counter_;
  if (e.kind == Event::Data && e.command == icsp::LOADCONFIG) counter_ = 0x2000;
  log.push_back(e);
  // An index, as a pointer into log would dangle when the vector grows.
  queue_.push_back(Queued{log.size() - 1, entry, reading});
  if (queue_.size() >= batch_) {
    log.push_back({Event::Full});
    send();
  }
}

void QueueingProgrammer::send() {
  for (const Queued& q : queue_) {
    Event& e = log[q.event];
    switch (e.kind) {
      case Event::Enter: below_.enter(q.entry); break;
      case Event::Command: below_.command(e.command); break;
      case Event::Data: below_.command(e.command, e.data); break;
      case Event::Wait: below_.wait(e.us); break;
      case Event::Read: {
        Reading r;
        below_.read(e.command, r);
        // A chosen read has its lowest bit flipped, 0x3FFF becoming 0x3FFE.
        e.data = word(r.value() ^ (misread.count(reads_++) ? 1 : 0));
        answered(*q.reading, e.data);
        break;
      }
      default: break;
    }
    e.sent = true;
  }
  queue_.clear();
}

void QueueingProgrammer::enter(const Entry& entry) { queue({Event::Enter}, nullptr, entry); }

void QueueingProgrammer::leave() {
  send();
  below_.leave();
}

void QueueingProgrammer::command(byte command) { queue({Event::Command, command}); }

void QueueingProgrammer::command(byte command, word data) { queue({Event::Data, command, data}); }

void QueueingProgrammer::read(byte command, Reading& reading) {
  asked(reading);
  queue({Event::Read, command}, &reading);
}

void QueueingProgrammer::wait(unsigned us) { queue({Event::Wait, 0, 0, us}); }

void QueueingProgrammer::flush() {
  log.push_back({Event::Flush});
  send();
}

void QueueingProgrammer::early(Reading& r) {
  ++unflushed;
  Programmer::early(r);
}

bool QueueingProgrammer::answers() {
  send();
  return below_.answers();
}

LineReads QueueingProgrammer::readline() {
  send();
  return below_.readline();
}
