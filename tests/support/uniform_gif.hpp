#pragma once

#include <string>

// A GIF of width x height pixels all of one colour, written directly: a few dozen kilobytes
// for a 10000x10000 image, made in milliseconds where an image tool takes a minute and a
// gigabyte. Its LZW data is whole, so every decoder reads it to the end.
std::string uniform_gif(int width, int height);
