/*
 * Holds the table of GPIO calls in force behind one pointer, which gpiod() reads and usegpiod()
 * swaps.
 */
#include "platform/gpio/gpiod.h"

namespace platform {

// Filled by position: the entries must keep the order of Gpiod's fields.
const Gpiod LIBGPIOD = {
    gpiod_chip_open_lookup, gpiod_chip_close,   gpiod_chip_name,       gpiod_chip_label,
    gpiod_chip_num_lines,   gpiod_chip_get_line, gpiod_line_request_bulk, gpiod_line_release_bulk,
    gpiod_line_update,      gpiod_line_consumer, gpiod_line_set_value_bulk, gpiod_line_get_value,
};

namespace {
const Gpiod* CALLS = &LIBGPIOD;
}

const Gpiod& gpiod() { return *CALLS; }

void usegpiod(const Gpiod* calls) { CALLS = calls ? calls : &LIBGPIOD; }

}  // namespace platform
