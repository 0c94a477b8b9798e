#include "infoserver/services/text_fold.h"

namespace infoserver::services {

QString foldForSearch(QStringView text) {
    // Decomposing splits "ä" into "a" and a combining mark, which is then dropped.
    const QString decomposed = text.toString().normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded += c.toCaseFolded();
    }
    return folded;
}

}  // namespace infoserver::services
