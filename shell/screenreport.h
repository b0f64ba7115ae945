// The operations' progress as the interactive screens show it.
#pragma once

#include "operations/report.h"

extern const Report SCREENREPORT;
