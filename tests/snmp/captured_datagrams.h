/*
 * Holds real SNMP requests as hex text, so the codec can be checked against octets that another
 * implementation wrote. The tests in tst_captured.cpp walk the table, turn the hex into octets
 * with QByteArray::fromHex and use the row name to find the values they expect. The rows are
 * constants without shared state, and their order carries no meaning there.
 */
#pragma once
// Datagrams sent by net-snmp 5.9.3 command-line tools (Debian 12 package "snmp"),
// captured with their -d dump against a loopback port where nothing answers.
// Each row keeps the command line that produced it. The tools ran with
// SNMP_PERSISTENT_DIR and SNMPCONFPATH pointing to an empty temporary folder.

struct CapturedDatagram {
    // Lookup key as well as test row name: tst_captured.cpp matches it with qstrcmp, so a renamed
    // row fails in datagram_data and drops out of v3_data.
    const char* name;
    const char* command;
    // The whole datagram, two digits per octet; adjacent literals join into one string. In "v1
    // get" the second octet, 37, announces 55 octets, which makes 57 with the two before them.
    const char* hex;
};

// Being static in a header, the table is separate in every source file that includes it.
static const CapturedDatagram capturedDatagrams[] = {
    { "v1 get",
      "snmpget -v1 -c public -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.3.0",
      "303702010004067075626c6963a02a020454dc3a2a020100020100301c300c06"
      "082b060102010101000500300c06082b060102010103000500" },
    { "v1 getnext",
      "snmpgetnext -v1 -c public -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.4.1.4731.1",
      "302902010004067075626c6963a11c0204257027cf020100020100300e300c06"
      "082b06010401a47b010500" },
    { "v1 set",
      "snmpset -v1 -c private -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.4.1.4731.1.1.0 i 5",
      "302d020100040770726976617465a31f020455ea1c0f0201000201003011300f"
      "060a2b06010401a47b010100020105" },
    { "v2c get",
      "snmpget -v2c -c public -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.2.1.1.1.0 1.3.6.1.2.1.1.3.0",
      "303702010104067075626c6963a02a0204085b6b2b020100020100301c300c06"
      "082b060102010101000500300c06082b060102010103000500" },
    { "v2c getnext",
      "snmpgetnext -v2c -c public -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.4.1.4731.1",
      "302902010104067075626c6963a11c02042f7f266a020100020100300e300c06"
      "082b06010401a47b010500" },
    { "v2c getbulk",
      "snmpbulkget -v2c -c public -Cn1 -Cr10 -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.2.1.1.3.0 1.3.6.1.4.1.4731.1",
      "303702010104067075626c6963a52a02044362bd9b02010102010a301c300c06"
      "082b060102010103000500300c06082b06010401a47b010500" },
    { "v2c set",
      "snmpset -v2c -c private -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.4.1.4731.1.1.0 i -3 1.3.6.1.4.1.4731.1.2.0 s zor 1.3.6.1.4.1.4731.1.3.0 a 192.168.1.10",
      "3054020101040770726976617465a346020466ccf4830201000201003038300f"
      "060a2b06010401a47b0101000201fd3011060a2b06010401a47b01020004037a"
      "6f723012060a2b06010401a47b0103004004c0a8010a" },
    { "v3 get",
      "snmpget -v3 -l noAuthNoPriv -u zoruser -e 0x80001F8880AABBCCDD -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.2.1.1.1.0",
      "3065020103301102043907ec33020300ffe30401040201030420301e04098000"
      "1f8880aabbccdd02010002010004077a6f727573657204000400302b04098000"
      "1f8880aabbccdd0400a01c02044cd82e77020100020100300e300c06082b0601"
      "02010101000500" },
    { "v3 probe",
      "snmpget -v3 -l noAuthNoPriv -u zoruser -d -r 0 -t 1 -m '' -On 127.0.0.1:16199 1.3.6.1.2.1.1.1.0",
      "303e02010330110204142b5565020300ffe30401040201030410300e04000201"
      "00020100040004000400301404000400a00e02047d194f860201000201003000" },
};
