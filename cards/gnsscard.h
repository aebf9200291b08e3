#pragma once
// The GNSS receiver card part of a slot's Card record. Every record holds
// one; it carries meaning only in a GNSS slot.

#include <QString>
#include <QStringList>

class GNSSCard {
public:
    // The card has left its slot. The module hardware text and the receiver
    // software number stay.
    void reset();
    // The values of the card's current configuration, in the order the
    // current configuration file takes them.
    QStringList getJSONparams_Current() const;

    // The listings that operators read, with descriptions and access marks
    // when verbose: the card, one Ethernet port (0 or 1) and its statistics,
    // one network configuration of a port, the satellites in view and the
    // antenna monitor. Empty until the part's replies are decoded.
    QStringList getParams(bool verbose) const;
    QStringList getPort(int port, bool verbose) const;
    QStringList getPortStatistics(int port, bool verbose) const;
    QStringList getNetConfig(int port, int configNum, bool verbose) const;
    QStringList getSatellites(bool verbose) const;
    QStringList getAntKomParams(bool verbose) const;

    int getReceiverSW() const { return receiverSW; }
    QString getReceiverSWText() const { return QString::number(receiverSW); }
    void setReceiverSW(const int& number) { receiverSW = number; }
    QString getPtpNtpHW() const { return ptpNtpHW; }
    void setPtpNtpHW(const QString& text) { ptpNtpHW = text; }

    // One listing line (key, ", ", verbose: description and ", ", the value in
    // decimal, verbose: ", RO" or ", RW").
    static QString paramLine(qint32 value, const QString& key, const QString& description, bool readOnly,
                             bool verbose);
    static QString paramLine(quint64 value, const QString& key, const QString& description, bool readOnly,
                             bool verbose);
    static QString paramLine(quint32 value, const QString& key, const QString& description, bool readOnly,
                             bool verbose);

private:
    QString ptpNtpHW; // hardware text of the PTP/NTP module
    int receiverSW = 29; // software number of the GNSS receiver
};
