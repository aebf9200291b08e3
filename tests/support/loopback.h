#pragma once
// Loopback addresses of the test programs. The controller binds its SNMP
// agent at the address stored in "Params", UDP 5001, without sharing it, so a
// second binder of the same address fails for the rest of its run. Every
// test program that starts the controller on a database, or hands a card bus
// worker its network parameters, stores an address of its own from this list
// (never 127.0.0.1, the shipped one), so that programs run side by side never
// share the agent's port. A new program takes the next free number.

#include <QString>

namespace loopback {

// The controller on a database, SNMP not under test.
constexpr const char* ThreadManagerEvents = "127.0.0.2";
constexpr const char* ThreadManagerBanThrs = "127.0.0.3";
constexpr const char* E2eDatabase = "127.0.0.4";
constexpr const char* E2eSessions = "127.0.0.5";
constexpr const char* E2eDispatch = "127.0.0.6";
constexpr const char* E2eSecondTick = "127.0.0.7";
constexpr const char* E2eCardLoss = "127.0.0.8";
constexpr const char* E2eRead = "127.0.0.9";
constexpr const char* E2eManagementBlock = "127.0.0.10";
constexpr const char* E2eInputGen = "127.0.0.11";
constexpr const char* E2eOutput = "127.0.0.12";
constexpr const char* E2eEmulator = "127.0.0.13";
constexpr const char* E2eCardEvents = "127.0.0.14";
constexpr const char* E2eGnssDetail = "127.0.0.15";
constexpr const char* E2eCurrConfig = "127.0.0.16";
constexpr const char* E2eSet = "127.0.0.17";
constexpr const char* E2eAccounts = "127.0.0.25";
constexpr const char* E2eFirmware = "127.0.0.26";
constexpr const char* E2eNetConf = "127.0.0.27";
constexpr const char* E2eNetwork = "127.0.0.28";
constexpr const char* E2eSetCards = "127.0.0.29";
constexpr const char* E2eDownloads = "127.0.0.30";
constexpr const char* E2eUpload = "127.0.0.31";
constexpr const char* ThreadManagerGnssWrite = "127.0.0.33";
constexpr const char* E2eConsoles = "127.0.0.34";
constexpr const char* E2eSetGnss = "127.0.0.38";
constexpr const char* E2eAdmission = "127.0.0.55";
constexpr const char* E2eSessionAnswers = "127.0.0.40";
constexpr const char* E2eGnssConfig = "127.0.0.36";
constexpr const char* E2eGnssConfigEmulated = "127.0.0.37";
constexpr const char* E2eNetConfWrite = "127.0.0.45";
constexpr const char* E2eStoreBurst = "127.0.0.50";
constexpr const char* E2eDbReplace = "127.0.0.52";
constexpr const char* ThreadManagerRouting = "127.0.0.75";
constexpr const char* E2eNetworkReadOnly = "127.0.0.76";
constexpr const char* E2eFirstAnswers = "127.0.0.41";
// The run command on a database of its own, with a port taken.
constexpr const char* E2eRunCommandTaken = "127.0.0.80";
// The upload benchmark, which starts the controller the way the tests do.
constexpr const char* BenchUpload = "127.0.0.32";
// The admission benchmark (its clients come from 127.0.1.0/24).
constexpr const char* BenchAdmission = "127.0.0.64";
// The churn benchmark (its clients come from 127.0.2.0/24 and 127.0.3.0/24).
constexpr const char* BenchChurn = "127.0.0.65";
// The SNMP manager benchmark (its clients come from 127.0.7.0/24 to
// 127.0.9.0/24).
constexpr const char* BenchSnmpManager = "127.0.0.66";
// The console paste benchmark.
constexpr const char* BenchConsole = "127.0.0.67";
// The benchmark of TCP peers that take no output.
constexpr const char* BenchSilent = "127.0.0.72";

// SNMP under test.
constexpr const char* E2eSnmp = "127.0.0.20";
constexpr const char* E2eSnmpHostile = "127.0.0.21";
// The card bus worker's agent: A and B two calls' addresses, Held one whose
// port a test socket holds.
constexpr const char* PortProcessSnmpA = "127.0.0.22";
constexpr const char* PortProcessSnmpB = "127.0.0.23";
constexpr const char* PortProcessSnmpHeld = "127.0.0.24";
constexpr const char* E2eSnmpCards = "127.0.0.35";

// Client addresses: the controller holds back an address after ten failed
// login steps, so a test whose clients fail logins many times connects them
// from loopback addresses of its own (127.0.0.56 to 127.0.0.63, and
// 127.0.4.0/24 where it needs many: one address may have only four
// connections logging in). Only the test's own controller sees them, so
// programs run side by side may share them.

// The statement that stores `address` in "Params" as the controller's address.
inline QString paramsAddressSql(const char* address)
{
    return QStringLiteral("UPDATE Params SET val = '%1' WHERE id = 1;").arg(QLatin1String(address));
}

} // namespace loopback
