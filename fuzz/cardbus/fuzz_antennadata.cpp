// The antenna data of "ant.bin" from arbitrary file contents: the walk of the
// offset through the file and the check of every slice, as the once-a-second
// pass does it, for two rounds through the file.
//
// Every slice is a part of the file of at most 219 bytes, in a buffer of
// exactly its size so that a read past its end is a heap overflow; the offset
// stays inside the file; a slice is sent exactly when its check passes, as
// two frames carrying its bytes 6, 21-24, 29-30, 37-39 and 56-57; a refused
// slice sends nothing.

#include "antennadata.h"

#include <QCoreApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void quiet(QtMsgType, const QMessageLogContext&, const QString&) { }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4 * antenna::RecordSize)
        return 0;
    const QByteArray file(reinterpret_cast<const char*>(data), int(size));
    const int slot = size ? data[0] % 19 : 4;
    const int steps = 2 * (int(size) / antenna::RecordSize + 1);
    int offset = 0;
    for (int step = 0; step < steps; ++step) {
        const int from = offset;
        const QByteArray slice = antenna::nextSlice(file, offset);
        if (slice.size() > antenna::RecordSize || slice != file.mid(from, antenna::RecordSize))
            std::abort();
        if (offset < 0 || (offset >= file.size() && offset != 0))
            std::abort();

        std::unique_ptr<char[]> exact(new char[slice.size() ? slice.size() : 1]);
        std::memcpy(exact.get(), slice.constData(), size_t(slice.size()));
        const QByteArray record = QByteArray::fromRawData(exact.get(), slice.size());

        QList<QByteArray> sent;
        int lines = 0;
        const int result = antenna::sendRecord(
            slot, record, [&](const QByteArray& f) { sent << f; }, [&](const QStringList&) { ++lines; });
        const antenna::RecordCheck check = antenna::checkRecord(record);
        if ((result == 1) != (check == antenna::RecordOk) || (result != 0 && result != 1))
            std::abort();
        if (lines != (check == antenna::RecordWrongSums ? 1 : 0))
            std::abort();
        if (result == 0) {
            if (!sent.isEmpty())
                std::abort();
            continue;
        }
        if (sent.size() != 2 || sent.at(0).size() != 11 || sent.at(1).size() != 13)
            std::abort();
        const int part0[] = { 6, 21, 22, 23, 24 };
        const int part1[] = { 29, 30, 37, 38, 39, 56, 57 };
        for (int i = 0; i < 5; ++i) {
            if (sent.at(0).at(5 + i) != record.at(part0[i]))
                std::abort();
        }
        for (int i = 0; i < 7; ++i) {
            if (sent.at(1).at(5 + i) != record.at(part1[i]))
                std::abort();
        }
    }
    return 0;
}
