#pragma once
// Where and how traps would be sent. The controller keeps them for the MIB
// but never sends a trap.

#include <QHostAddress>
#include <QString>
#include <QVector>

namespace dovav {

class TrapSettings {
public:
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    quint16 port() const { return mPort; }
    void setPort(quint16 port) { mPort = port; }
    QString community() const { return mCommunity; }
    void setCommunity(const QString& community) { mCommunity = community; }

    QVector<QHostAddress> destinations() const { return mDestinations; }
    void setDestinations(const QVector<QHostAddress>& destinations) { mDestinations = destinations; }
    // Appends the address unless it is listed already.
    void addDestination(const QHostAddress& address);
    // Removes the first equal address, if any.
    void removeDestination(const QHostAddress& address);
    void clearDestinations() { mDestinations.clear(); }

private:
    bool mEnabled = true;
    quint16 mPort = 162;
    QString mCommunity = QStringLiteral("vorlen");
    QVector<QHostAddress> mDestinations;
};

} // namespace dovav
