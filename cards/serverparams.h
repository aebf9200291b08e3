#pragma once
// The controller's network parameters as the "Params" table stores them:
// the device name shown in every reply header and prompt, the address,
// netmask and gateway of its Ethernet port and the TCP port of the operator
// command server.

#include <QString>

struct ServerParams {
    QString name;
    QString addr;
    QString mask;
    QString gateway;
    int port = 0;
};
