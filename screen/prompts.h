// Console prompts and messages: the pieces every screen is made of.
#pragma once

#include "types.h"

// The key getchoice accepted last, in upper case, and the line buffer that
// getstring fills and returns: the prompts' own, for the whole run.
inline byte CHOICE = 0;
inline char buf[256] = {};

// Reads one line of at most 254 characters into buf, cut at its first
// control character; returns buf.
char* getstring();
// Prompts with the comma-separated option list and waits for one of its
// keys (letters in either case); echoes it, leaves it in CHOICE, returns it.
byte getchoice(const char* list);
// Reads one key. A key without a character of its own (cursor, function
// keys) comes as 0 and its scan code: both are used up, and it gives 0.
int getkey();
void clearscreen();
// Throws away keys typed ahead, prompts, waits for one key and uses it up.
void waitkey();
// Writes text as a line, then waits for a key.
void errmsg(const char* text);
