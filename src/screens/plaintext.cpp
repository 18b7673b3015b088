#include "screens/plaintext.h"

#include <QTextDocument>

namespace morvane {

QString plainTitle(const QString &text)
{
    QString title = text;
    return title.replace(u'&', QStringLiteral("&&"));
}

QString plainToolTip(const QString &text)
{
    return Qt::convertFromPlainText(text, Qt::WhiteSpacePre);
}

} // namespace morvane
