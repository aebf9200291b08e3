#pragma once
// Bit fields of card reply bytes: every decoder takes its flags and small
// numbers out of the bytes with these.

#include <QtGlobal>

// (byte >> shift) masked with count one-bits; 0 when shift is above 7 or count
// is 0 or above 8. Bits above bit 7 read as zero.
int getBits(const quint8& byte, uint shift, uint count);
// The same for a 32-bit word: 0 when shift is above 31 or count is 0 or above
// 32; count 32 keeps every bit (the result is the field's 32-bit pattern).
int getBits32(const quint32& word, uint shift, uint count);
