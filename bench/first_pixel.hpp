// Watches an X display for the first frame of a window: the moment a mapped
// top-level window with a given title shows a given colour. Needs DISPLAY.
#pragma once

#include <string>

// Seconds on nowSeconds()'s clock at which the pixel at (x, y) of the
// window titled title first had the colour, or -1 after the time limit.
double waitForFirstPixel(const std::string& title, int x, int y, const int rgb[3],
                         double limitSeconds);
// Until no mapped window has the title: a killed client's window outlives
// it until the server has seen the connection close, and its old pixels
// would pass for the next client's first frame. False after the time.
bool waitForNoWindow(const std::string& title, double limitSeconds);
