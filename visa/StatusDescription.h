// Texts for VISA completion and error codes, as viStatusDesc gives them.
#pragma once

#include "visa.h"

namespace lanvisa {

// The text for status, or nullptr for a code this library does not know.
const char* statusDescription(ViStatus status);

} // namespace lanvisa
