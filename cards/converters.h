#pragma once
// Converters between the codes the controller stores and the names operators
// type and read, the rack's slot plan and the kind a card's hardware
// identifier announces. Pure functions: no state, any thread.
//
// Text to code compares the whole text, case included, with each name in the
// order of its table; the first equal name wins and no match gives -1.
// Code to text gives the empty text for a code outside its table.

#include <QString>

// "CardInput" 1, "CardOutput" 3, "CardClock" 4, "CardBM" 5, "CardDistrib" 8,
// "CardGNSS" 7 (tested in this order).
int stringToCardType(const QString& name);
// "User" 0, "Administrator" 1, "Security" 2.
int stringToUserLevel(const QString& name);
// "CRITICAL" 0, "MAJOR" 1, "MINOR" 2, "NOT_ALARM" 3.
int stringToAlarmLevel(const QString& name);

// GNSS card and PTP enumerations.
int stringToPtpClock(const QString& name); // "MasterInternal" 1, "MasterGnss" 2, "MasterSlave" 3, "Slave" 7
int stringToTxMode(const QString& name); // "Unicast" 0, "Multicast" 1, "Mixed" 2
int stringToWayMode(const QString& name); // "OneWay" 0, "TwoWay" 1
int stringToSyncMode(const QString& name); // "OneStep" 0, "TwoStep" 3
int stringToDelayMechanism(const QString& name); // "E2E" 0, "P2P" 1
int stringToProtocol(const QString& name); // "L2MCast1" 0, "L2MCast2" 1, "Ipv4" 2, "Ipv6" 3
int stringToPtpMode(const QString& name); // "Master" 1, "Slave" 0
int stringToPortSpeed(const QString& name); // "Auto" 0, "1000M" 1, "100M" 2, "10M" 4
int stringToSmaMode(const QString& name); // "workMode" 0, "ppsAnt" 1, "ppsInp" 2, "ppsPtp1" 3, "ppsPtp2" 4
int stringToAdvSetMode(const QString& name); // "Off" 0, "Accum" 1, "FixPnt" 2
int stringToCoordSys(const QString& name); // "LatLonAlt" 1, "XYZ" 0

// The kind name exactly as written ("CardInput" ... "CardDistrib"), never
// translated: the inventory and firmware lines use it. Card::cardTypeName is
// the translated form.
QString cardTypeRawName(int type);
// "CRITICAL", "MAJOR", "MINOR", "NOT_ALARM" for 0..3 (translated). The one
// level name mapping: Card::alarmLevelName and the card bus worker's level
// listing both use it.
QString alarmLevelToString(int level);
// "User", "Administrator", "Security" for 0..2 (translated).
QString userLevelToString(int level);
// "OFF", "GREEN", "RED", "YELLOW", "GREEN_BLINK", "RED_BLINK", "YELLOW_BLINK"
// for 0..6 (not translated).
QString ledColorToString(int color);

// The card kind the rack's slot plan puts in a slot 0..18; for any other slot
// a debug line and -1.
int cardTypeByAddr(int slot);
// The card kind a card announces with its hardware identifier byte (only the
// low 8 bits count); 0 for an identifier without a kind.
int cardTypeByHwId(int id);
