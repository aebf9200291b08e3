#pragma once
// The one line form of every card parameter listing: the key, ", ", in a
// verbose listing the description and ", ", the value text, and in a verbose
// listing ", RO" (read-only) or ", RW" (settable).

#include <QString>

QString listingLine(const QString& key, const QString& description, const QString& value, bool readOnly,
                    bool verbose);
