// The interactive program's state: everything the main menu's commands
// share for the whole run, in one object that the start-up (velkomain)
// owns and hands to every screen and command. Nothing below shell/ sees
// it: a command fills the operations' context from it (shell/program.h).
// Every member starts as the program starts.
#pragma once

#include <cstdint>
#include <memory>

#include "chips/chips.h"
#include "hardware/lines.h"
#include "image/image.h"
#include "programmer/ftdi.h"
#include "programmer/gpio.h"

struct MenuState {
  // The parallel port carrying the circuit, as the line driver keeps it:
  // the LPT number chosen (port.lpt; 0 until the port selection sets it),
  // its I/O base address (port.base) and the control register's shadow
  // (port.control), which only the line changes alter.
  Port port;
  // The GPIO lines VKLPT names, when it names them: port stands for them
  // (Port::elsewhere), and the operations take them as their programmer.
  std::unique_ptr<GpioProgrammer> gpio;
  // The USB adapter VKLPT names, when it names one, in the same way.
  std::unique_ptr<FtdiProgrammer> adapter;

  // The chosen device: 0 none, else the code of its row in the chip table
  // (1 PIC16C84, 2 PIC16F84, 3 PIC16F83); and what the device menu sets
  // from that row: the program memory's size, the configuration word's
  // mask and the word a file without one gets.
  int16_t DEVICE = 0;
  word PSIZE = 1024;
  word CMASK = 0x3FFF;
  word DEFAULTCONFIG = 0;

  // Name of the loaded HEX file as typed (CP437), empty while none is loaded.
  char FNAME[255] = {};

  // The memory image: program memory, ID words, configuration word, data
  // EEPROM (one word per EEPROM byte), with room for the largest chip of
  // the table, of which the chips the device menu offers take PSIZE program
  // words, ISIZE ID words, CSIZE configuration word and DSIZE EEPROM bytes.
  // Words are kept with all 16 bits as read; each used count reaches the
  // highest word a file (or the editor) gave.
  static constexpr word ISIZE = 4;
  static constexpr word CSIZE = 1;
  static constexpr word DSIZE = 64;
  word PMEM[MAXPROGRAM] = {};
  word IMEM[MAXID] = {};
  word CMEM[1] = {};
  word DMEM[MAXEEPROM] = {};
  word PUSED = 0, CUSED = 0, IUSED = 0, DUSED = 0;
  // Which words the loaded file itself gave (a gap between its records holds a
  // word of the image but none of the file's).
  bool PHELD[MAXPROGRAM] = {};
  bool IHELD[MAXID] = {};
  bool CHELD[1] = {};
  bool DHELD[MAXEEPROM] = {};

  MenuState() = default;
  MenuState(const MenuState&) = delete;
  MenuState& operator=(const MenuState&) = delete;
};

// The image over the state's arrays, as the chosen device (before one is
// chosen, the first of the table) lays them out, with the sizes PSIZE,
// ISIZE, CSIZE and DSIZE: what the load command fills and the program
// command writes.
Image menuimage(MenuState& state);

// Sets the four used counts to 0; the words stay as they are.
void cleararrays(MenuState& state);
// Sets every word of the four regions to 0, and marks none as given by a
// file, as at program start.
void zeroarrays(MenuState& state);
