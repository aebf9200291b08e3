#pragma once
// The last parameter listings a card part built, short and verbose, with the
// state each was built from. A card repeats its state at every poll: the
// listing is built again only when that state differs from the one kept.
//
// `State` is a value with operator== (a std::tuple of the part's members).
// The cache travels with a copy of its part; it is not shared between threads.

#include <QStringList>

template <typename State>
class ListingCache {
public:
    template <typename Build>
    QStringList get(bool verbose, const State& state, Build build) const
    {
        Entry& entry = entries[verbose ? 1 : 0];
        if (!entry.valid || !(entry.state == state)) {
            entry.lines = build();
            entry.state = state;
            entry.valid = true;
        }
        return entry.lines;
    }

private:
    struct Entry {
        bool valid = false;
        State state {};
        QStringList lines;
    };
    mutable Entry entries[2];
};
