#pragma once

#include <ctime>
#include <string>

// The local time as the program's unique file names carry it: "20260307_090504".
std::string stamp_at(std::time_t time);
std::string stamp_now();
