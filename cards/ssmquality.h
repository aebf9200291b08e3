#pragma once
// The names of the SSM quality codes, as the card listings and the change
// events print them.

#include <QString>

// True for the six codes a card may report: 0, 2, 4, 8, 11, 15.
bool isSsmQuality(int code);
// "NONE", "PRC", "SSU_T", "SSU_L", "SEC", "DNU"; empty for any other code.
QString ssmQualityToString(int code);
