/*
 * Sends a firmware image to a card as a paced series of small frames and ends with a checksum over
 * the whole image. downloadToReady picks the slots and calls download for each; download cuts the
 * image, and chunkFrame and crcFrame build the frames. Sending, waiting and logging go through the
 * Link, whose three functions must be set because they are called without a test.
 */
#include "firmware.h"

#include "frame_builders.h"
#include "uartframe.h"

#include <array>

namespace firmware {

namespace {

constexpr quint32 ReflectedPoly = 0xEDB88320u;

// Entry n is what eight single-bit steps make of the byte n, so crc32 can take a whole byte per
// lookup. Entry 0 is 0; entry 128 shifts down to 1 and ends as the polynomial itself.
std::array<quint32, 256> makeTable()
{
    std::array<quint32, 256> table {};
    for (quint32 n = 0; n < 256; ++n) {
        quint32 c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ ReflectedPoly : c >> 1;
        table[n] = c;
    }
    return table;
}

QByteArray littleEndian(quint32 value)
{
    QByteArray bytes;
    for (int i = 0; i < 4; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
    return bytes;
}

} // namespace

quint32 crc32(const QByteArray& bytes)
{
    // Built on the first call and shared by later ones.
    static const std::array<quint32, 256> table = makeTable();
    quint32 crc = 0xFFFFFFFFu;
    for (const char b : bytes)
        crc = table[(crc ^ quint8(b)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

QByteArray chunkFrame(int slot, const QByteArray& chunk)
{
    // A chunk longer than ChunkSize is cut without notice, so callers have to split the image
    // themselves.
    return frames::cmd(slot, uart::CmdFirmwareChunk, chunk.left(ChunkSize));
}

QByteArray crcFrame(int slot, quint32 crc)
{
    return frames::cmd(slot, uart::CmdFirmwareCrc, littleEndian(crc));
}

void download(int slot, const QByteArray& image, const Link& link)
{
    const QString slotText = QString::number(slot);
    if (link.verbose)
        link.trace({ QStringLiteral("sendFirmware begin, slot "), slotText });

    // mid returns what is left at the end, so the last frame may be shorter: 20 bytes go out as 8,
    // 8 and 4, without padding.
    for (int offset = 0; offset < image.size(); offset += ChunkSize) {
        link.send(chunkFrame(slot, image.mid(offset, ChunkSize)));
        link.pause(ChunkPauseMs);
        if (offset > 0 && offset % BigPauseEvery == 0) {
            link.trace({ QStringLiteral("Big delay, i = "), QString::number(offset) });
            link.pause(BigPauseMs);
        }
    }

    const quint32 crc = crc32(image);
    const QByteArray crcBytes = littleEndian(crc);
    link.send(crcFrame(slot, crc));
    link.trace({ QStringLiteral("fCRC"), QString::number(crc), QString::number(crc, 16).toUpper() });
    link.trace({ QStringLiteral("baCRC"), QString::fromLatin1(crcBytes.toHex(' ').toUpper()) });
    if (link.verbose)
        link.trace({ QStringLiteral("sendFirmware end, slot "), slotText });
}

void downloadToReady(QByteArray& readyFlags, const QByteArray& image, const Link& link)
{
    // The flags are read through a reference as the loop gets to them. A flag set during a
    // download is served in this pass only if its slot is still ahead.
    for (int slot = 0; slot < readyFlags.size(); ++slot) {
        if (readyFlags.at(slot) == 0)
            continue;
        download(slot, image, link);
        readyFlags[slot] = 0;
    }
}

} // namespace firmware
