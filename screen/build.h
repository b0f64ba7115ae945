// The build's date and time, as the header and --version show them.
#pragma once

// "Feb 06 2001 19:13:53".
const char* buildstamp();
