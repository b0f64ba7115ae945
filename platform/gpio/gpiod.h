// platform/gpio: the Linux GPIO character device through libgpiod (the v1
// API of Debian 12's libgpiod 1.6), and the grammar that names the
// circuit's lines on one or two GPIO chips.
//
// The few libgpiod calls the GPIO backend makes, as a table, so that the
// simulated PC can put chips of its own behind them (sim/gpio.h): the real
// PC's table is libgpiod's own functions. Each call that sets or reads
// lines is one ioctl of the character device.
#pragma once

#include <gpiod.h>

namespace platform {

struct Gpiod {
  gpiod_chip* (*chip_open_lookup)(const char* descr);
  void (*chip_close)(gpiod_chip* chip);
  const char* (*chip_name)(gpiod_chip* chip);
  const char* (*chip_label)(gpiod_chip* chip);
  unsigned (*chip_num_lines)(gpiod_chip* chip);
  gpiod_line* (*chip_get_line)(gpiod_chip* chip, unsigned offset);
  int (*line_request_bulk)(gpiod_line_bulk* bulk, const gpiod_line_request_config* config, const int* values);
  void (*line_release_bulk)(gpiod_line_bulk* bulk);
  int (*line_update)(gpiod_line* line);
  const char* (*line_consumer)(gpiod_line* line);
  // Sets every line of the bulk; libgpiod 1.6 takes the bulk's lines as
  // the request's, from its first: a bulk must be a whole request, in the
  // order it was requested in.
  int (*line_set_value_bulk)(gpiod_line_bulk* bulk, const int* values);
  int (*line_get_value)(gpiod_line* line);
};

// libgpiod's own functions.
extern const Gpiod LIBGPIOD;

// The table the PC has: libgpiod's, unless the simulated PC put its own.
const Gpiod& gpiod();
void usegpiod(const Gpiod* calls);  // null: libgpiod's again

}  // namespace platform
