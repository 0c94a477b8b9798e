#pragma once

// What the heads of upstream answers say of an endpoint's future (Deprecation, Sunset), logged.

#include <QDate>
#include <QHash>
#include <QString>

#include "infoserver/upstream/upstream_fetch.h"

namespace infoserver::upstream {

// Logs once a day per address that an endpoint is deprecated or goes away (Deprecation, Sunset),
// so that an operator learns of a removal months ahead, without a flood.
class DeprecationNotes {
public:
    // `byHost`: the answer's host stands for all its addresses (pictures have one each).
    void note(const char* sourceName, const UpstreamAnswer& answer, bool byHost = false);

private:
    QHash<QString, QDate> mLogged;  // by address, the day it was last logged
};

}  // namespace infoserver::upstream
