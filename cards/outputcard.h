#pragma once
// The output and distribution card part of a slot's Card record. Every record holds one; it
// carries meaning only in a slot of its kind.

#include <QStringList>

class OutputCard {
public:
    // The card has left its slot: passive, not synchronized.
    void reset();
    // The values of the card's current configuration, in the order the
    // current configuration file takes them.
    QStringList getJSONparams_Current() const;
    // The parameter listing that operators read: key and value, with the
    // description and the access mark when verbose. Empty until the part's
    // status replies are decoded.
    QStringList getParams(bool verbose) const;

    // Active (true) or passive card of its redundant pair; the mode LED
    // follows every write.
    bool getMode() const { return mode; }
    void setMode(bool active);
    int getModeLed() const { return modeLed; }
    // The card reports its 500 Hz synchronization complete.
    bool getSync() const { return sync; }
    void setSync(bool complete) { sync = complete; }

private:
    bool mode = true;
    bool sync = false;
    int modeLed = 1; // LedColor: GREEN while active, OFF while passive
};
