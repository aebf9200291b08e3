#pragma once
// Firmware download to one card: the image in frames of 8 bytes (command
// 65h), paced by pauses, and closed by its CRC-32 (command 66h). The card
// checks the image against the CRC; nothing it says is awaited.
//
// Plain functions: the frames go to the link's `send` (the worker's write
// path, which puts the CRC-8 in the placeholder byte), the pauses to its
// `pause` (the worker's nested event loop) and the trace lines to `trace`.
// A test hands in a link that records all three.

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace firmware {

// Bytes of image per chunk frame.
constexpr int ChunkSize = 8;
// After every chunk frame.
constexpr int ChunkPauseMs = 10;
// After the chunk at every offset above 0 that is a multiple of this (with
// 8-byte chunks: 1000, 2000, ...), a longer pause lets the card write.
constexpr int BigPauseEvery = 500;
constexpr int BigPauseMs = 200;

// CRC-32 of IEEE 802.3 (the catalogued CRC-32/ISO-HDLC): reflected
// polynomial EDB88320h, initial value FFFFFFFFh, final XOR FFFFFFFFh, bytes
// least significant bit first. Check value of "123456789" is CBF43926h; the
// CRC of no bytes is 0.
quint32 crc32(const QByteArray& bytes);

// 77 (n + 3) 65 slot d0 .. d(n-1) 00, for a chunk of n bytes (at most 8).
QByteArray chunkFrame(int slot, const QByteArray& chunk);
// 77 07 66 slot c0 c1 c2 c3 00: the CRC least significant byte first.
QByteArray crcFrame(int slot, quint32 crc);

struct Link {
    std::function<void(const QByteArray& frame)> send;
    std::function<void(int ms)> pause;
    // One log line, as its items (written separated by blanks).
    std::function<void(const QStringList& items)> trace;
    // The "begin" and "end" lines too.
    bool verbose = false;
};

// The whole image to `slot`: every chunk with its pauses, then the CRC frame.
// An empty image sends the CRC frame alone, CRC 0.
void download(int slot, const QByteArray& image, const Link& link);

// The image to every slot whose flag in `readyFlags` is not 0, lowest slot
// first, each download whole; a slot's flag is cleared after its CRC frame.
void downloadToReady(QByteArray& readyFlags, const QByteArray& image, const Link& link);

} // namespace firmware
