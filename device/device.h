// Choosing the device type, and composing its configuration word.
#pragma once

#include "devices.h"

// The device menu: sets DEVICE, PSIZE, CMASK and DEFAULTCONFIG from the
// chosen row of the device table, and nothing else.
void selectdevice();
// Sets DEVICE, PSIZE, CMASK and DEFAULTCONFIG from a row of the table.
void choosedevice(const DeviceRow& row);
// The configuration word editor in the layout of the chosen device; refuses
// while no device is chosen.
void config_menu();
// Composes a configuration word from four menus in layout tipo (1: the
// PIC16C84, 2 or 3: the PIC16F84 and PIC16F83) and stores it as the image's
// configuration word. V on any menu leaves everything as it was.
void config(int tipo);
// The word that the editor composes in layout tipo from one answer key per
// menu: oscillator X, L, R or H; watchdog, power-up timer and code
// protection A (on) or D (off). 0xFFFF for a key the menu does not offer.
word composeconfig(int tipo, const char answers[4]);
