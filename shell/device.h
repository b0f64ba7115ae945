// Choosing the device type, and composing its configuration word.
#pragma once

#include "chips/chips.h"
#include "shell/state.h"

// The device menu: sets DEVICE, PSIZE, CMASK and DEFAULTCONFIG from the
// chosen row of the chip table, and nothing else. It offers the rows that
// have a menu key; P runs the circuit test, which ends the program.
void selectdevice(MenuState& state);
// Sets DEVICE, PSIZE, CMASK and DEFAULTCONFIG from a row of the table.
void choosedevice(MenuState& state, const ChipRow& row);
// The configuration word editor in the layout of the chosen device; refuses
// while no device is chosen.
void config_menu(MenuState& state);
// Composes a configuration word from four menus in layout tipo (1: the
// PIC16C84, 2 or 3: the PIC16F84 and PIC16F83) and stores it as the image's
// configuration word. V on any menu leaves everything as it was.
void config(MenuState& state, int tipo);
// The word that the editor composes in layout tipo from one answer key per
// menu: oscillator X, L, R or H; watchdog, power-up timer and code
// protection A (on) or D (off). 0xFFFF for a key the menu does not offer.
word composeconfig(int tipo, const char answers[4]);
