/*
 * Sets up the receiver card's record, clears it when the card leaves its slot and derives a few
 * values from its fields. The constructors size the lists up front, because the status decoders
 * write to them by index. The antenna counters work as a pair: polls raise one, a reply sets both
 * to the same count, and their difference is the number of polls still unanswered.
 */
#include "gnsscard.h"

#include "listingline.h"

namespace {

constexpr int GpsBit = 1;
constexpr int GlonassBit = 2;
constexpr int BeiDouBit = 4;
constexpr int GalileoBit = 8;
// The receiver software that cannot use Galileo.
constexpr int ReceiverWithoutGalileo = 15;
constexpr int AntReplyWrap = 1000;

} // namespace

GnssModule::GnssModule()
    : satellites(GnssSatelliteSlots)
{
    // The decoder later sets date and time separately on this object, so the UTC setting has to be
    // in place first.
    dateTime.setTimeSpec(Qt::UTC);
}

GnssPort::GnssPort()
{
    for (int i = 0; i < GnssNetConfigCount; ++i)
        netConfigs.append(GnssNetConfig());
}

GNSSCard::GNSSCard()
    : channels(GnssChannelCount)
    , ports(GnssPortCount)
    , ledsChannels(GnssChannelCount, 0)
    , ledsAux(GnssChannelCount, 0)
{
}

void GNSSCard::reset()
{
    led0 = 0;
    led7 = 0;
    state = 0;
    waitConfirmCounter = 0;
    confirmWaitTime = 0;
    netConfReqAge = 0;
    netConfReqInFlight = 0;
    module.satTrCount = 0;
    antPollCount = 0;
    antReplyCount = 0;
    lastEventState = -1;
    readNetConf = false;
    // Entries are cleared in place, so the list keeps its size for later writes by index.
    for (GnssSatellite& satellite : module.satellites) {
        satellite.ID = 0;
        satellite.tracked = false;
    }
}

int GNSSCard::selectedSystems(QString& names) const
{
    QStringList items;
    int mask = 0;
    if (module.useGPS) {
        items << QStringLiteral("GPS");
        mask += GpsBit;
    }
    if (module.useGlonass) {
        items << QStringLiteral("Glonass");
        mask += GlonassBit;
    }
    if (module.useBeiDou) {
        items << QStringLiteral("BeiDou");
        mask += BeiDouBit;
    }
    // GPS and Galileo give 1 + 8 = 9, but with receiver software 15 only 1, even if the Galileo
    // flag is set.
    if (receiverSW != ReceiverWithoutGalileo && module.useGalileo) {
        items << QStringLiteral("Galileo");
        mask += GalileoBit;
    }
    names = items.join(QLatin1Char(' '));
    return mask;
}

void GNSSCard::incAntReplyCount()
{
    // A count of 999 goes to 1000, and 1000 goes to 0.
    const int replies = antReplyCount + 1;
    const int next = replies > AntReplyWrap ? 0 : replies;
    antReplyCount = next;
    antPollCount = next;
}

QString GNSSCard::paramLine(qint32 value, const QString& key, const QString& description, bool readOnly,
                            bool verbose)
{
    return listingLine(key, description, QString::number(value), readOnly, verbose);
}

QString GNSSCard::paramLine(quint64 value, const QString& key, const QString& description, bool readOnly,
                            bool verbose)
{
    return listingLine(key, description, QString::number(value), readOnly, verbose);
}

QString GNSSCard::paramLine(quint32 value, const QString& key, const QString& description, bool readOnly,
                            bool verbose)
{
    return listingLine(key, description, QString::number(value), readOnly, verbose);
}
