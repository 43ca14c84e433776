// The driver's former name, while its callers move to ProgramDriver.h.
#pragma once
#include "support/ProgramDriver.h"

namespace testsupport {
using ProcessDriver = ProgramDriver;
}
