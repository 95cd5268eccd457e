#include "controls/Engineering.h"

std::string Engineering::FormatEngineering(double) { return "0.00"; }
double Engineering::ParseEngineering(std::string_view, double, double) { return 0.0; }
bool Engineering::ReadLeadingNumber(std::string_view, double*, std::size_t*) { return false; }
std::string Engineering::FormatG(double) { return "0"; }
