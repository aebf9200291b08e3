/*
 * Takes bit fields out of bytes and words, answering 0 for arguments out of range.
 */
#include "bits.h"

int getBits(const quint8& byte, uint shift, uint count)
{
    if (shift > 7 || count == 0 || count > 8)
        return 0;
    const uint mask = (1u << count) - 1u;
    return static_cast<int>((static_cast<uint>(byte) >> shift) & mask);
}

int getBits32(const quint32& word, uint shift, uint count)
{
    if (shift > 31 || count == 0 || count > 32)
        return 0;
    // Shifting a 32-bit value by 32 is undefined, hence the written-out mask.
    const quint32 mask = count == 32 ? 0xFFFFFFFFu : (quint32(1) << count) - 1u;
    return static_cast<int>((word >> shift) & mask);
}
