// The receiving side of an upload on arbitrary bytes cut into arbitrary
// chunks: the size line, its collection over chunks, the file bytes and the
// trailer behind them. The first byte picks the chunk size. Checked: a size
// line is accepted only with a size from 0 to 2^31-1, the count never passes
// the announced size, a saved file holds exactly the announced number of
// bytes (also when the wait for the trailer ends it), an ended upload leaves
// the receiver idle and hands back only bytes received last, and the
// trailer reader never claims more bytes than it was given.

#include "filereceiver.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("ssuConfig.json"));
    if (size == 0)
        return 0;
    const int step = 1 + data[0] % 32;
    const QByteArray input(reinterpret_cast<const char*>(data) + 1, int(size - 1));

    const upload::SizeLine whole = upload::parseSizeLine(input);
    if (whole.valid && (whole.size < 0 || whole.size > 0x7fffffff))
        std::abort();
    for (const bool waitOver : { false, true }) {
        const upload::TrailerRead read = upload::readTrailer(input, waitOver);
        if (read.used < 0 || read.used > input.size())
            std::abort();
        if (read.kind == upload::TrailerRead::Hash && (read.hash.size() != 32 || read.hash != read.hash.toLower()))
            std::abort();
        if (read.kind == upload::TrailerRead::Waiting && waitOver)
            std::abort();
    }

    upload::FileReceiver receiver;
    receiver.start(path);
    for (int at = 0; at < input.size(); at += step) {
        const upload::Outcome out = receiver.feed(input.mid(at, step));
        if (receiver.receivedSize() > receiver.fileSize() && receiver.state() == upload::FileReceiver::Data)
            std::abort();
        if (out.completion == upload::Completion::Saved && QFile(path).size() != receiver.fileSize())
            std::abort();
        if (out.completion != upload::Completion::None) {
            if (receiver.state() != upload::FileReceiver::Idle || !input.left(at + step).endsWith(out.rest))
                std::abort();
            receiver.start(path);
        }
    }
    const upload::Outcome end = receiver.expire();
    if (end.completion == upload::Completion::Saved && QFile(path).size() != receiver.fileSize())
        std::abort();
    if (receiver.state() != upload::FileReceiver::Idle)
        std::abort();
    return 0;
}
