#pragma once
// The generator card part of a slot's Card record. Every record holds one; it
// carries meaning only in a slot of its kind.

#include <QStringList>

class GeneratorCard {
public:
    // The card has left its slot.
    void reset();
    // The values of the card's current configuration, in the order the
    // current configuration file takes them.
    QStringList getJSONparams_Current() const;
    // The parameter listing that operators read: key and value, with the
    // description and the access mark when verbose. Empty until the part's
    // status replies are decoded.
    QStringList getParams(bool verbose) const;
    // The combiner listing, in the same form. Empty until the part's status
    // replies are decoded.
    QStringList getCombinerParams(bool verbose) const;
};
