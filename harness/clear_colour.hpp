// The one probe for the program's clear colour (0.2, 0.3, 0.3), shared by
// every test and benchmark that looks for the background.
#pragma once

// Each channel within 2 of 255 times the clear colour's: 0.3 lands between
// 76 and 77, drivers round either way, and a unit more is what conformance
// suites allow a blended or converted value.
bool isClearColour(int r, int g, int b);
