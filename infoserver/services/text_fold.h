#pragma once

// The search form of a text: lower case without accents, so that "jyvas" matches "Jyväskylä".

#include <QString>
#include <QStringView>

namespace infoserver::services {

[[nodiscard]] QString foldForSearch(QStringView text);

}  // namespace infoserver::services
