#pragma once
// Words of the card configuration file and of some operator commands turned
// into the codes the card frames carry. Each gives -1 for a word it does not
// know.

#include <QString>

// "TDEV" 0, "MTIE" 1, "df_F" 2: the first word the text contains, ignoring
// case, in this order.
int stringToMeasType(const QString& text);
// "NONE" 0, "PRC" 2, "SSU_T" 4, "SSU_L" 8, "SEC" 11, "DNU" 15 (whole text,
// case-sensitive).
int stringToSsm(const QString& text);
// "NONE" 0, "LOW" 1, "HIGH" 2 (whole text, case-sensitive).
int stringToStsThreshold(const QString& text);
// "OFF" 0, "1Mhz" 1, "2048Khz" 2, "5Mhz" 3, "10Mhz" 4, "E1" 5, "AUTO" 6 (whole
// text, ignoring case).
int stringToSignalType(const QString& text);
// "OFF" 0, "2048Khz" 1, "E1" 2 (whole text, ignoring case).
int stringToOutType(const QString& text);
// "sa4" 0, "sa5" 1, "sa6" 2, "sa7" 3, "sa8" 4 (whole text, case-sensitive).
int stringToSaBit(const QString& text);
// The number in the last two characters of a three-character slot text ("A07"
// gives 7, "A-1" gives -1); the first character is not examined and the number
// not range-checked. Another length gives -1; a number that does not convert
// gives a debug line and -1.
int slotFromString(const QString& text);
