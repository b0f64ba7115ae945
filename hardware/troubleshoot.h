// The guided voltage test of the circuit: five line states, each held while
// the user measures the socket with a voltmeter. Ends the program.
#pragma once

[[noreturn]] void troubleshoot();
