#pragma once
// One BER element as it crosses from the UDP agent to the card bus worker.
// For now only a holder of the received octets; the codec comes with the BER
// element work.

#include <QByteArray>
#include <QMetaType>

namespace dovav {

class RawData {
public:
    RawData() = default;
    explicit RawData(const QByteArray& octets) : mOctets(octets) {}

    bool isNull() const { return mOctets.isEmpty(); }
    QByteArray octets() const { return mOctets; }

private:
    QByteArray mOctets;
};

} // namespace dovav

Q_DECLARE_METATYPE(dovav::RawData)
