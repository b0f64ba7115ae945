// The header at the top of every screen: the program, its build, the port in
// use, the device type and the loaded file.
#pragma once

// Clears the screen and draws the header.
void banner();
// The build's date and time, "Feb 06 2001 19:13:53".
const char* buildstamp();
