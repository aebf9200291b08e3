#pragma once
// The management block part of a slot's Card record: meaningful in slot 18,
// the controller's own management and power block. A Card reset leaves it
// alone.

#include <QString>

class BMCard {
public:
    QString getRackSN() const;
    QString getPb1SN() const;
    QString getPb2SN() const;
    void setRackSN(const QString& serial);
    void setPb1SN(const QString& serial);
    void setPb2SN(const QString& serial);

private:
    QString rackSN; // serial number of the rack
    QString pb1SN; // serial number of power block 1
    QString pb2SN; // serial number of power block 2
};
